#include "launcher/windowmodule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#ifndef NIMB_WINDOW_MODULE_RELATIVE
#error                                                                                             \
    "NIMB_WINDOW_MODULE_RELATIVE must name the module's installed folder, relative to the executable's"
#endif

namespace window {

namespace {

// The folder of the running executable, from /proc; else the one argv[0]
// names; else the current folder.
std::string executableFolder(const char* argv0) {
    std::string path;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0)
        path.assign(buffer, std::size_t(n));
    else if (argv0)
        path = argv0;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// Whether the window has somewhere to go: a display of X11 or Wayland, or a
// platform chosen by hand (QT_QPA_PLATFORM, -platform), which Qt then checks
// itself. Without one Qt would abort the program.
bool hasDisplay(int argc, char** argv) {
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i)
        if (argv[i] &&
            (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0))
            return true;
    return false;
}

} // namespace

int run(int argc, char** argv) {
    if (!hasDisplay(argc, argv)) {
        std::fputs("nimbulator: cannot open the window: no display (DISPLAY/WAYLAND_DISPLAY "
                   "unset); use --once "
                   "or --every for the console mode\n",
                   stderr);
        return 1;
    }
    const std::string folder = executableFolder(argc > 0 ? argv[0] : nullptr);
    // Next to the executable (the build tree, or a folder the program was
    // copied into with its module), then where an installation puts it.
    const std::vector<std::string> candidates = {
        folder + "/" + kModuleName,
        folder + "/" + NIMB_WINDOW_MODULE_RELATIVE + "/" + kModuleName,
    };
    std::string reason;
    for (const std::string& path : candidates) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            continue;
        // Never closed: the window's libraries stay until the process ends.
        void* module = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!module) {
            const char* e = ::dlerror();
            reason = e ? e : path + ": cannot be loaded";
            break;
        }
        const auto* build = static_cast<const char*>(::dlsym(module, kBuildSymbol));
        if (!build || std::strcmp(build, kBuild) != 0) {
            reason = std::string(kModuleName) + " belongs to another build (" +
                     (build ? "module " + std::string(build)
                            : std::string("the module names no build")) +
                     ", program " + kBuild + ")";
            break;
        }
        using EntryPoint = int (*)(int, char**);
        void* symbol = ::dlsym(module, kEntryPoint);
        if (!symbol) {
            const char* e = ::dlerror();
            reason = e ? e : path + ": no entry point";
            break;
        }
        return reinterpret_cast<EntryPoint>(symbol)(argc, argv);
    }
    if (reason.empty())
        reason = std::string(kModuleName) + " is neither in " + folder + " nor in " + folder + "/" +
                 NIMB_WINDOW_MODULE_RELATIVE;
    std::fprintf(stderr, "nimbulator: cannot open the window: %s\n", reason.c_str());
    return 1;
}

} // namespace window
