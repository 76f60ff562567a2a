// tuneloft and tuneloft87: the same program; the second computes on the x87
// unit, set to double precision so that both give identical results.
#include "platform/command_line.hpp"
#include "platform/session.hpp"
#include "workbench/main_menu.hpp"

#include <optional>

#if defined(TUNELOFT_X87)
#include <fpu_control.h>
#endif

namespace {

void use_double_precision_on_x87() {
#if defined(TUNELOFT_X87)
    fpu_control_t control;
    _FPU_GETCW(control);
    control = static_cast<fpu_control_t>((control & ~_FPU_EXTENDED) | _FPU_DOUBLE);
    _FPU_SETCW(control);
#endif
}

} // namespace

int main(int argc, char** argv) {
    if (std::optional<int> status = tuneloft::answer_command_line(argc, argv))
        return *status;
    use_double_precision_on_x87();
    return tuneloft::run_session(argc, argv, tuneloft::main);
}
