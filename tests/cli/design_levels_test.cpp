// How loud a design plays and what drives it: the level within the limits
// keeps every peak within its limit and is the classic power-limited level
// moved by the peak's sqrt 2; a voltage or a fractional power drives the
// extended quantities as the efficiency formula says; the FRD file is at
// 2.83 V unless asked otherwise; the -3 dB points land where textbook
// filters put them; a record whose Q values disagree is named.
#include "cli_run.hpp"

#include "designs/design_output.hpp"
#include "designs/driver_source.hpp"
#include "engine/data_file.hpp"
#include "engine/extended_response.hpp"
#include "support/driver_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace tuneloft {
namespace {

using testing::run_command;
using json = nlohmann::json;

constexpr double pi = std::numbers::pi;
constexpr double rho = 1.18;
constexpr double c_air = 345;
constexpr double cubic_foot = 0.0283168466;

driver level_test_driver(const char* model, double fs, double qts, double qes, double vas) {
    return testing::cli_test_driver("Test", model, fs, qts, qes, vas);
}

struct design_levels : ::testing::Test {
    testing::working_directory dir;
    void SetUp() override {
        driver odd = level_test_driver("Q40", 30, 0.40, 0.35, 2);
        odd.qms = 4.49; // published data: Qes Qms / (Qes + Qms) is 0.325
        testing::write_bytes("speaker.dat",
                             driver_record_text(level_test_driver("V30", 30, 0.3, 0.33, 2)) +
                                 driver_record_text(level_test_driver("S40", 40, 0.8, 0.88, 1)) +
                                 driver_record_text(odd));
    }
    json design(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "design");
        arguments.push_back("--json");
        testing::cli_outcome o = run_command(arguments);
        EXPECT_EQ(o.status, 0) << o.err;
        return o.status == 0 ? json::parse(o.out) : json();
    }
};

std::vector<double> column_values(const json& column) {
    std::vector<double> v;
    for (const json& x : column)
        v.push_back(x.is_null() ? NAN : x.get<double>());
    return v;
}

TEST_F(design_levels, TheLimitedLevelKeepsEveryPeakWithinItsLimit) {
    struct limited_case {
        std::vector<std::string> arguments;
        double port_limit_m_s;
    };
    const limited_case cases[] = {
        {{"2", "--power", "400"}, 17},                                             // closed
        {{"1", "--duct", "1x2", "--power", "300"}, 17},                            // a narrow port
        {{"1", "--duct", "1x2", "--power", "300", "--max-port-velocity", "8"}, 8}, // slower
    };
    for (const limited_case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + std::to_string(c.port_limit_m_s));
        json d = design(c.arguments);
        const json& x = d["extended"];
        std::vector<double> f = column_values(x["frequency_hz"]), spl = column_values(x["spl_db"]),
                            max_spl = column_values(x["max_spl_db"]),
                            max_power = column_values(x["max_power_w"]),
                            excursion = column_values(x["excursion_mm"]);
        std::vector<double> speed = x["port_velocity_m_s"].is_null()
                                        ? std::vector<double>(f.size(), NAN)
                                        : column_values(x["port_velocity_m_s"]);
        const double power = d["drive"]["power_w"].get<double>();
        const double xmax = 0.25 * 25.4;
        int limited = 0;
        for (std::size_t i = 0; i < f.size(); ++i) {
            // The drive's share of the voltage, from the power's.
            const double share = std::sqrt(max_power[i] / power);
            EXPECT_NEAR(max_spl[i], spl[i] + 20 * std::log10(share), 1e-9) << f[i];
            EXPECT_LE(excursion[i] * share, xmax * (1 + 1e-9)) << f[i];
            if (std::isfinite(speed[i])) {
                EXPECT_LE(speed[i] * share, c.port_limit_m_s * (1 + 1e-9)) << f[i];
            }
            if (share < 1) {
                ++limited;
                // One of the limits is met exactly.
                const bool cone = std::abs(excursion[i] * share - xmax) < 1e-9 * xmax;
                const bool port = std::isfinite(speed[i]) &&
                                  std::abs(speed[i] * share - c.port_limit_m_s) < 1e-9 * 17;
                EXPECT_TRUE(cone || port) << f[i];
            }
        }
        EXPECT_GT(limited, 5);
    }
}

