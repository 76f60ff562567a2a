// The command line: a single --help, -h or --version is answered at once on
// standard output; every other argument list starts the program, which
// takes only a single "ega" or "EGA".
#include "support/child_process.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tuneloft {
namespace {

// Runs one of the built programs as a child process under the script display, where a program that
// starts leaves its frames and menu as text in the output, so the tests tell a start from an
// immediate answer by searching that text.
testing::child_result run_with(const char* binary, const std::vector<std::string>& arguments) {
    // Esc at the main menu ends a program that starts.
    return testing::run_child(binary, arguments, "\x1b", "", {{"TUNELOFT_DISPLAY", "script"}});
}

TEST(CommandLine, HelpAndVersionAreAnsweredAndEndAtOnce) {
    const std::pair<const char*, const char*> programs[] = {{TUNELOFT_BINARY, "tuneloft"},
                                                            {TUNELOFT87_BINARY, "tuneloft87"}};
    for (const auto& [binary, name] : programs) {
        for (const char* asked : {"--help", "-h"}) {
            testing::child_result help = run_with(binary, {asked});
            EXPECT_EQ(help.exit_status, 0) << name << " " << asked;
            // A match at position 0 means nothing may be printed before the usage line, which for
            // the second program is "Usage: tuneloft87 [ega]".
            EXPECT_EQ(help.output.rfind(std::string("Usage: ") + name + " [ega]\n", 0), 0u)
                << help.output;
            for (const char* mentioned :
                 {"ega, EGA", "TUNELOFT_DISPLAY", "TUNELOFT_GRAPHICS", "TUNELOFT_SNAPSHOT_DIR",
                  "TUNELOFT_DESIGN_DIR", TUNELOFT_BUILD_SAMPLE})
                EXPECT_NE(help.output.find(mentioned), std::string::npos) << mentioned;
            EXPECT_NE(help.output.find(std::string("man ") + name), std::string::npos);
            // The exit status cannot show this: a program that starts and is ended by Esc also
            // exits with 0.
            EXPECT_EQ(help.output.find("=== frame"), std::string::npos) << "the program started";
        }
        testing::child_result version = run_with(binary, {"--version"});
        EXPECT_EQ(version.exit_status, 0);
        // The whole output is compared, so one extra line fails; TUNELOFT_VERSION must be a string
        // literal, as it is joined to its neighbours at compile time.
        EXPECT_EQ(version.output, std::string(name) + " " TUNELOFT_VERSION "\n");
    }
}

TEST(CommandLine, AnyOtherArgumentsStartTheProgram) {
    struct arguments_case {
        std::vector<std::string> arguments;
        const char* mode;
    };
    // Two arguments are never taken, even when each would be alone: "ega" with "--help" gives
    // neither EGA nor the usage text.
    const arguments_case cases[] = {
        {{}, "(Now in VGA)"},
        {{"EGA"}, "(Now in EGA)"},
        {{"ega"}, "(Now in EGA)"},
        {{"ega", "--help"}, "(Now in VGA)"},
        {{"--help", "--version"}, "(Now in VGA)"},
        {{"--helps"}, "(Now in VGA)"},
        {{"-v"}, "(Now in VGA)"},
    };
    for (const arguments_case& c : cases) {
        testing::child_result started = run_with(TUNELOFT_BINARY, c.arguments);
        std::string shown = c.arguments.empty() ? "" : c.arguments[0];
        EXPECT_EQ(started.exit_status, 0) << shown;
        // The mode follows the menu text without a space, as in "[T] Toggle graphics mode(Now in
        // EGA)".
        EXPECT_NE(started.output.find("[T] Toggle graphics mode" + std::string(c.mode)),
                  std::string::npos)
            << shown;
        EXPECT_EQ(started.output.find("Usage:"), std::string::npos) << shown;
    }
}

} // namespace
} // namespace tuneloft
