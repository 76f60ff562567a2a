// Prints a fingerprint of everything the engine computes for many designs:
// drivers of ordinary values and of odd ones (zero, negative, tiny and huge
// parameters, as a hand-edited file may hold), in every arrangement and box
// type, through every edit, fits of impedance measurements, the solver's
// winners and circuits with a voice coil. Built once with each compilation of the engine; the two
// must print the same.
//
// The odd values go to 1e20 and 1e-20. Beyond about 1e40 an intermediate
// result can leave the range of a double while the x87 unit, whose
// registers have a wider exponent, still holds it (x*x of 1e212, say): the
// results, meaningless either way, then differ.
#include "engine/alignments.hpp"
#include "engine/box_solver.hpp"
#include "engine/design_edits.hpp"
#include "engine/floating_point.hpp"
#include "engine/impedance_fit.hpp"
#include "engine/response.hpp"
#include "support/sample_designs.hpp"
#include "support/synthetic_impedance.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

using namespace tuneloft;

// FNV-1a over the bytes of each value, field by field (the record's padding
// is not part of it).
struct fingerprint {
    std::uint64_t hash = 14695981039346656037ull;
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    template <typename T> void add(const T& value) { add(&value, sizeof value); }
    void add_design(const box& t) {
        for (double value :
             {t.qloss, t.fb, t.vb, t.f3, t.duct_length, t.duct_area, t.fc, t.qtc, t.vas, t.slope})
            add(value);
        add(t.response);
        add(t.maxpower);
        add(t.maxresponse);
        add(t.amp_rms);
        add(t.duct);
        add(t.change);
    }
};

// A small deterministic generator, the same on every machine.
struct generator {
    std::uint64_t state = 20261222;
    double unit() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
    double between(double low, double high) { return low + (high - low) * unit(); }
};

constexpr double extremes[] = {0, -0.5, 1e-20, 1e-12, 1e12, 1e20, -1e20, 0.707, 0.38};

double parameter(generator& g, double low, double high) {
    if (g.unit() < 0.15)
        return extremes[static_cast<int>(g.unit() * (sizeof extremes / sizeof extremes[0]))];
    return g.between(low, high);
}

driver random_driver(generator& g) {
    driver d{};
    std::snprintf(d.brand, sizeof d.brand, "Fingerprint");
    d.qts = parameter(g, 0.15, 1.2);
    d.qes = parameter(g, 0.2, 1.5);
    d.qms = parameter(g, 1, 10);
    d.fs = parameter(g, 15, 120);
    d.vas = parameter(g, 0.1, 10);
    d.re = parameter(g, 2, 16);
    d.size = parameter(g, 3, 15);
    d.xmax = parameter(g, 0.05, 1);
    d.rms = static_cast<std::int16_t>(g.between(1, 1000));
    return d;
}

// Fits of synthetic measurements (the same text for both engines): the
// least squares' every step must go the same way on both units.
void add_fits(fingerprint& f) {
    const double drivers[][7] = {{78, 3.3, 3.2, 0.55, 0.0042, 0.00025, 0.72},
                                 {28, 5.8, 4.5, 0.35, 0.050, 0.0011, 0.68},
                                 {21, 3.4, 6.5, 0.38, 0.190, 0.0035, 1},
                                 {45, 6.2, 1.6, 0.62, 0.018, 0.0006, 0.75}};
    for (const double* k : drivers)
        for (int variant = 0; variant < 4; ++variant) {
            testing::synthetic_driver d =
                testing::synthetic_driver_of(k[0], k[1], k[2], k[3], k[4], k[5], k[6]);
            testing::synthetic_sweep sweep;
            sweep.with_phase = variant != 1;
            if (variant == 2) {
                d.coil_l2_h = 1.2e-3; // a coil the model does not follow
                d.coil_r2_ohm = 5;
            }
            if (variant == 3) {
                d.box_m3 = 0.05; // two peaks: refused
                d.port_hz = k[0];
                d.sd_m2 = 0.03;
            }
            fit_result r = fit_driver_impedance(
                parse_impedance_measurement(testing::synthetic_zma(d, sweep)).measurement);
            for (double value : {r.model.fs_hz, r.model.re_ohm, r.model.qms, r.model.qes,
                                 r.model.voice_coil.k, r.model.voice_coil.n, r.rms_error_percent})
                f.add(value);
            f.add(r.iterations);
            f.add(r.refusal);
        }
}

