// --once and --every: the runs, X-Plane told to reload and waited for, and
// SIGINT or SIGTERM that end them.
#pragma once

#include "console/options.h"

namespace cli {

// Runs options.mode (Mode::Once or Mode::Every); argv0 names the program for
// Qt. Returns the exit status: 0 done, 1 a run failed.
int runCommand(const Options& options, char* argv0);

} // namespace cli
