// Small text helpers the commands share for what users type and files hold.
#pragma once

#include <string>
#include <string_view>

namespace tuneloft {

// `text` with its ASCII letters in lower case, for words matched in either case.
std::string lower_case(std::string_view text);
// `text` without the blanks (spaces, tabs, line ends) at either end.
std::string_view trimmed(std::string_view text);

} // namespace tuneloft
