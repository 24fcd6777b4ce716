// The ICAO filter list and the "-" of the station list.
#include "ui/main/mainwnd.h"

void mainWnd::cb_applyFilter_Action() {}
void mainWnd::BevelButton1_Action() {}
void mainWnd::BevelButton2_Action() {}
void mainWnd::BevelButton4_Action() {}
