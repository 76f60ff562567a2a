// The solve command: the winner within the limits, kept as the design it
// prints; the level it is held to, named in the text and given in JSON; the
// options taking the forms design takes; and the refusals, each in one line.
#include "cli_run.hpp"

#include "support/driver_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tuneloft {
namespace {

using testing::run_command;
using json = nlohmann::json;

// solve of a driver of the sample file, with its JSON.
json solved(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"solve", "--file", TUNELOFT_SAMPLE_DATA, "--json"});
    testing::cli_outcome o = run_command(arguments);
    EXPECT_EQ(o.status, 0) << o.err;
    return o.status == 0 ? json::parse(o.out) : json();
}

TEST(SolveCommand, FindsTheBoxWithinTheLimitsAndKeepsIt) {
    testing::working_directory dir;
    testing::cli_outcome o = run_command(
        {"solve", "NW-10", "--file", TUNELOFT_SAMPLE_DATA, "--max-volume", "40l", "--power", "100",
         "--max-port-velocity", "15", "--json", "--save", "won.json"});
    ASSERT_EQ(o.status, 0) << o.err;
    json j = json::parse(o.out);
    json winner = j["winner"];
    EXPECT_LE(winner["volume_l"].get<double>(), 40 + 1e-9);
    EXPECT_LE(winner["peak_port_velocity_m_s"].get<double>(), 15 + 1e-6);
    EXPECT_LE(winner["peak_excursion_mm"].get<double>(), 0.254 * 25.4 + 1e-6);
    double deepest = winner["deepest_hz"].get<double>();
    for (const json& runner : j["runners_up"]) {
        EXPECT_LT(runner["volume_l"].get<double>(), winner["volume_l"].get<double>());
        EXPECT_GT(runner["deepest_hz"].get<double>(), deepest);
    }
    // The kept winner is the design shown, through the editors.
    testing::cli_outcome kept = run_command({"design", "--load", "won.json", "--json"});
    ASSERT_EQ(kept.status, 0) << kept.err;
    json design = json::parse(kept.out);
    EXPECT_NEAR(design["fb_hz"].get<double>(), winner["tuning_hz"].get<double>(), 1e-9);
    EXPECT_NEAR(design["vb_l"].get<double>(), winner["volume_l"].get<double>(), 1e-9);
    EXPECT_EQ(design["report"], j["design"]["report"]);
    // A larger box may only go deeper; 15m/s is the same limit as 15.
    json larger =
        solved({"NW-10", "--max-volume", "80l", "--power", "100", "--max-port-velocity", "15m/s"});
    EXPECT_LE(larger["winner"]["deepest_hz"].get<double>(), deepest * (1 + 1e-3));
    EXPECT_LE(larger["winner"]["peak_port_velocity_m_s"].get<double>(), 15 + 1e-6);
}

