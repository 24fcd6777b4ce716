// The window lives in a module of its own, libnimbulator-window.so, which the
// executable loads only to open it. A run of the console mode therefore loads
// Qt Core and the C++ library alone, not Qt Gui, Qt Widgets and the forty
// libraries behind them (X11, OpenGL, fontconfig, FreeType, HarfBuzz, ...).
#pragma once

namespace window {

// The module's entry point, with C linkage: int nimbulator_run_window(int, char**).
inline constexpr const char* kEntryPoint = "nimbulator_run_window";
// The build the module belongs to, with C linkage: const char
// nimbulator_window_build[], the same text as the executable's kBuild. A
// module of another build (an older installation, a copy from another build
// folder) is not run: its entry point may expect another program.
inline constexpr const char* kBuildSymbol = "nimbulator_window_build";
inline constexpr const char* kModuleName = "libnimbulator-window.so";

#ifdef NIMB_BUILD_IDENTITY
// "1.0-3f9c0a51e2b7": the version and a token of the build folder, made when
// the build is first configured.
inline constexpr const char* kBuild = NIMB_BUILD_IDENTITY;
#endif

// Loads the module (from the executable's folder, else from the folder it is
// installed in relative to the executable) and runs the window; returns the
// exit status. When the module cannot be loaded, or belongs to another
// build, says why on standard error and returns 1.
int run(int argc, char** argv);

} // namespace window
