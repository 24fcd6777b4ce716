// The station list's "-" (BevelButton4): the selected station row leaves
// the list and, with "Save METAR file" checked, METAR.rwx is written anew
// from the list, as its help text promises, with the count text following
// the file it describes; X-Plane is then told and watched as after a run
// (run/updaterun.h, tellXPlane). What happened goes to the line under the
// list ("16:38 UTC: EDDF removed; METAR.rwx now holds 4999 stations (...)").
#pragma once

#include "ui/main/windowdisplay.h"

#include <QObject>
#include <QString>

class QListView;
class StationListModel;

class StationRemoval : public QObject {
    Q_OBJECT
  public:
    struct Controls {
        QListView* list = nullptr;         // LB_rwxStation, whose selection goes
        StationListModel* model = nullptr; // its rows
    };
    // parts: the output folders (the switch and the folder of METAR.rwx),
    // the count text, the candidate count of the last run, and where
    // X-Plane is told and watched.
    StationRemoval(const Controls& controls, const WindowParts& parts, QObject* parent = nullptr);

    // "-": the rows shown selected leave the station list (the station rows
    // themselves keep the text's order); nothing selected, nothing happens.
    void removeSelected();

  signals:
    // What the line under the list is to say: nothing written (saving off,
    // or the file could not be written); it ends a watch of X-Plane 12.
    void said(const QString& text);
    // METAR.rwx rewritten and X-Plane told: the watch under way, if any, is
    // this rewrite's.
    void reported(const QString& text);

  private:
    Controls c_;
    WindowParts parts_;
};
