/*
 * Rewrites only the precision field of the x87 control word; rounding mode and exception masks
 * keep their values.
 */
#include "engine/floating_point.hpp"

#if defined(TUNELOFT_X87)
#include <fpu_control.h>
#endif

namespace tuneloft {

void use_double_precision_on_x87() {
#if defined(TUNELOFT_X87)
    fpu_control_t control;
    _FPU_GETCW(control);
    control = static_cast<fpu_control_t>((control & ~_FPU_EXTENDED) | _FPU_DOUBLE);
    _FPU_SETCW(control);
#endif
}

} // namespace tuneloft
