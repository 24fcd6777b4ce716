// The output options: the two switches and the folders of the output files.
#include "ui/main/mainwnd.h"

void mainWnd::cb_SaveRaw_Action() {}
void mainWnd::ed_rawPath_Open() {}
void mainWnd::bt_RAWpath_Action() {}
void mainWnd::cb_SaveMetar_Action() {}
void mainWnd::ed_rwxPath_Open() {}
void mainWnd::bt_METARpath_Action() {}
