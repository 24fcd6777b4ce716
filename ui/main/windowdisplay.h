// The processing's display over the main window: its switches, lists and
// count text, the state of the run in globals, and optionally a status label
// (the download window's) that shows the progress texts.
#pragma once

#include "processing/ports.h"

#include <QByteArray>

#include <string>
#include <vector>

class QLabel;
class QWidget;
class mainWnd;

class WindowDisplay final : public nimb::DisplayPort {
  public:
    // main: the window whose switches, lists and texts the run uses (none:
    // a run that shows nothing); status: the label of the status texts, or
    // nullptr; redraw: the widget repainted when a status asks for it;
    // text: the text being processed, which the station list keeps and
    // shows its rows from.
    WindowDisplay(mainWnd* main, QLabel* status, QWidget* redraw,
                  const QByteArray& text = QByteArray());

    bool saveRawChecked() const override { return saveRaw_; }
    bool applyFilterChecked() const override { return applyFilter_; }
    bool saveMetarChecked() const override { return saveMetar_; }
    bool keepEveryReportChecked() const override { return everyReport_; }
    int maxReportAgeHours() const override { return maxAgeHours_; }

    std::size_t filterRowCount() const override { return filter_.size(); }
    std::string filterRow(std::size_t index) const override;

    void clearStations() override;
    void appendStation(std::string_view row) override;
    void stationsComplete() override;
    std::size_t stationCount() const override;
    std::string_view stationRow(std::size_t index) const override;

    void setCountText(const std::string& text) override;
    void showStatus(const std::string& text, bool redrawNow) override;
    void setRunCaption(const std::string& caption) override;

    std::optional<std::string> rawFolder() const override;
    std::optional<std::string> metarFolder() const override;
    void setCandidateCount(int count) override;

  private:
    QLabel* status_;
    QWidget* redraw_;
    mainWnd* main_;
    QByteArray text_;
    bool saveRaw_ = false;
    bool applyFilter_ = false;
    bool saveMetar_ = false;
    bool everyReport_ = false;
    int maxAgeHours_ = 2;
    std::vector<std::string> filter_;
};
