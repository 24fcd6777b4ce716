// The window's side of the update runs (run/updaterun.h): the download
// window of each run, opened with the request over the window's parts
// (windowdisplay.h) and heard by the update cycle, and the words of how a
// run ended for the line under the station list: the run's own lines
// (resultwords.h), that X-Plane could not be told, and what METAR.rwx in the
// METAR folder holds now.
#pragma once

#include "run/updaterun.h"
#include "ui/main/windowdisplay.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

class QByteArray;
class dlWnd;

class WindowRun : public QObject {
    Q_OBJECT
  public:
    // parts: what the runs go through; its cycle hears how the downloads of
    // its runs end, its report switches say whether a download fetches the
    // current hour's file alone, its output folders give the METAR folder of
    // what METAR.rwx holds, its link is where X-Plane is told and watched.
    // registered: the place of the download window that is open
    // (globals.dlWin), emptied when the window gives it up.
    WindowRun(const WindowParts& parts, std::shared_ptr<dlWnd>& registered,
              QObject* parent = nullptr);

    // The download the cycle wants for run `run` at `at`: its window, titled
    // `title` unless that is empty.
    void startDownload(quint64 run, const QDateTime& at, const QString& title);
    // "Load local RWX": the text of the file `name`, run at once in a
    // download window of no run, which stays with a failure and closes
    // otherwise.
    void processFile(const QByteArray& text, const QString& name);

  signals:
    // What the line under the list is to say of a run that failed (its
    // download or its processing); it ends a watch of X-Plane 12 under way.
    void said(const QString& text);
    // The lines of a processed run; the watch of X-Plane 12 under way, if
    // any, is the run's own.
    void reported(const QString& text);

  private:
    std::shared_ptr<dlWnd> open(quint64 run);
    void ended(const nimb::RunReport& report);

    WindowParts parts_;
    std::shared_ptr<dlWnd>& registered_;
};
