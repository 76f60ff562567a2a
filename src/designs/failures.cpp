/*
 * Builds a refusal tied to one input and flattens console text to a single line.
 */
#include "designs/failures.hpp"

namespace tuneloft {

refused_input refused_about(std::string input, const std::string& why,
                            std::vector<std::string> more) {
    refused_input r(why, std::move(more));
    r.input = std::move(input);
    return r;
}

std::string plain_text(const char* console_text) {
    std::string out;
    bool space_due = false;
    for (const char* p = console_text; *p != '\0'; ++p) {
        if (*p == '\n' || *p == '\r') {
            // Set only after some text and spent by the next character, so "\r\nA\r\nB\n" gives "A
            // B".
            space_due = !out.empty();
            continue;
        }
        if (space_due)
            out += ' ';
        space_due = false;
        out += *p;
    }
    return out;
}

} // namespace tuneloft
