#include "state/globals.h"

#include "prefs/cprefs.h"

namespace globals {

void reset() {
    aboutWin.reset();
    goodbyeWin.reset();
    dlWin.reset();
    currPrefs.reset();
    mainWin.reset();
    rawPath.reset();
    rwxPath.reset();
    currRawStationCount = 0;
    updateFrequency = 0;
}

} // namespace globals
