#include "ui/main/windowdisplay.h"

#include "state/appfolder.h"
#include "state/globals.h"
#include "ui/main/mainwnd.h"
#include "ui/main/stationlistmodel.h"
#include "ui/main/xplanelink.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>

#include <memory>

nimb::RunSettings windowRunSettings(const mainWnd* main) {
    nimb::RunSettings settings;
    if (!main)
        return settings;
    settings.saveRaw = main->cb_SaveRaw->isChecked();
    settings.applyFilter = main->cb_applyFilter->isChecked();
    settings.saveMetar = main->cb_SaveMetar->isChecked();
    settings.keepEveryReport = main->everyReportChecked();
    settings.maxAgeHours = main->maxReportAgeHours();
    const int n = main->LB_ICAOFilter->count();
    settings.filter.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        settings.filter.push_back(main->LB_ICAOFilter->item(i)->text().toStdString());
    settings.rawFolder = globals::rawPath;
    settings.metarFolder = globals::rwxPath;
    return settings;
}

WindowStations::WindowStations(mainWnd* main, const QByteArray& text) : main_(main), text_(text) {}

void WindowStations::clear() {
    if (main_)
        main_->stationModel->clear(text_);
}

void WindowStations::append(std::string_view row) {
    if (main_)
        main_->stationModel->append(row);
}

void WindowStations::appendRows(std::span<const std::string_view> rows) {
    if (main_)
        main_->stationModel->append(rows);
}

void WindowStations::missing(std::string_view code, std::string_view why) {
    if (main_)
        main_->stationModel->appendMissing(code, why);
}

void WindowStations::complete() {
    if (main_)
        main_->stationModel->complete();
}

std::size_t WindowStations::count() const {
    return main_ ? main_->stationModel->count() : 0;
}

std::string_view WindowStations::row(std::size_t index) const {
    return main_ ? main_->stationModel->row(index) : std::string_view();
}

std::size_t WindowStations::rows(std::size_t first, std::span<std::string_view> into) const {
    return main_ ? main_->stationModel->rows(first, into) : 0;
}

WindowStatus::WindowStatus(mainWnd* main, QLabel* status, QWidget* redraw)
    : main_(main), status_(status), redraw_(redraw) {}

void WindowStatus::show(const std::string& text, bool redrawNow) {
    if (!status_)
        return;
    status_->setText(QString::fromStdString(text));
    if (redrawNow && redraw_)
        redraw_->repaint();
}

void WindowStatus::setCountText(const std::string& text) {
    if (main_)
        main_->tx_finalRWXcount->setText(QString::fromStdString(text));
}

// The caption says whether a run goes on, which the main window knows.
void WindowStatus::setRunCaption(const std::string&) {
    if (main_)
        main_->refreshRunCaption();
}

void WindowStatus::setCandidateCount(int count) {
    globals::currRawStationCount = count;
}

nimb::RunParts windowDisplay(mainWnd* main, QLabel* status, QWidget* redraw, const QByteArray& text,
                             const XPlaneLink* link) {
    nimb::RunParts parts;
    parts.settings = windowRunSettings(main);
    parts.stations = std::make_shared<WindowStations>(main, text);
    parts.status = std::make_shared<WindowStatus>(main, status, redraw);
    parts.historical = main && main->historicalChecked();
    if (link)
        parts.reload = link->reloadTarget();
    return parts;
}

nimb::RunRequest windowRequest(mainWnd* main, QLabel* status, QWidget* redraw, XPlaneLink* link) {
    nimb::RunRequest request;
    // A download window may outlive the main window at the end of the
    // program: its processing then shows nothing.
    request.parts = [main = QPointer<mainWnd>(main), status = QPointer<QLabel>(status),
                     redraw = QPointer<QWidget>(redraw),
                     link = QPointer<XPlaneLink>(link)](const QByteArray& text) {
        return windowDisplay(main.data(), status.data(), redraw.data(), text, link.data());
    };
    request.appFolder = applicationFolder().toStdString();
    request.howToInstall = "X-Plane > Install X-Plane 12 Plugin...";
    request.watch = link ? link->watch() : nullptr;
    return request;
}