// Where only the cone limits both, the classic curves hold its excursion at
// the rms voltage to Xmax and the extended level its peak: 20 log10(sqrt 2),
// 3.01 dB, lower (the classic value truncated to a tenth).
TEST_F(design_levels, TheLimitedLevelIsTheClassicOneLessTheSineCrestFactor) {
    json d = design({"2", "--power", "400"});
    std::vector<double> max_spl = column_values(d["extended"]["max_spl_db"]);
    int compared = 0;
    for (int i = 0; i < 191; ++i) {
        const int classic_w = d["curves"]["maxpower_w"][i];
        if (classic_w >= 390)
            continue; // the amplifier limits the classic curve there
        const double classic_db = d["curves"]["maxresponse_tenths_db"][i].get<int>() / 10.0;
        EXPECT_NEAR(max_spl[i], classic_db - 20 * std::log10(std::numbers::sqrt2) + 0.05, 0.06)
            << 10 + i << " Hz";
        ++compared;
    }
    EXPECT_GT(compared, 20);
}

// At a frequency far above resonance the driver radiates with its reference
// efficiency eta0 = 4 pi^2 fs^3 Vas / (c^3 Qes): into half space at 1 m the
// level is 10 log10(rho c eta0 P / (2 pi p0^2)), P the power into Re.
double efficiency_level_db(double fs, double vas_ft3, double qes, double volts, double re) {
    const double eta0 =
        4 * pi * pi * std::pow(fs, 3) * vas_ft3 * cubic_foot / (std::pow(c_air, 3) * qes);
    const double p0 = 20e-6;
    return 10 * std::log10(rho * c_air * eta0 * volts * volts / re / (2 * pi * p0 * p0));
}

TEST_F(design_levels, AVoltageOrAFractionalPowerDrivesTheExtendedQuantities) {
    auto passband_db = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"--from", "2000", "--to", "2001"});
        json d = design(arguments);
        return d["extended"]["spl_db"][0].get<double>() -
               d["extended"]["response_db"][0].get<double>();
    };
    EXPECT_NEAR(passband_db({"1", "--voltage", "2.83"}), efficiency_level_db(30, 2, 0.33, 2.83, 6),
                0.01);
    EXPECT_NEAR(passband_db({"1", "--voltage", "10V"}), efficiency_level_db(30, 2, 0.33, 10, 6),
                0.01);
    // A power as typed: 12.5 W is 12.5 W to the extended quantities, while
    // the workbench keeps its whole watts.
    json fractional = design({"1", "--power", "12.5"});
    EXPECT_EQ(fractional["amp_rms_w"], 12);
    EXPECT_DOUBLE_EQ(fractional["drive"]["power_w"].get<double>(), 12.5);
    EXPECT_NEAR(passband_db({"1", "--power", "12.5"}),
                efficiency_level_db(30, 2, 0.33, std::sqrt(12.5 * 6), 6), 0.01);
    // Two drivers in series share the amplifier's voltage, in parallel each
    // has all of it: 6 dB apart at the same voltage.
    const double parallel = passband_db({"1", "--arrangement", "side-by-side", "--voltage", "4"});
    const double series =
        passband_db({"1", "--arrangement", "side-by-side", "--wiring", "series", "--voltage", "4"});
    EXPECT_NEAR(parallel - series, 20 * std::log10(2.0), 1e-9);
    // The workbench's curves keep the power.
    EXPECT_EQ(design({"1", "--voltage", "2.83"})["curves"]["maxresponse_tenths_db"],
              design({"1"})["curves"]["maxresponse_tenths_db"]);

    for (const char* refused : {"0", "-2", "abc", "1e300"}) {
        testing::cli_outcome o = run_command({"design", "1", "--voltage", refused});
        EXPECT_EQ(o.status, 2) << refused;
        EXPECT_NE(o.err.find("voltage"), std::string::npos) << o.err;
    }
}

