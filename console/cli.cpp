#include "console/cli.h"

#include "console/decodecommand.h"
#include "console/findxplane.h"
#include "console/installcommand.h"
#include "console/messages.h"
#include "console/options.h"
#include "console/runcommand.h"
#include "settings/settings.h"

#include <cstdio>
#include <string>

namespace cli {

bool wantsConsole(int argc, char** argv) {
    // This program's own options alone; any other argument is the window's.
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && isOwnOption(argv[i]))
            return true;
    }
    return false;
}

int run(int argc, char** argv) {
    Options options;
    if (auto error = parse(argc, argv, options))
        return usageError(*error);
    switch (options.mode) {
    case Mode::Help:
        printHelp();
        return 0;
    case Mode::Version:
        printLine(stdout, std::string("Nimbulator ") + settings::versionText);
        return 0;
    case Mode::FindXPlane:
        return findXPlaneCommand();
    case Mode::Decode:
        return decodeCommand(options.decodeFile);
    case Mode::InstallPlugin:
        return installCommand(options.pluginTarget);
    case Mode::Once:
    case Mode::Every:
    case Mode::None:
        break;
    }
    return runCommand(options, argv[0]);
}

} // namespace cli
