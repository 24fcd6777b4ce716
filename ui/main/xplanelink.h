// The main window's link to X-Plane: the "X-Plane" menu (reload after each
// update, the address, installing and removing the plugin), where the runs
// tell X-Plane to read METAR.rwx again, the X-Plane 12 note, what METAR.rwx
// in the METAR folder holds and whether the plugin is installed elsewhere,
// and the watch of X-Plane 12's Log.txt for what the plugin applied, which
// the runs begin (run/updaterun.h).
#pragma once

#include "run/xplanewatch.h"
#include "xplane/metarstate.h"
#include "xplane/xplane.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QTimer;
class QWidget;

class XPlaneLink : public QObject {
    Q_OBJECT
  public:
    // reload: the menu's checkable "Reload Weather in X-Plane after Each
    // Update" (or nullptr); watchTimer: the timer of the looks at Log.txt;
    // dialogParent: the window of the dialogs.
    XPlaneLink(QAction* reload, QTimer* watchTimer, QWidget* dialogParent,
               QObject* parent = nullptr);
    ~XPlaneLink() override;

    // The stored switch into the menu.
    void restore();
    // The menu's switch changed: it is stored.
    void reloadToggled();
    // The address dialog; a bad address is said and changes nothing.
    void askAddress();
    // The plugin through which X-Plane 12 reads METAR.rwx, copied into the
    // X-Plane 12 folder the pilot chooses.
    void installPlugin();
    // The plugin taken out of the X-Plane folder the pilot chooses (the
    // dialog opens in the X-Plane 12 installation that has it): what was
    // removed, or why nothing was.
    void removePlugin();

    // Where a run that wrote METAR.rwx tells X-Plane to read it again: the
    // stored address while the menu's switch is on; none while it is off.
    std::optional<nimb::xplane::UdpAddress> reloadTarget() const;
    // What is said of an X-Plane 12 folder (or one inside it): whether the
    // plugin reads METAR.rwx there; empty for any other folder.
    static QString folderNote(const std::string& folder);
    // Where the folder dialog of "Save METAR file" opens: the METAR folder
    // when it is not the application's folder `appFolder`, else the X-Plane
    // installation that X-Plane's lists name first.
    static QString metarDialogStart(const std::optional<std::string>& metarFolder,
                                    const std::string& appFolder);

    // What METAR.rwx in the METAR folder holds (`state`) and when it was
    // written, at the window's now ("METAR.rwx in X-Plane 12: 4873
    // stations, written 16:55 UTC, 12 min ago"), and, when the X-Plane 12
    // that has the plugin is not where METAR.rwx goes, the warning;
    // installations: X-Plane's lists as a run read them.
    static QStringList metarState(const std::string& folder,
                                  const nimb::xplane::MetarFileState& state,
                                  const std::vector<nimb::xplane::Installation>& installations);
    // The same with the file and X-Plane's lists read now (at the window's
    // start).
    static QStringList metarState(const std::optional<std::string>& folder);

    // The watch of X-Plane 12's Log.txt after an update, which the runs
    // begin before X-Plane is told to reload (none for a folder no plugin
    // reads). It looks every `every` for the plugin's line about this very
    // file, for at most `limit` (60 s and 500 ms unless set), a newer one
    // replacing it.
    nimb::XPlaneWatch* watch() { return &watch_; }
    void stopWatch();
    void setWatchTiming(std::chrono::milliseconds limit, std::chrono::milliseconds every);

  signals:
    // The watch ended: "X-Plane 12 applied N airports at hh:mm UTC", or
    // that X-Plane 12 has not applied it.
    void watchEnded(const QString& said);
    // What the window is to say (a bad address, the plugin's install).
    void said(const QString& text);
    // A setting could not be saved in `file`.
    void notSaved(const QString& file, const QString& reason);

  private:
    QAction* reload_;
    QWidget* dialogParent_;
    bool reloadOn_ = false; // as stored
    nimb::XPlaneWatch watch_;
};
