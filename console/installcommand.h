// --install-xplane-plugin[=FOLDER]: the plugin folder copied into FOLDER, or
// into the one X-Plane 12 installation that X-Plane's lists name.
#pragma once

#include <optional>
#include <string>

namespace cli {

// target: FOLDER as given, none for the X-Plane 12 installation. Returns 0
// when the plugin was installed, 1 when not (the reason on standard error).
int installCommand(const std::optional<std::string>& target);

} // namespace cli