// The level held: the driver's own in a closed box of ten times its Vas at
// --upper (OV-12SW: Vas 4.98 ft3, so 49.8 ft3 or 1410.3 of the program's
// liters), or the level asked for. A bandpass box is held to it too: its
// winner plays within 3 dB of it at the upper frequency.
TEST(SolveCommand, IsHeldToTheClosedBoxOfTenTimesVasOrToTheLevelAskedFor) {
    json bandpass = solved({"OV-12SW", "--box", "bandpass4"});
    json w = bandpass["winner"];
    double reference = w["reference_spl_db"].get<double>();
    EXPECT_NEAR(bandpass["reference_closed_box_l"].get<double>(), 10 * 4.98 * 28.32, 1e-9);
    EXPECT_EQ(w["upper_hz"].get<double>(), 100);
    EXPECT_GE(w["spl_at_upper_db"].get<double>(), reference - 3);
    EXPECT_GT(w["deepest_hz"].get<double>(), 20);

    json closed = solved({"OV-12SW", "--box", "closed"});
    EXPECT_EQ(closed["winner"]["reference_spl_db"], w["reference_spl_db"]);

    json asked = solved({"OV-12SW", "--box", "closed", "--spl", "100db"});
    EXPECT_EQ(asked["winner"]["reference_spl_db"].get<double>(), 100);
    EXPECT_TRUE(asked["reference_closed_box_l"].is_null());
    EXPECT_LT(asked["winner"]["deepest_hz"].get<double>(),
              closed["winner"]["deepest_hz"].get<double>());

    json to_80 = solved({"OV-12SW", "--box", "closed", "--upper", "80hz"});
    EXPECT_EQ(to_80["winner"]["upper_hz"].get<double>(), 80);
    EXPECT_NE(to_80["winner"]["reference_spl_db"], closed["winner"]["reference_spl_db"]);

    // The text says what the figure is held to.
    testing::cli_outcome text =
        run_command({"solve", "OV-12SW", "--file", TUNELOFT_SAMPLE_DATA, "--box", "closed"});
    ASSERT_EQ(text.status, 0) << text.err;
    std::vector<std::string> lines = testing::lines_of(text.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("The deepest bass within the limits: from ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" up to 100 Hz ("), std::string::npos) << lines[0];
    char held[160];
    std::snprintf(held, sizeof held,
                  "held within 3 dB of %.1f dB, the driver's passband level within Xmax at 100 "
                  "Hz in a closed box of 10 x Vas (1410.3 l).",
                  closed["winner"]["reference_spl_db"].get<double>());
    EXPECT_EQ(lines[1], held);
    testing::cli_outcome at_100 = run_command(
        {"solve", "OV-12SW", "--file", TUNELOFT_SAMPLE_DATA, "--box", "closed", "--spl", "100"});
    EXPECT_EQ(testing::lines_of(at_100.out).at(1), "held within 3 dB of 100.0 dB (--spl).");
}

// The winner's figure and its design's "-3 dB within limits" are one value:
// both read the limited level on the same grid and find its crossing on the
// circuit (OV-12SW ported once read 24.9 Hz in the solve, 37.7 Hz in its
// design, from a dip 0.01 dB below the floor between two grid frequencies).
TEST(SolveCommand, TheWinnersFigureIsItsDesignsLimitedMinus3dBPoint) {
    const std::vector<std::vector<std::string>> cases = {
        {"HS165P", "--box", "closed"},
        {"HS165P", "--box", "ported"},
        {"OV-12SW", "--box", "ported"},
        {"NW-10", "--box", "ported", "--power", "40"},
        {"OV-12SW", "--box", "passive", "--radiator", "1:12in:20:5:150l", "--radiator-xmax",
         "20mm"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        json j = solved(arguments);
        double figure = j["winner"]["deepest_hz"].get<double>();
        double design = j["design"]["limited_minus3db_hz"].get<double>();
        EXPECT_NEAR(design, figure, figure * 1e-6) << arguments[0] << " " << arguments[2];
        EXPECT_EQ(j["design"]["limited_reference_spl_db"], j["winner"]["reference_spl_db"]);
    }
}

TEST(SolveCommand, HelpSaysPeak) {
    testing::cli_outcome o = run_command({"solve", "--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("peak excursion"), std::string::npos);
    EXPECT_NE(o.out.find("peak air speed"), std::string::npos);
    EXPECT_NE(o.out.find("--upper"), std::string::npos);
    EXPECT_NE(o.out.find("--spl"), std::string::npos);
}

TEST(SolveCommand, RefusesInOneLine) {
    struct refusal {
        std::vector<std::string> arguments;
        const char* line;
    };
    const refusal cases[] = {
        {{"--max-volume", "0"}, "--max-volume must be a volume above zero."},
        {{"--max-volume", "big"},
         "--max-volume must be a volume: 40l, 1.4ft3 or 1.4 (cubic feet), not \"big\""},
        {{"--box", "horn"}, "--box must be closed, ported, bandpass4 or passive, not \"horn\""},
        {{"--ducts", "0"}, "The number of ducts must be a whole number above zero."},
        {{"--max-duct-length", "long"},
         "--max-duct-length must be a length (30cm, 300mm, 12in), not \"long\""},
        {{"--box", "passive"}, "A passive-radiator box needs its radiators."},
        {{"--max-port-velocity", "fast"},
         "--max-port-velocity must be a speed above zero in m/s, not \"fast\""},
        {{"--max-port-velocity", "0m/s"},
         "--max-port-velocity must be a speed above zero in m/s, not \"0m/s\""},
        {{"--upper", "10"}, "--upper must be a frequency from 20 to 500 Hz, not \"10\""},
        {{"--upper", "1khz"}, "--upper must be a frequency from 20 to 500 Hz, not \"1khz\""},
        {{"--spl", "loud"}, "--spl must be a level in dB (110 or 110dB), not \"loud\""},
        {{"--spl", "150"},
         "no box meets the limits: none comes within 3 dB of 150.0 dB at 100 Hz (a higher "
         "--upper or a lower --spl asks less)"},
    };
    for (const refusal& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), {"solve", "NW-10", "--file", TUNELOFT_SAMPLE_DATA});
        testing::cli_outcome r = run_command(arguments);
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_EQ(r.err, std::string("tuneloft-cli: ") + c.line + "\n");
    }
}

} // namespace
} // namespace tuneloft
