/*
 * Runs program code against scripted keys and reads back the screen. Constructing a scripted_run
 * resets the global state and then makes its backend the active one; the destructor takes that
 * backend away again. Since the console is global, its rows can be read after an operation has
 * ended.
 */
#include "support/scripted_run.hpp"

#include "drivers/driver_list.hpp"
#include "graphics/display_mode.hpp"
#include "platform/backend.hpp"
#include "platform/console/console_state.hpp"
#include "platform/surface/graphics_state.hpp"
#include "workbench/design_dir.hpp"
#include "workbench/main_menu.hpp"
#include "workbench/workspace.hpp"

namespace tuneloft::testing {

void reset_system_state() {
    reset_console();
    reset_graphics();
    display_mode() = graphics_choice{};
    workspace() = design_workspace{{}, 0, -1};
    reset_driver_list();
    reset_design_dir();
}

// The designs must fit the workspace's slots. An empty list leaves count 0 and current slot -1, as
// after a reset.
void fill_workspace(std::initializer_list<box> designs) {
    design_workspace& w = workspace();
    w.count = 0;
    for (const box& b : designs)
        w.t[w.count++] = b;
    w.v = static_cast<std::int16_t>(w.count - 1);
}

scripted_run::scripted_run(std::string keys) : backend_(std::move(keys)) {
    reset_system_state();
    set_active_backend(&backend_);
}

scripted_run::~scripted_run() {
    // Done before the member backend_ is destroyed, so no pointer to it remains active.
    set_active_backend(nullptr);
}

bool scripted_run::run_main(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{"tuneloft"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    // argv ends with a null pointer, as for a real main. The pointers lead into `words`, which
    // must not change from here on.
    argv.push_back(nullptr);
    return run([&] { tuneloft::main(static_cast<int>(words.size()), argv.data()); });
}

bool scripted_run::run(const std::function<void()>& operation) {
    try {
        operation();
        return true;
    } catch (const input_ended&) {
        return false;
    }
}

std::string scripted_run::row(int r) const {
    std::string text = row_text(console_screen(), r);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string scripted_run::screen() const {
    std::string out;
    for (int r = 1; r <= screen_rows; ++r)
        out += row(r) + "\n";
    return out;
}

int scripted_run::row_of(const std::string& text) const {
    for (int r = 1; r <= screen_rows; ++r)
        if (row(r).find(text) != std::string::npos)
            return r;
    return 0;
}

} // namespace tuneloft::testing
