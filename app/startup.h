#pragma once

#include <memory>

class mainWnd;

// The one main window with the application's menu bar: made on the first
// call (the menu bar first, then the window), as it is on later ones.
std::shared_ptr<mainWnd> openMainWindow();

// Starts the windowed program and runs its event loop; returns the exit status.
int runGui(int argc, char** argv);
