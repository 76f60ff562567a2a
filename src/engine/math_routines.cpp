#include "engine/math_routines.hpp"

#include <cmath>

namespace tuneloft {

double nat_log(double val) {
    if (val < 1) {
        // ln x = 2 * sum y^(2k+1) / (2k+1), y = (x - 1) / (x + 1), cut after
        // y^31. The series has no meaning at or below zero; it is taken at
        // zero there so that the result stays finite.
        if (val < 0)
            val = 0;
        double y = (val + (-1)) / (val + 1);
        double temp = 0;
        for (int i = 1; i <= 31; i += 2)
            temp = std::pow(y, static_cast<double>(i)) / i + temp;
        return temp * 2;
    }
    return std::log(val);
}

double log_b(double base, double val) {
    double numerator = nat_log(val);
    return numerator / nat_log(base);
}

double log_10(double val) {
    return nat_log(val) / nat_log(10);
}

double power(double base, int pow) {
    double result = 1;
    for (long i = 0; i < pow; ++i)
        result = base * result;
    for (long i = pow; i < 0; ++i)
        result = base * result;
    return pow < 0 ? 1 / result : result;
}

} // namespace tuneloft
