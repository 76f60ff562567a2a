/*
 * Stateless arithmetic on Q values; computed results pass through unsigned_zero, so a zero product
 * cannot come out as -0.
 */
#include "engine/driver_formulas.hpp"

#include "engine/math_routines.hpp"

#include <cmath>

namespace tuneloft {

namespace {

// Zero without a sign, as the record shows it.
double unsigned_zero(double value) {
    // Minus zero compares equal to 0 and so becomes the literal; NaN passes through.
    return value == 0 ? 0 : value;
}

} // namespace

double total_q(double qes, double qms) {
    double sum = qes + qms;
    return sum == 0 ? 0 : unsigned_zero(qes * qms / sum);
}

double mechanical_q(double qts, double qes) {
    double difference = qes - qts;
    return difference == 0 ? 0 : unsigned_zero(qts * qes / difference);
}

double electrical_q_from_sensitivity(double sens, double fs, double vas) {
    double eta = std::exp(nat_log(10) * (sens - 112) / 10);
    return unsigned_zero(std::pow(fs, 3) * 2.7e-8 * vas / eta);
}

double electrical_q_from_total(double qts) {
    return unsigned_zero(qts * 1.1);
}

bool q_values_disagree(double qes, double qms, double qts) {
    // Written as negated comparisons so that a NaN also counts as not known.
    if (!(qes > 0) || !(qms > 0) || !(qts > 0))
        return false;
    // Qes 0.5 and Qms 2 give 0.4, so a Qts of 0.41 disagrees: 0.01 exceeds 0.0041.
    return std::abs(qts - total_q(qes, qms)) > q_agreement_fraction * qts;
}

} // namespace tuneloft
