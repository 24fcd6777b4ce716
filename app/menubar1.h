// The application's one menu bar: File (Quit), Edit (the standard edit
// commands) and the About item, and X-Plane (telling X-Plane to read
// METAR.rwx again after each update, its address, and the plugin through
// which X-Plane 12 reads METAR.rwx).
#pragma once

#include <QMenuBar>

class QAction;
class QMenu;

class MenuBar1 : public QMenuBar {
    Q_OBJECT
  public:
    // The one menu bar, built on the first call. The main window takes it
    // over as its own; once that window is gone, the next call builds anew.
    static MenuBar1* instance();

    QMenu* FileMenu = nullptr;
    QAction* FileQuit = nullptr;
    QMenu* EditMenu = nullptr;
    QAction* EditUndo = nullptr;
    QAction* EditCut = nullptr;
    QAction* EditCopy = nullptr;
    QAction* EditPaste = nullptr;
    QAction* EditClear = nullptr;
    QAction* AppleAboutNimbulator = nullptr;
    QMenu* XPlaneMenu = nullptr;
    QAction* XPlaneReload = nullptr;        // checkable
    QAction* XPlaneAddress = nullptr;       // opens the address dialog
    QAction* XPlaneInstallPlugin = nullptr; // installs the plugin for X-Plane 12

  private:
    MenuBar1();
};
