// The clocks of the console mode, which the tests may shorten or set.
#pragma once

#include "download/cycleupdate.h"

#include <string>

namespace cli {

// The length of a minute of --every: 60000 ms, unless the tests shorten it
// (NIMBULATOR_MINUTE_MS, 1 to 60000).
int minuteMs();

// The length of a second of --wait-xplane: 1000 ms, unless the tests
// shorten it (NIMBULATOR_SECOND_MS, 2 to 1000).
int secondMs();

// The clock of the updates: the system's UTC time, or for tests the
// instant NIMBULATOR_UTC_NOW names (ISO 8601, "2026-12-18T16:55:00Z") and
// the time since the program started on from it.
nimb::CycleUpdate::Clock updateClock();

// "2026-12-18 16:55:00 UTC", in front of every line of --every.
std::string utcStamp();

} // namespace cli
