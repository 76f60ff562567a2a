/*
 * Answers a lone help or version request on standard output before the session starts, and gives
 * back nothing for other argument lists so that the caller goes on to run the program. The name in
 * the printed texts comes from the path the program was started with. An answered request yields
 * an exit status that tells whether the output could be written.
 */
#include "platform/command_line.hpp"

#include "platform/installation.hpp"

#include <cstdio>
#include <string>
#include <string_view>

namespace tuneloft {

namespace {

// Cuts after the last slash: in "/usr/bin/tuneloft87" it is at index 8, so 9 characters go and
// "tuneloft87" remains. A null path, or one that ends in a slash, gives "tuneloft".
std::string program_name(const char* path) {
    std::string_view name = path != nullptr ? path : "tuneloft";
    std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    return std::string(name.empty() ? "tuneloft" : name);
}

void print_usage(const std::string& name) {
    std::string sample = installed_sample_file();
    std::printf("Usage: %s [ega]\n"
                "Designs closed and ported loudspeaker enclosures from a file of drivers.\n"
                "\n"
                "  ega, EGA     start with the plots in EGA mode (640x350) instead of VGA\n"
                "  -h, --help   show this help and exit\n"
                "  --version    show the version and exit\n"
                "\n"
                "Settings, in the environment:\n"
                "  TUNELOFT_DISPLAY       terminal, window or script: where the program shows\n"
                "                         itself (a window where there is no terminal)\n"
                "  TUNELOFT_GRAPHICS      auto, kitty, sixel or symbols: how a terminal shows\n"
                "                         the plots\n"
                "  TUNELOFT_SNAPSHOT_DIR  a directory that keeps every plot as a PNG file\n"
                "  TUNELOFT_DESIGN_DIR    a directory that keeps the workbench's designs from\n"
                "                         one visit to the next, as 1.json to 4.json\n"
                "\n"
                "The drivers are read from speaker.dat in the current directory, or from the\n"
                "file named at a prompt.\n",
                name.c_str());
    if (!sample.empty())
        std::printf("The sample driver file is %s.\n", sample.c_str());
    std::printf("The keys, the settings and the data file: man %s\n", name.c_str());
}

} // namespace

std::optional<int> answer_command_line(int argc, char** argv) {
    // Past this test argv[1] exists; "--help" next to a second argument is not answered here.
    if (argc != 2)
        return std::nullopt;
    std::string_view argument = argv[1];
    std::string name = program_name(argv[0]);
    if (argument == "--help" || argument == "-h") {
        print_usage(name);
    } else if (argument == "--version") {
        std::printf("%s %s\n", name.c_str(), program_version());
    } else {
        return std::nullopt;
    }
    // Standard output may be buffered, so a write error such as a full disk can first show at the
    // flush; the status is then 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace tuneloft
