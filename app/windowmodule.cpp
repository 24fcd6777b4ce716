// The entry point of libnimbulator-window.so: the windowed program. Only this
// symbol is exported; the module's static libraries stay hidden inside it.
#include "app/startup.h"

extern "C" __attribute__((visibility("default"))) int nimbulator_run_window(int argc, char** argv) {
    return runGui(argc, argv);
}
