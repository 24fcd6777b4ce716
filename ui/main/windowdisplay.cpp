#include "ui/main/windowdisplay.h"

#include "state/appfolder.h"
#include "ui/main/filterlist.h"
#include "ui/main/outputpaths.h"
#include "ui/main/reportsettings.h"
#include "ui/main/stationlistmodel.h"
#include "ui/main/updatecycle.h"
#include "ui/main/xplanelink.h"

#include <QLabel>

#include <memory>

nimb::RunSettings windowRunSettings(const WindowParts& parts) {
    nimb::RunSettings settings;
    if (!parts.filters || !parts.folders || !parts.reports)
        return settings;
    settings.saveRaw = parts.folders->saves(OutputFolders::Output::Raw);
    settings.applyFilter = parts.filters->applies();
    settings.saveMetar = parts.folders->saves(OutputFolders::Output::Metar);
    settings.keepEveryReport = parts.reports->everyLine();
    settings.maxAgeHours = parts.reports->maxAgeHours();
    const QStringList codes = parts.filters->codes();
    settings.filter.reserve(std::size_t(codes.size()));
    for (const QString& code : codes)
        settings.filter.push_back(code.toStdString());
    settings.rawFolder = parts.folders->rawFolder();
    settings.metarFolder = parts.folders->metarFolder();
    return settings;
}

WindowStations::WindowStations(QPointer<StationListModel> model, const QByteArray& text)
    : model_(std::move(model)), text_(text) {}

void WindowStations::clear() {
    if (model_)
        model_->clear(text_);
}

void WindowStations::append(std::string_view row) {
    if (model_)
        model_->append(row);
}

void WindowStations::appendRows(std::span<const std::string_view> rows) {
    if (model_)
        model_->append(rows);
}

void WindowStations::missing(std::string_view code, std::string_view why) {
    if (model_)
        model_->appendMissing(code, why);
}

void WindowStations::complete() {
    if (model_)
        model_->complete();
}

std::size_t WindowStations::count() const {
    return model_ ? model_->count() : 0;
}

std::string_view WindowStations::row(std::size_t index) const {
    return model_ ? model_->row(index) : std::string_view();
}

std::size_t WindowStations::rows(std::size_t first, std::span<std::string_view> into) const {
    return model_ ? model_->rows(first, into) : 0;
}

WindowStatus::WindowStatus(const WindowParts& parts, QLabel* status, QWidget* redraw)
    : parts_(parts), status_(status), redraw_(redraw) {}

void WindowStatus::show(const std::string& text, bool redrawNow) {
    if (!status_)
        return;
    status_->setText(QString::fromStdString(text));
    if (redrawNow && redraw_)
        redraw_->repaint();
}

void WindowStatus::setCountText(const std::string& text) {
    if (parts_.countText)
        parts_.countText->setText(QString::fromStdString(text));
}

// The caption says whether a run goes on, which the cycle knows.
void WindowStatus::setRunCaption(const std::string&) {
    if (parts_.cycle)
        parts_.cycle->refreshCaption();
}

void WindowStatus::setCandidateCount(int count) {
    if (parts_.candidates)
        *parts_.candidates = count;
}

nimb::RunParts windowDisplay(const WindowParts& parts, QLabel* status, QWidget* redraw,
                             const QByteArray& text) {
    nimb::RunParts run;
    run.settings = windowRunSettings(parts);
    run.stations = std::make_shared<WindowStations>(parts.model, text);
    run.status = std::make_shared<WindowStatus>(parts, status, redraw);
    run.historical = parts.reports && parts.reports->historical();
    if (parts.link)
        run.reload = parts.link->reloadTarget();
    return run;
}

nimb::RunRequest windowRequest(const WindowParts& parts, QLabel* status, QWidget* redraw) {
    nimb::RunRequest request;
    // A download window may outlive the main window at the end of the
    // program: its processing then shows nothing.
    request.parts = [parts, status = QPointer<QLabel>(status),
                     redraw = QPointer<QWidget>(redraw)](const QByteArray& text) {
        return windowDisplay(parts, status.data(), redraw.data(), text);
    };
    request.appFolder = applicationFolder().toStdString();
    request.howToInstall = "X-Plane > Install X-Plane 12 Plugin...";
    request.watch = parts.link ? parts.link->watch() : nullptr;
    return request;
}
