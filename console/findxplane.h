// --find-xplane: every X-Plane installation that X-Plane's lists name.
#pragma once

namespace cli {

// "VERSION<tab>FOLDER" a line on standard output; where it looked on
// standard error when it found none. Returns 0.
int findXPlaneCommand();

} // namespace cli