// The solver's winner for a 10-inch woofer in each kind of box, searched on
// three threads (each of which must compute as the first does).
void add_solves(fingerprint& f) {
    box t = testing::nordwave_woofer_record();
    for (circuit_box kind :
         {circuit_box::closed, circuit_box::ported, circuit_box::bandpass4, circuit_box::passive}) {
        solver_request r;
        r.circuit.kind = kind;
        r.circuit.driver = lumped_driver_of(t);
        // A lossy voice coil in two of them.
        if (kind == circuit_box::ported || kind == circuit_box::passive)
            r.circuit.driver.voice_coil = {0.02, 0.7};
        r.circuit.voltage = std::sqrt(105 * t.s.re);
        r.circuit.qloss = 7;
        r.circuit.radiator = {1, 0.05, 0.2, 2e-4, 2, 10};
        r.limits.max_volume_m3 = 0.1;
        r.limits.xmax_mm = 6.45;
        r.limits.max_duct_length_m = 0.5;
        r.threads = 3;
        solver_result s = solve_box(r);
        f.add(s.reference_spl_db);
        f.add(s.boxes_tried);
        for (const solved_box& b : s.runners_up)
            f.add(b.figure_hz);
        if (s.winner)
            for (double value : {s.winner->figure_hz, s.winner->volume_m3, s.winner->tuning_hz,
                                 s.winner->duct_diameter_m, s.winner->peak_excursion_mm})
                f.add(value);
    }
}

// Every quantity of the circuit with a voice coil in series, a lossy one and
// a plain inductance, in each kind of box, from 10 Hz to 20 kHz.
void add_coil_circuits(fingerprint& f) {
    box t = testing::nordwave_woofer_record();
    t.s.xmax = 0;
    for (voice_coil_model coil : {voice_coil_model{0.02, 0.7}, voice_coil_model{0.0011, 1}})
        for (circuit_box kind : {circuit_box::closed, circuit_box::ported, circuit_box::bandpass4,
                                 circuit_box::passive}) {
            box_circuit c;
            c.kind = kind;
            c.driver = lumped_driver_of(t);
            c.driver.voice_coil = coil;
            c.box_m3 = 0.05;
            c.front_m3 = 0.03;
            c.fb_hz = 35;
            c.qloss = 7;
            c.port_area_m2 = 0.008;
            c.radiator = {1, 0.05, 0.2, 2e-4, 2, 10};
            c.voltage = 2.83;
            for (int i = 0; i < 60; ++i) {
                double hz = 10 * std::pow(2000.0, i / 59.0);
                circuit_quantities q = circuit_quantities_at(c, hz);
                const extended_point& x = q.point;
                for (double value : {x.response_db, x.phase_deg, x.group_delay_ms, x.spl_db,
                                     x.excursion_mm, x.port_velocity_m_s, x.impedance_ohm,
                                     x.impedance_phase_deg, q.radiator_excursion_mm})
                    f.add(value);
            }
        }
}

} // namespace

int main() {
    use_double_precision_on_x87();
    generator g;
    fingerprint f;
    int designs = 0;
    for (int n = 0; n < 1500; ++n) {
        driver d = random_driver(g);
        for (int arrangement = 0; arrangement < 4; ++arrangement) {
            for (enclosure_type enclosure : {enclosure_type::closed, enclosure_type::ported}) {
                box t{};
                t.s = d;
                configure(t, static_cast<box_type>(arrangement), wiring_type::series, enclosure);
                t.amp_rms = starting_amp_rms(t);
                compute_response(t);
                f.add_design(t);
                f.add(resize_box(t, parameter(g, 0.2, 20)));
                f.add(set_system_q(t, parameter(g, 0.3, 2)));
                f.add(retune(t, parameter(g, 10, 80)));
                f.add(size_duct(t, circular_ducts_area(parameter(g, 1, 6), 1 + n % 3)));
                f.add(drop_negative_duct(t));
                f.add(set_qloss(t, parameter(g, 2, 30)));
                f.add(set_amplifier_power(t, parameter(g, 1, 2000)));
                f.add(response_is_finite(t));
                compute_response(t);
                compute_response_power(t);
                f.add_design(t);
                ++designs;
            }
        }
    }
    add_fits(f);
    add_solves(f);
    add_coil_circuits(f);
    std::printf("%d designs, 16 fits, 4 solves and 8 circuits with a voice coil, fingerprint "
                "%016llx\n",
                designs, static_cast<unsigned long long>(f.hash));
    return 0;
}
