/*
 * Takes the selected stations out of the model and, when saving METAR is on, writes the file anew
 * from the rows that remain. Shown rows are first translated to station rows, because the two
 * orders differ. The outcome leaves as one text through one of two signals: said if no file was
 * written or there is no link, reported once X-Plane has been told.
 */
#include "ui/main/stationremoval.h"

#include "base/stdfileport.h"
#include "processing/processdata.h"
#include "processing/reportline.h"
#include "run/updaterun.h"
#include "state/appfolder.h"
#include "ui/main/outputpaths.h"
#include "ui/main/resultwords.h"
#include "ui/main/stationlistmodel.h"
#include "ui/main/xplanelink.h"
#include "xplane/xplane.h"

#include <QItemSelectionModel>
#include <QListView>

#include <algorithm>
#include <vector>

StationRemoval::StationRemoval(const Controls& controls, const WindowParts& parts, QObject* parent)
    : QObject(parent), c_(controls), parts_(parts) {}

void StationRemoval::removeSelected() {
    QItemSelectionModel* selection = c_.list->selectionModel();
    if (!selection || !c_.model)
        return;
    // The shown rows are the list's order; the station rows, the file's.
    std::vector<std::size_t> rows;
    // A shown row that has no station row yields no value and is skipped.
    for (const QModelIndex& index : selection->selectedIndexes())
        if (const std::optional<std::size_t> row = c_.model->rowIndexOf(index.row()))
            rows.push_back(*row);
    if (rows.empty())
        return;
    // Highest first, so a removal never shifts a row still to come: of 2 and 5, row 5 goes first
    // and 2 still names the same station.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    // unique drops only neighbouring equals, so it relies on the sort; a row left in twice would
    // cost a second station.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    selection->clear();
    // The stations removed, in the file's order, for the line under it.
    QStringList codes;
    for (std::size_t row : rows) {
        if (row >= c_.model->count())
            continue;
        const std::string_view line = c_.model->row(row);
        const std::optional<nimb::ReportLine> report = nimb::readReportLine(line);
        // Copied before removeAt, since line is only a view. Prepending undoes the descending
        // order, and an unreadable line is named by its first 12 characters at most.
        codes.prepend(
            report ? QString::fromLatin1(report->station.data(), qsizetype(report->station.size()))
                   : QString::fromLatin1(line.data(),
                                         qsizetype(std::min<std::size_t>(line.size(), 12))));
        c_.model->removeAt(row);
    }

    const std::size_t left = c_.model->count();
    if (!parts_.folders || !parts_.folders->saves(OutputFolders::Output::Metar)) {
        // The count text describes METAR.rwx, which is not rewritten.
        const QString text = resultwords::stationRemoved(codes, nullptr, left);
        if (!text.isEmpty())
            emit said(text);
        return;
    }
    const int candidates = parts_.candidates ? *parts_.candidates : 0;
    const WindowStations stations(c_.model);
    WindowStatus status(parts_, nullptr, nullptr);
    nimb::StdFilePort files(applicationFolder().toStdString());
    const nimb::OutputResult written =
        nimb::writeMetarFile(parts_.folders->metarFolder(), stations, status, files, candidates);
    QString text = resultwords::stationRemoved(codes, &written, left);
    if (text.isEmpty())
        return;
    // After a failed write the stations stay removed from the list; only the text tells of the
    // error.
    if (written.error != 0 || !parts_.link) {
        emit said(text);
        return;
    }
    // X-Plane is told as after a run, with X-Plane's lists read once for it.
    const nimb::XPlaneTold told = nimb::tellXPlane(
        written.path,
        nimb::xplane::findInstallations(nimb::xplane::defaultListFolder()).installations,
        parts_.link->reloadTarget(), parts_.link->watch());
    // A failed send only adds a second line, as the file is already written.
    if (told.to && !told.sent.ok())
        text +=
            QLatin1Char('\n') + resultwords::reloadNotSent(QString::fromStdString(told.sent.error));
    if (!told.watching)
        parts_.link->stopWatch();
    emit reported(text);
}
