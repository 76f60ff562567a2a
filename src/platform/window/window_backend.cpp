#include "platform/window/window_backend.hpp"

#include "platform/console/text_screen.hpp"
#include "platform/signals.hpp"
#include "platform/window/window_frame.hpp"
#include "platform/window/window_keys.hpp"
#include "platform/window/x11_errors.hpp"

#include <SDL.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace tuneloft {

namespace {

// How often a key wait looks for a signal that asked the program to end.
constexpr int signal_check_ms = 50;
// Room left for the window's title bar and the desktop's panels when the
// first size is chosen.
constexpr int decoration_allowance = 64;

// The largest whole enlargement of the 4:3 picture that fits the desktop.
int first_scale() {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return 1;
    int across = usable.w / picture_width;
    int down = (usable.h - decoration_allowance) / graphics_picture_height;
    return std::max(1, std::min(across, down));
}

// A desktop display named by the environment, with the SDL video driver that
// opens it.
struct desktop_display {
    const char* variable;
    const char* driver;
};
constexpr desktop_display desktop_displays[] = {{"DISPLAY", "x11"}, {"WAYLAND_DISPLAY", "wayland"}};

// The drivers of the displays the environment names, and the displays as
// the message of a failure shows them. Only these are tried: SDL would
// otherwise fall back to drawing off the screen, where nobody sees the
// window.
void desktop_drivers(std::string& drivers, std::string& displays) {
    for (const desktop_display& d : desktop_displays) {
        const char* value = std::getenv(d.variable);
        if (value == nullptr || *value == '\0')
            continue;
        if (!drivers.empty()) {
            drivers += ',';
            displays += ' ';
        }
        drivers += d.driver;
        displays.append(d.variable).append("=").append(value);
    }
}

// The window's surface in the X server's own memory. SDL would otherwise
// put it in an OpenGL texture, which for a picture blitted whole costs the
// OpenGL libraries' start-up and memory (on a desktop without a GPU, a
// software renderer's: 100 MB). Only X11 draws a window surface without
// OpenGL; a user's own SDL_FRAMEBUFFER_ACCELERATION still wins.
void use_software_framebuffer() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

std::string sdl_error() {
    const char* message = SDL_GetError();
    return message != nullptr && *message != '\0' ? message : "unknown SDL error";
}

} // namespace

struct window_backend::state {
    SDL_Window* window = nullptr;
    bool have_frame = false;
    text_screen last_text;
    const surface* last_graphics = nullptr;
    std::vector<std::uint32_t> pixels;
    std::deque<std::uint8_t> pending;
    std::string problem;
    // TUNELOFT_WINDOW_FRAME_LOG, for tests: a line for every screen shown,
    // with the window's size and a fingerprint of its pixels, so that runs
    // can be compared frame by frame whatever the speed of the keys.
    std::FILE* frame_log = nullptr;

    void present();
    void log_frame();
    void take_event(const SDL_Event& event);
    void close();
};

void window_backend::state::present() {
    if (!have_frame)
        return;
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (target == nullptr) {
        problem = "the window cannot be drawn (" + sdl_error() + ")";
        return;
    }
    problem.clear();
    compose_frame(last_text, last_graphics, target->w, target->h, pixels);
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), target->w, target->h, 32, target->w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (picture == nullptr) {
        problem = "the window cannot be drawn (" + sdl_error() + ")";
        return;
    }
    SDL_BlitSurface(picture, nullptr, target, nullptr);
    SDL_FreeSurface(picture);
    SDL_UpdateWindowSurface(window);
}

void window_backend::state::log_frame() {
    if (frame_log == nullptr || !problem.empty())
        return;
    std::uint64_t hash = 14695981039346656037ull;
    for (std::uint32_t pixel : pixels)
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (pixel >> shift) & 0xFF;
            hash *= 1099511628211ull;
        }
    std::fprintf(frame_log, "%zu %016llx\n", pixels.size(), static_cast<unsigned long long>(hash));
    std::fflush(frame_log);
}

void window_backend::state::take_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        throw input_ended{};
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            throw input_ended{};
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            present();
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN: {
        const SDL_Keysym& key = event.key.keysym;
        if (is_interrupt_key(key.sym, key.mod))
            throw end_requested{SIGINT};
        std::vector<std::uint8_t> codes = dos_codes_of_key(key.sym, key.mod);
        pending.insert(pending.end(), codes.begin(), codes.end());
        break;
    }
    case SDL_TEXTINPUT: {
        std::vector<std::uint8_t> codes = dos_codes_of_text(event.text.text);
        pending.insert(pending.end(), codes.begin(), codes.end());
        break;
    }
    default:
        break;
    }
}

void window_backend::state::close() {
    if (window != nullptr) {
        SDL_StopTextInput();
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    SDL_Quit();
    restore_x11_error_handler();
    remove_signal_handlers();
    if (frame_log != nullptr) {
        std::fclose(frame_log);
        frame_log = nullptr;
    }
}

window_backend::window_backend(std::unique_ptr<state> s) : state_(std::move(s)) {}

window_backend::~window_backend() {
    state_->close();
}

std::unique_ptr<window_backend> window_backend::open(std::string& error) {
    // The program's own handlers end it on SIGINT and SIGTERM; SDL's would
    // turn them into a closed window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    std::string displays;
    // A user's own choice of SDL_VIDEODRIVER is left as it is.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
        std::string drivers;
        desktop_drivers(drivers, displays);
        if (drivers.empty()) {
            error = "cannot open a window: no desktop display (DISPLAY and WAYLAND_DISPLAY "
                    "are not set)";
            return nullptr;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    ignore_late_wakeup_errors();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = "cannot open a window" + (displays.empty() ? "" : " on " + displays) + ": " +
                sdl_error();
        SDL_Quit();
        restore_x11_error_handler();
        return nullptr;
    }
    use_software_framebuffer();
    auto s = std::make_unique<state>();
    int scale = first_scale();
    s->window = SDL_CreateWindow("Tuneloft", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 picture_width * scale, graphics_picture_height * scale,
                                 SDL_WINDOW_RESIZABLE);
    if (s->window == nullptr) {
        error = "cannot open a window: " + sdl_error();
        SDL_Quit();
        restore_x11_error_handler();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(s->window, picture_width, graphics_picture_height);
    SDL_StartTextInput();
    if (const char* log = std::getenv("TUNELOFT_WINDOW_FRAME_LOG"); log != nullptr && *log != '\0')
        s->frame_log = std::fopen(log, "w");
    install_end_signal_handlers();
    return std::unique_ptr<window_backend>(new window_backend(std::move(s)));
}

void window_backend::show(const text_screen& text, const surface* graphics) {
    state_->last_text = text;
    state_->last_graphics = graphics;
    state_->have_frame = true;
    state_->present();
    state_->log_frame();
}

int window_backend::next_key() {
    while (state_->pending.empty()) {
        if (int s = pending_end_signal())
            throw end_requested{s};
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, signal_check_ms) != 0)
            state_->take_event(event);
    }
    int key = state_->pending.front();
    state_->pending.pop_front();
    return key;
}

std::string window_backend::graphics_problem() {
    return state_->problem;
}

void window_backend::graphics_closed() {
    state_->last_graphics = nullptr;
}

} // namespace tuneloft
