// tuneloft and tuneloft87: the same program; the second computes on the x87
// unit, set to double precision so that both give identical results.
#include "engine/floating_point.hpp"
#include "platform/command_line.hpp"
#include "platform/session.hpp"
#include "workbench/main_menu.hpp"

#include <optional>

int main(int argc, char** argv) {
    if (std::optional<int> status = tuneloft::answer_command_line(argc, argv))
        return *status;
    tuneloft::use_double_precision_on_x87();
    return tuneloft::run_session(argc, argv, tuneloft::main);
}
