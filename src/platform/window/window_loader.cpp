#include "platform/window/window_loader.hpp"

#include "platform/installation.hpp"
#include "platform/window/window_module.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace tuneloft {

namespace {

namespace fs = std::filesystem;

std::string loader_error() {
    const char* message = dlerror();
    return message != nullptr ? message : "unknown error";
}

// Beside the program, else where it was built for; the first when neither
// holds one.
std::string window_module_path() {
    fs::path beside =
        beside_program(fs::path(TUNELOFT_MODULEDIR_FROM_BINDIR) / TUNELOFT_WINDOW_MODULE);
    if (is_file(beside))
        return beside.string();
    fs::path built_for = fs::path(TUNELOFT_MODULEDIR) / TUNELOFT_WINDOW_MODULE;
    if (is_file(built_for) || beside.empty())
        return built_for.string();
    return beside.string();
}

} // namespace

std::unique_ptr<backend> open_window_backend(std::string& error) {
    std::string path = window_module_path();
    if (!is_file(path)) {
        error = "cannot open a window: its module " + path + " is missing";
        return nullptr;
    }
    // The module stays loaded to the end of the process, even when the
    // window cannot be opened: the desktop libraries it brought in may keep
    // threads and exit handlers of their own.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        error = "cannot open a window: its module cannot be loaded (" + loader_error() + ")";
        return nullptr;
    }
    auto open_window =
        reinterpret_cast<tuneloft_open_window_function>(dlsym(module, window_module_entry));
    if (open_window == nullptr) {
        error = "cannot open a window: " + path + " is not a window module";
        return nullptr;
    }
    char reason[512] = "";
    std::unique_ptr<backend> window(open_window(program_version(), reason, sizeof reason));
    if (!window)
        error = *reason != '\0' ? reason : "cannot open a window";
    return window;
}

} // namespace tuneloft
