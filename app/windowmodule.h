// The window lives in a module of its own, libnimbulator-window.so, which the
// executable loads only to open it. A run of the console mode therefore loads
// Qt Core and the C++ library alone, not Qt Gui, Qt Widgets and the forty
// libraries behind them (X11, OpenGL, fontconfig, FreeType, HarfBuzz, ...).
#pragma once

namespace window {

// The module's entry point, with C linkage: int nimbulator_run_window(int, char**).
inline constexpr const char* kEntryPoint = "nimbulator_run_window";
inline constexpr const char* kModuleName = "libnimbulator-window.so";

// Loads the module (from the executable's folder, else from the folder it is
// installed in relative to the executable) and runs the window; returns the
// exit status. When the module cannot be loaded, says why on standard error
// and returns 1.
int run(int argc, char** argv);

} // namespace window
