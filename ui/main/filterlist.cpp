// The ICAO filter list and the "-" of the station list.
#include "prefs/cprefs.h"
#include "processing/processdata.h"
#include "processing/stdfileport.h"
#include "state/appfolder.h"
#include "state/globals.h"
#include "ui/main/mainwnd.h"
#include "ui/main/moresettings.h"
#include "ui/main/stationlistmodel.h"
#include "ui/main/windowdisplay.h"
#include "ui/widgets/bevelbutton.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QListWidget>

#include <algorithm>
#include <vector>

// The list as stored, or the four example codes of a first start; from then
// on every change of the rows (a code typed or edited, "+" and "-") is
// stored at once. Returns what tx_lastResult is to say about a list that
// was read only in part.
QString mainWnd::restoreFilterList() {
    QString note;
    if (const std::optional<moresettings::FilterList> stored = moresettings::filterCodes()) {
        note = moresettings::filterListNote(*stored);
        // Each row is made whole before it joins the list, and the view
        // lays them out once, when it is next shown: filling stays linear.
        LB_ICAOFilter->setUpdatesEnabled(false);
        LB_ICAOFilter->clear();
        for (const QString& code : stored->codes) {
            auto* item = new QListWidgetItem(code);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            LB_ICAOFilter->addItem(item);
        }
        LB_ICAOFilter->setUpdatesEnabled(true);
    }
    QAbstractItemModel* rows = LB_ICAOFilter->model();
    connect(rows, &QAbstractItemModel::rowsInserted, this, &mainWnd::storeFilterList);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &mainWnd::storeFilterList);
    connect(rows, &QAbstractItemModel::rowsMoved, this, &mainWnd::storeFilterList);
    connect(rows, &QAbstractItemModel::dataChanged, this, &mainWnd::storeFilterList);
    connect(rows, &QAbstractItemModel::modelReset, this, &mainWnd::storeFilterList);
    return note;
}

void mainWnd::storeFilterList() {
    if (restoringSettings_)
        return;
    QStringList rows;
    for (int i = 0; i < LB_ICAOFilter->count(); ++i)
        rows << LB_ICAOFilter->item(i)->text();
    if (const std::optional<QString> why = moresettings::storeFilterCodes(rows))
        settingsNotSaved(moresettings::file().fileName(), *why);
}

// Switches filtering on and off. The rows stay as they are either way; while
// filtering is off they stay visible but cannot be used. Switching on leaves
// "-" to its selection rule, so it stays disabled until a row is selected.
void mainWnd::cb_applyFilter_Action() {
    const bool on = cb_applyFilter->isChecked();
    if (on) {
        LB_ICAOFilter->setVisible(true);
        LB_ICAOFilter->setEnabled(true);
        LB_ICAOFilter->setFocus(Qt::OtherFocusReason);
        BevelButton1->setVisible(true);
        BevelButton1->setEnabled(true);
        BevelButton2->setVisible(true);
    } else {
        LB_ICAOFilter->setVisible(true);
        LB_ICAOFilter->setEnabled(false);
        BevelButton1->setEnabled(false);
        BevelButton2->setEnabled(false);
    }
    if (globals::currPrefs)
        globals::currPrefs->applyICAOFilter = on;
    savePrefs();
}

// "+": a new empty row at the end, opened at once for typing the code. The
// list's own editor ends the edit: Return, Tab or moving the focus elsewhere
// keeps the typed text, Escape leaves the row empty.
void mainWnd::BevelButton1_Action() {
    auto* item = new QListWidgetItem(QString());
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
    LB_ICAOFilter->addItem(item);
    LB_ICAOFilter->setCurrentItem(item);
    LB_ICAOFilter->scrollToItem(item);
    LB_ICAOFilter->editItem(item);
}

// "-": the selected row goes; the others keep their order. Afterwards no row
// is selected, so "-" is disabled again and a second click cannot take the
// next row by surprise.
void mainWnd::BevelButton2_Action() {
    const QList<QListWidgetItem*> selected = LB_ICAOFilter->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = LB_ICAOFilter->row(selected.first());
    LB_ICAOFilter->clearSelection();
    LB_ICAOFilter->setCurrentItem(nullptr);
    delete LB_ICAOFilter->takeItem(row);
}

// "-" under the station list: the selected station row leaves the list, and
// with "Save METAR file" checked METAR.rwx is written anew from the list, as
// its help text promises. The count text follows the file it describes.
void mainWnd::BevelButton4_Action() {
    QItemSelectionModel* selection = LB_rwxStation->selectionModel();
    if (!selection || !stationModel)
        return;
    std::vector<int> rows;
    for (const QModelIndex& index : selection->selectedIndexes())
        rows.push_back(index.row());
    if (rows.empty())
        return;
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    selection->clear();
    for (int row : rows) {
        if (row >= 0 && static_cast<std::size_t>(row) < stationModel->count())
            stationModel->removeAt(static_cast<std::size_t>(row));
    }

    const std::size_t left = stationModel->count();
    const int candidates = globals::currRawStationCount;
    if (!cb_SaveMetar->isChecked()) {
        // The count text describes METAR.rwx, which is not rewritten.
        stationRemoved(nullptr, left);
        return;
    }
    WindowStations stations(this);
    WindowStatus status(this, nullptr, nullptr);
    nimb::StdFilePort files(applicationFolder().toStdString());
    const nimb::OutputResult written =
        nimb::writeMetarFile(globals::rwxPath, stations, status, files, candidates);
    stationRemoved(&written, left);
}
