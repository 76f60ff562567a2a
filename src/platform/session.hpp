// One run of the program on the backend its settings choose. Every way out
// (the program's return, end of input, a signal, an error) passes through
// the backend's restore, so the terminal is always left as it was found.
#pragma once

namespace tuneloft {

using program_entry = int (*)(int argc, char** argv);

int run_session(int argc, char** argv, program_entry program);

// The script backend on standard input: keys as DOS code bytes, every screen
// shown before a key read printed to standard output.
int run_script_session(int argc, char** argv, program_entry program);

} // namespace tuneloft
