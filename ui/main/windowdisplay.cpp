#include "ui/main/windowdisplay.h"

#include "state/globals.h"
#include "ui/main/mainwnd.h"
#include "ui/main/stationlistmodel.h"
#include "xplane/plugininstall.h"
#include "xplane/pluginsettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>

#include <memory>
#include <unistd.h>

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

std::function<nimb::OutputResult()> pluginSettingsStep(const mainWnd* main) {
    if (!main || !globals::rwxPath)
        return {};
    return [folder = *globals::rwxPath, historical = main->historicalChecked()] {
        nimb::OutputResult written;
        const auto search = nimb::xplane::findInstallations(nimb::xplane::defaultListFolder());
        const nimb::xplane::XPlane12Note note =
            nimb::xplane::xplane12Note(folder, search.installations, std::string_view());
        if (!note.fine)
            return written;
        written.attempted = true;
        written.path = nimb::xplane::pluginSettingsPath(note.root);
        written.hadOld = ::access(written.path.c_str(), F_OK) == 0;
        written.error = nimb::xplane::writePluginSettings(note.root, {historical});
        return written;
    };
}

dlWnd::RunDisplay windowDisplay(mainWnd* main, QLabel* status, QWidget* redraw,
                                const QByteArray& text) {
    // The switches, the filter rows and the folders are read once, when the
    // run starts.
    return dlWnd::RunDisplay{windowRunSettings(main), std::make_unique<WindowStations>(main, text),
                             std::make_unique<WindowStatus>(main, status, redraw),
                             pluginSettingsStep(main)};
}
