#pragma once

// Starts the windowed program and runs its event loop; returns the exit status.
int runGui(int argc, char** argv);
