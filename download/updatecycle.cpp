// The run control and the automatic update cycle of the main window.
#include "ui/main/mainwnd.h"

void mainWnd::cb_AutoUpdate_Action() {}
void mainWnd::pop_cycleTime_Change() {}
void mainWnd::timer_updateCycle_Action() {}
void mainWnd::bt_Run_Action() {}
