// Runs the system, or one of its operations, on the script backend with a
// fresh state, and reads what the console and the graphics surface hold
// afterwards.
#pragma once

#include "engine/records.hpp"
#include "platform/script/script_backend.hpp"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace tuneloft::testing {

// Puts every module of the system back to its state at program start.
void reset_system_state();

// Puts designs into the workspace, the last one current.
void fill_workspace(std::initializer_list<box> designs);

class scripted_run {
  public:
    // `keys` are DOS codes (see key_notation.hpp for a readable form).
    explicit scripted_run(std::string keys);
    ~scripted_run();
    scripted_run(const scripted_run&) = delete;
    scripted_run& operator=(const scripted_run&) = delete;

    // Runs the program's main with these arguments (after the program name)
    // until it returns or the keys run out; true when it returned by itself.
    bool run_main(const std::vector<std::string>& arguments = {});
    // Runs an operation until it returns or the keys run out; true when it
    // returned by itself.
    bool run(const std::function<void()>& operation);

    script_backend& backend() { return backend_; }
    // A screen row (1 to 25) without its trailing blanks.
    std::string row(int r) const;
    // All 25 rows, each ending in a line feed.
    std::string screen() const;
    // The row that holds `text`, or 0.
    int row_of(const std::string& text) const;

  private:
    script_backend backend_;
};

} // namespace tuneloft::testing
