// The entry point of libnimbulator-window.so: the windowed program, and the
// build it belongs to. Only these two symbols are exported; the module's
// static libraries stay hidden inside it.
#include "launcher/windowmodule.h"
#include "app/startup.h"

extern "C" __attribute__((visibility("default"))) const char nimbulator_window_build[] =
    NIMB_BUILD_IDENTITY;

extern "C" __attribute__((visibility("default"))) int nimbulator_run_window(int argc, char** argv) {
    return runGui(argc, argv);
}
