// Keys for scripted runs, written readably: printable characters stand for
// themselves, named keys in angle brackets: <Enter> <Esc> <BS> <Tab> <Up>
// <Down> <Left> <Right> <Home> <End> <PgUp> <PgDn> <Ins> <Del> <F1>..<F10>,
// <lt> for "<", <NUL> for a zero byte, <xHH> for any byte. Line ends are
// ignored, so a script may be spread over lines.
#pragma once

#include <string>
#include <string_view>

namespace tuneloft::testing {

std::string keys(std::string_view notation);

} // namespace tuneloft::testing