// A rating of 0 W is not known (an import stores it so): the workbench's
// design starts at 0 W, and the extended quantities, which would be
// silence, take 2.83 V and say so.
TEST_F(design_levels, ADriverOfUnknownRatingIsDrivenAt283Volts) {
    driver unrated = level_test_driver("U0", 30, 0.3, 0.33, 2);
    unrated.rms = 0;
    testing::write_bytes("unrated.dat", driver_record_text(unrated));
    testing::cli_outcome o = run_command(
        {"design", "1", "--file", "unrated.dat", "--json", "--from", "2000", "--to", "2001"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(testing::lines_of(o.err),
              std::vector<std::string>{"tuneloft-cli: The driver's power rating is not known "
                                       "(0 W) and no power is given: the extended quantities are "
                                       "at 2.83 V."});
    json d = json::parse(o.out);
    EXPECT_EQ(d["amp_rms_w"], 0);
    EXPECT_EQ(d["drive"]["by"], "voltage");
    EXPECT_NEAR(d["extended"]["spl_db"][0].get<double>() -
                    d["extended"]["response_db"][0].get<double>(),
                efficiency_level_db(30, 2, 0.33, 2.83, 6), 0.01);
    // A power given drives it as typed.
    o = run_command({"design", "1", "--file", "unrated.dat", "--power", "20", "--json"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(json::parse(o.out)["drive"]["by"], "power");
}

TEST_F(design_levels, AnFrdFileIsAt283VoltsUnlessADriveIsAsked) {
    struct frd_case {
        std::vector<std::string> drive;
        const char* line;
        double volts;
    };
    const frd_case cases[] = {
        {{}, "* Drive: 2.83 V rms at the amplifier", 2.83},
        {{"--power", "50"}, "* Drive: 50 W (17.32 V rms at the amplifier)", std::sqrt(50 * 6.0)},
        {{"--voltage", "4"}, "* Drive: 4 V rms at the amplifier", 4},
    };
    for (const frd_case& c : cases) {
        std::vector<std::string> arguments = {"design", "1",    "--frd", "a.frd",
                                              "--from", "1000", "--to",  "1001"};
        arguments.insert(arguments.end(), c.drive.begin(), c.drive.end());
        ASSERT_EQ(run_command(arguments).status, 0);
        std::vector<std::string> lines = testing::lines_of(testing::read_bytes("a.frd"));
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[1], c.line);
        double f = 0, spl = 0, phase = 0;
        ASSERT_EQ(std::sscanf(lines[3].c_str(), "%lf %lf %lf", &f, &spl, &phase), 3);
        EXPECT_NEAR(spl, efficiency_level_db(30, 2, 0.33, c.volts, 6), 0.02) << c.line;
    }
}

TEST_F(design_levels, TheMinus3dBPointsLieWhereTheTextbookPutsThem) {
    // A closed box is a second-order high-pass of its fc and Qtc:
    // |H|^2 = x^4 / ((1 - x^2)^2 + x^2 / Q^2), x = f / fc, is -3 dB there
    // (at fc itself a Q of 0.707 is -3.0116 dB).
    json closed = design({"1", "--box", "closed", "--qtc", "0.707"});
    const double x = closed["minus3db_hz"].get<double>() / closed["fc_hz"].get<double>();
    const double q = closed["qtc"].get<double>();
    EXPECT_NEAR(10 * std::log10(std::pow(x, 4) / (std::pow(1 - x * x, 2) + x * x / (q * q))), -3,
                1e-4);
    // The workbench's f3 is a whole grid frequency below -3.0 dB, read from
    // its truncated tenths.
    EXPECT_LE(closed["f3_hz"].get<double>(), closed["minus3db_hz"].get<double>());
    EXPECT_GT(closed["f3_hz"].get<double>() + 2, closed["minus3db_hz"].get<double>());

    // A ported box and a passive-radiator box: the response is -3 dB there.
    for (std::vector<std::string> box :
         {std::vector<std::string>{"1"},
          {"1", "--box", "passive", "--volume", "50l", "--radiator", "1:12in:20:5:80l"}}) {
        double at = design(box)["minus3db_hz"].get<double>();
        box.insert(box.end(), {"--from", std::to_string(at), "--to", std::to_string(at + 1)});
        EXPECT_NEAR(design(box)["extended"]["response_db"][0].get<double>(), -3, 0.001) << at;
    }
    // Nothing limits a cone of 1 m Xmax without a port: the limited point is
    // the small-signal one; a real Xmax and a loud amplifier move it up.
    testing::write_bytes("big.dat", [] {
        driver d = level_test_driver("X1", 30, 0.3, 0.33, 2);
        d.xmax = 40;
        return driver_record_text(d);
    }());
    json free = design({"1", "--file", "big.dat", "--box", "closed", "--qtc", "0.707"});
    EXPECT_NEAR(free["limited_minus3db_hz"].get<double>(), free["minus3db_hz"].get<double>(), 1e-6);
    json loud = design({"1", "--box", "closed", "--qtc", "0.707", "--power", "1000"});
    EXPECT_GT(loud["limited_minus3db_hz"].get<double>(), loud["minus3db_hz"].get<double>() + 5);
    // A bandpass box has its passband instead.
    json bandpass =
        design({"1", "--box", "bandpass4", "--rear", "40l", "--front", "25l", "--tuning", "55"});
    EXPECT_TRUE(bandpass["minus3db_hz"].is_null());
    EXPECT_FALSE(bandpass["summary"]["passband"]["lower_hz"].is_null());
}

TEST_F(design_levels, ARecordWhoseQValuesDisagreeIsNamedInOneLine) {
    testing::cli_outcome o = run_command({"design", "3"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(testing::lines_of(o.err),
              std::vector<std::string>{
                  "tuneloft-cli: The driver's Qts 0.400 is not Qes Qms / (Qes + Qms) = 0.325 of "
                  "its Qes 0.350 and Qms 4.490; every curve takes its Qts."});
    std::vector<std::string> warnings = design({"3"})["warnings"];
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& w) { return w.find("Qts 0.400") != w.npos; }),
              1);
    EXPECT_EQ(run_command({"design", "1"}).err, "");
}

// `design --json` and the web API write a design's JSON straight, not as a
// tree: the bytes are the tree's dump, for every box, grid and builder's
// numbers.
TEST(DesignJsonText, IsTheTreesDumpByteForByte) {
    std::vector<driver> drivers = load_all_drivers(TUNELOFT_SAMPLE_DATA);
    ASSERT_GT(drivers.size(), 20u);
    const std::vector<std::vector<double>> grids = {
        frequency_grid(10, 200, 0), frequency_grid(10, 20000, 48), frequency_grid(20, 20, 0)};
    const build_request build;
    int compared = 0;
    for (std::size_t n = 0; n < drivers.size(); n += 5) {
        saved_design closed;
        closed.s = drivers[n];
        saved_design ported = closed;
        ported.enclosure = enclosure_type::ported;
        ported.edits.duct_area_in2 = 12;
        saved_design bandpass = closed;
        bandpass.other = other_box::bandpass4;
        bandpass.rear_l = 40;
        bandpass.front_l = 25;
        bandpass.edits.tuning_hz = 55;
        saved_design passive = closed;
        passive.other = other_box::passive;
        passive.radiator = radiator_values{1, 30, 5, 20.0, 80.0, std::nullopt, std::nullopt};
        for (const saved_design& recipe : {closed, ported, bandpass, passive}) {
            for (const std::vector<double>& grid : grids) {
                for (const build_request* with_build :
                     {static_cast<const build_request*>(nullptr), &build}) {
                    design_result d;
                    try {
                        d = design_result_of(recipe, grid, with_build);
                    } catch (const std::exception&) {
                        continue; // a box the driver cannot have
                    }
                    EXPECT_EQ(design_json_text(d), design_json(d).dump(2) + "\n")
                        << driver_label(recipe.s) << " " << box_word(recipe) << " " << grid.size();
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 150);
}

} // namespace
} // namespace tuneloft
