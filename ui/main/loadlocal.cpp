// "Load local RWX": a cycle file from disk through the same processing.
#include "ui/main/mainwnd.h"

void mainWnd::bt_Local_Action() {}
