#include "platform/session.hpp"

#include "platform/backend.hpp"
#include "platform/screen_dump.hpp"
#include "platform/script_backend.hpp"
#include "platform/settings.hpp"
#include "platform/signals.hpp"
#include "platform/terminal_backend.hpp"

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

namespace tuneloft {

namespace {

constexpr bool window_support = false;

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

int run_terminal_session(int argc, char** argv, program_entry program) {
    std::string error;
    std::unique_ptr<terminal_backend> terminal = terminal_backend::open(error);
    if (!terminal) {
        std::fprintf(stderr, "tuneloft: %s\n", error.c_str());
        return 1;
    }
    set_active_backend(terminal.get());
    outcome result = run_program(argc, argv, program);
    set_active_backend(nullptr);
    terminal.reset();
    return finish(result);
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
        std::fprintf(stderr,
                     "tuneloft: this build has no window support (TUNELOFT_DISPLAY=window)\n");
        return 1;
    case display_kind::terminal:
        break;
    }
    return run_terminal_session(argc, argv, program);
}

} // namespace tuneloft
