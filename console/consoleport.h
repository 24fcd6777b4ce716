// The display port of the console mode: the switches and the filter come
// from the command line, the station list stays in memory, and the status
// texts go to the terminal.
#pragma once

#include "processing/ports.h"
#include "processing/rowlist.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct ConsoleSettings {
    std::optional<std::vector<std::string>> filter; // set: filtering is on
    std::string metarFolder;                        // absolute
    std::optional<std::string> rawFolder;           // set: the raw copy is kept
    bool quiet = false;
    bool everyReport = false; // --all-reports: every report line, not one per station
    int maxAgeHours = 2;      // --max-age HOURS
};

// One processing run. The status texts go to standard error as progress
// unless quiet; those that begin with "Error" are left to the run's outcome,
// which says them with their reason.
//
// The station list refers to the text of the run, which must outlive the
// display: a row is kept as its place in the text (nimb::RowList).
class ConsoleDisplay : public nimb::DisplayPort {
  public:
    ConsoleDisplay(const ConsoleSettings& settings, std::string_view text);

    bool saveRawChecked() const override;
    bool applyFilterChecked() const override;
    bool saveMetarChecked() const override;
    bool keepEveryReportChecked() const override { return settings_.everyReport; }
    int maxReportAgeHours() const override { return settings_.maxAgeHours; }
    std::size_t filterRowCount() const override;
    std::string filterRow(std::size_t index) const override;
    void clearStations() override;
    void appendStation(std::string_view row) override;
    std::size_t stationCount() const override;
    std::string_view stationRow(std::size_t index) const override;
    void setCountText(const std::string& text) override;
    void showStatus(const std::string& text, bool redrawNow) override;
    void setRunCaption(const std::string& caption) override;
    std::optional<std::string> rawFolder() const override;
    std::optional<std::string> metarFolder() const override;
    void setCandidateCount(int count) override;

    // The count text, set only once METAR.rwx has been written.
    const std::optional<std::string>& countText() const { return countText_; }

  private:
    const ConsoleSettings& settings_;
    std::string_view text_;
    nimb::RowList rows_;
    std::optional<std::string> countText_;
};

} // namespace cli
