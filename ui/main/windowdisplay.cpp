#include "ui/main/windowdisplay.h"

#include "state/globals.h"
#include "ui/main/mainwnd.h"
#include "ui/main/stationlistmodel.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>

WindowDisplay::WindowDisplay(mainWnd* main, QLabel* status, QWidget* redraw, const QByteArray& text)
    : status_(status), redraw_(redraw), main_(main), text_(text) {
    if (!main_)
        return;
    // The switches and the filter rows are read once, when the run starts.
    saveRaw_ = main_->cb_SaveRaw->isChecked();
    applyFilter_ = main_->cb_applyFilter->isChecked();
    saveMetar_ = main_->cb_SaveMetar->isChecked();
    everyReport_ = main_->everyReportChecked();
    maxAgeHours_ = main_->maxReportAgeHours();
    const int n = main_->LB_ICAOFilter->count();
    filter_.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        filter_.push_back(main_->LB_ICAOFilter->item(i)->text().toStdString());
}

std::string WindowDisplay::filterRow(std::size_t index) const {
    return index < filter_.size() ? filter_[index] : std::string();
}

void WindowDisplay::clearStations() {
    if (main_)
        main_->stationModel->clear(text_);
}

void WindowDisplay::appendStation(std::string_view row) {
    if (main_)
        main_->stationModel->append(row);
}

void WindowDisplay::stationsComplete() {
    if (main_)
        main_->stationModel->complete();
}

std::size_t WindowDisplay::stationCount() const {
    return main_ ? main_->stationModel->count() : 0;
}

std::string_view WindowDisplay::stationRow(std::size_t index) const {
    return main_ ? main_->stationModel->row(index) : std::string_view();
}

void WindowDisplay::setCountText(const std::string& text) {
    if (main_)
        main_->tx_finalRWXcount->setText(QString::fromStdString(text));
}

void WindowDisplay::showStatus(const std::string& text, bool redrawNow) {
    if (!status_)
        return;
    status_->setText(QString::fromStdString(text));
    if (redrawNow && redraw_)
        redraw_->repaint();
}

// The caption says whether a run goes on, which the main window knows.
void WindowDisplay::setRunCaption(const std::string&) {
    if (main_)
        main_->refreshRunCaption();
}

std::optional<std::string> WindowDisplay::rawFolder() const {
    return globals::rawPath;
}
std::optional<std::string> WindowDisplay::metarFolder() const {
    return globals::rwxPath;
}
void WindowDisplay::setCandidateCount(int count) {
    globals::currRawStationCount = count;
}
