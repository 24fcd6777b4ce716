#include "console/findxplane.h"

#include "console/messages.h"
#include "xplane/xplane.h"

#include <cstdio>

namespace cli {

int findXPlaneCommand() {
    const nimb::xplane::InstallationSearch search =
        nimb::xplane::findInstallations(nimb::xplane::defaultListFolder());
    for (const nimb::xplane::Installation& i : search.installations)
        std::printf("%d\t%s\n", i.version, i.folder.c_str());
    std::fflush(stdout);
    if (search.installations.empty())
        printLine(stderr, text::noXPlaneFound(search.searched()));
    return 0;
}

} // namespace cli
