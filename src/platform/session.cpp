#include "platform/session.hpp"

#include "platform/backend.hpp"
#include "platform/script/screen_dump.hpp"
#include "platform/script/script_backend.hpp"
#include "platform/settings.hpp"
#include "platform/signals.hpp"
#include "platform/terminal/terminal_backend.hpp"
#if defined(TUNELOFT_HAVE_WINDOW)
#include "platform/window/window_loader.hpp"
#endif

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

namespace tuneloft {

namespace {

#if defined(TUNELOFT_HAVE_WINDOW)
constexpr bool window_support = true;
#else
constexpr bool window_support = false;
#endif

// Runs the program on the active backend; the result is the exit status, or
// the signal that asked it to end.
struct outcome {
    int status = 0;
    int signal_number = 0;
    std::string error;
};

outcome run_program(int argc, char** argv, program_entry program) {
    outcome result;
    try {
        result.status = program(argc, argv);
    } catch (const input_ended&) {
        result.status = 0;
    } catch (const end_requested& request) {
        result.signal_number = request.signal_number;
    } catch (const std::exception& e) {
        result.status = 70;
        result.error = e.what();
    } catch (...) {
        result.status = 70;
        result.error = "unexpected error";
    }
    return result;
}

int finish(const outcome& result) {
    if (!result.error.empty())
        std::fprintf(stderr, "tuneloft: %s\n", result.error.c_str());
    if (result.signal_number != 0)
        end_with_signal(result.signal_number);
    return result.status;
}

// Runs the program on an opened backend, which is closed before the outcome
// is reported.
template <typename Backend>
int run_on(std::unique_ptr<Backend> opened, int argc, char** argv, program_entry program) {
    set_active_backend(opened.get());
    outcome result = run_program(argc, argv, program);
    set_active_backend(nullptr);
    opened.reset();
    return finish(result);
}

// `window_error` says why a window chosen by default could not be opened.
int run_terminal_session(int argc, char** argv, program_entry program,
                         const std::string& window_error = {}) {
    std::string error;
    std::unique_ptr<terminal_backend> terminal = terminal_backend::open(error);
    if (!terminal) {
        if (!window_error.empty())
            std::fprintf(stderr, "tuneloft: %s\n", window_error.c_str());
        std::fprintf(stderr, "tuneloft: %s\n", error.c_str());
        return 1;
    }
    return run_on(std::move(terminal), argc, argv, program);
}

// `chosen` is true when TUNELOFT_DISPLAY asked for the window; a window that
// was only the default gives way to the terminal when it cannot be opened.
int run_window_session(int argc, char** argv, program_entry program, bool chosen) {
#if defined(TUNELOFT_HAVE_WINDOW)
    std::string error;
    std::unique_ptr<backend> window = open_window_backend(error);
    if (window)
        return run_on(std::move(window), argc, argv, program);
    if (!chosen)
        return run_terminal_session(argc, argv, program, error);
    std::fprintf(stderr, "tuneloft: %s\n", error.c_str());
    return 1;
#else
    (void)argc;
    (void)argv;
    (void)program;
    (void)chosen;
    std::fprintf(stderr, "tuneloft: this build has no window support (TUNELOFT_DISPLAY=window)\n");
    return 1;
#endif
}

} // namespace

int run_script_session(int argc, char** argv, program_entry program) {
    std::string keys{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    script_backend script(keys);
    long frame_number = 0;
    script.observe_frames([&frame_number](const text_screen& text, const surface* graphics) {
        std::printf("=== frame %ld\n%s", ++frame_number, dump_screen(text, graphics).c_str());
    });
    set_active_backend(&script);
    outcome result = run_program(argc, argv, program);
    set_active_backend(nullptr);
    std::fflush(stdout);
    return finish(result);
}

int run_session(int argc, char** argv, program_entry program) {
    // A file-size limit then makes a write fail with an error, which every
    // writer of the data file checks and undoes, instead of killing the
    // program with part of a record written.
    std::signal(SIGXFSZ, SIG_IGN);
    std::optional<display_kind> display = display_setting(window_support);
    if (!display) {
        std::fprintf(stderr,
                     "tuneloft: TUNELOFT_DISPLAY=%s is not known; use terminal, window or script\n",
                     display_setting_text().c_str());
        return 2;
    }
    switch (*display) {
    case display_kind::script:
        return run_script_session(argc, argv, program);
    case display_kind::window:
        return run_window_session(argc, argv, program, !display_setting_text().empty());
    case display_kind::terminal:
        break;
    }
    return run_terminal_session(argc, argv, program);
}

} // namespace tuneloft
