/*
 * Keeps a non-owning pointer to the backend in use, with one lazily built script backend as
 * fallback.
 */
#include "platform/backend.hpp"

#include "platform/script/script_backend.hpp"

namespace tuneloft {

namespace {
backend* current = nullptr;
}

backend& active_backend() {
    if (current == nullptr) {
        static script_backend no_keys{""};
        return no_keys;
    }
    return *current;
}

void set_active_backend(backend* b) {
    current = b;
}

} // namespace tuneloft
