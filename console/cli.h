// The command line: updates METAR.rwx without a window.
#pragma once

namespace cli {

// True when the arguments ask for the console mode (--once, --every, --help,
// --version, or any other option).
bool wantsConsole(int argc, char** argv);
// Runs the console mode; returns the exit status.
int run(int argc, char** argv);

} // namespace cli
