// The program's start: the EGA argument, the colours of the whole run, and
// the main menu until Esc.
#pragma once

namespace tuneloft {

int main(int argc, char** argv);

} // namespace tuneloft
