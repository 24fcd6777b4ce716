// The processing's parts in the console mode, which a run (run/updaterun.h)
// goes through: the settings come from the command line, the station list
// stays in memory, and the status texts go to the terminal.
#pragma once

#include "processing/ports.h"
#include "processing/resulttext.h"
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
    int maxAgeHours = nimb::kDefaultReportAgeHours; // --max-age HOURS
    bool historical = false;                        // --historical
};

// The settings of a run from the command line: METAR.rwx is always written.
nimb::RunSettings runSettings(const ConsoleSettings& settings);

// The station list of a run, kept as places in the text of the run, which
// must outlive it (nimb::RowList).
class ConsoleStations final : public nimb::StationList {
  public:
    explicit ConsoleStations(std::string_view text) : text_(text) {}

    void clear() override { rows_.reset(text_); }
    void append(std::string_view row) override { rows_.append(row); }
    void appendRows(std::span<const std::string_view> rows) override { rows_.append(rows); }
    std::size_t count() const override { return rows_.size(); }
    std::string_view row(std::size_t index) const override;
    std::size_t rows(std::size_t first, std::span<std::string_view> into) const override {
        return rows_.rows(first, into);
    }

  private:
    std::string_view text_;
    nimb::RowList rows_;
};

// The status texts go to standard error as progress unless quiet; those
// that begin with "Error" are left to the run's outcome, which says them
// with their reason. The count text is kept for the outcome.
class ConsoleStatus final : public nimb::RunStatus {
  public:
    explicit ConsoleStatus(bool quiet) : quiet_(quiet) {}

    void show(const std::string& text, bool redrawNow) override;
    void setCountText(const std::string& text) override { countText_ = text; }

    // The count text, set only once METAR.rwx has been written.
    const std::optional<std::string>& countText() const { return countText_; }

  private:
    bool quiet_;
    std::optional<std::string> countText_;
};

// The three parts of one processing run over the text of the run.
struct ConsoleDisplay {
    ConsoleDisplay(const ConsoleSettings& console, std::string_view text)
        : settings(runSettings(console)), stations(text), status(console.quiet) {}

    const std::optional<std::string>& countText() const { return status.countText(); }

    nimb::RunSettings settings;
    ConsoleStations stations;
    ConsoleStatus status;
};

} // namespace cli
