// The window module's entry point (window_module.hpp).
#include "platform/window/window_module.hpp"

#include "platform/window/window_backend.hpp"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>

namespace {

// With a size of 0 the buffer is not touched, so it may then be null.
void write_error(char* error, std::size_t error_size, const std::string& reason) {
    if (error_size > 0)
        std::snprintf(error, error_size, "%s", reason.c_str());
}

} // namespace

// C linkage keeps the name unmangled, so that dlsym finds it by the string in window_module_entry.
extern "C" __attribute__((visibility("default"))) tuneloft::backend*
tuneloft_open_window(const char* program_version, char* error, std::size_t error_size) {
    // The loader casts dlsym's result to this type unchecked, so a changed signature has to stop
    // the build here.
    static_assert(std::is_same_v<decltype(&tuneloft_open_window), tuneloft_open_window_function>);
    // Compared before the window is opened, so a refusal has nothing to undo; a null version
    // counts as a mismatch.
    if (program_version == nullptr || std::strcmp(program_version, TUNELOFT_VERSION) != 0) {
        write_error(error, error_size,
                    std::string("cannot open a window: its module is of version ") +
                        TUNELOFT_VERSION + ", not " +
                        (program_version != nullptr ? program_version : "(none)"));
        return nullptr;
    }
    // No exception may leave a C function.
    try {
        std::string reason;
        std::unique_ptr<tuneloft::window_backend> window = tuneloft::window_backend::open(reason);
        if (!window)
            write_error(error, error_size, reason);
        // Ownership passes to the caller as a raw pointer; after a failed open this is null.
        return window.release();
    } catch (const std::exception& e) {
        write_error(error, error_size, e.what());
    } catch (...) {
        write_error(error, error_size, "unexpected error");
    }
    return nullptr;
}
