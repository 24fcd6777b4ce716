// The display port of the console mode: the switches and the filter come
// from the command line, the station list stays in memory, and the status
// texts go to the terminal.
#pragma once

#include "processing/ports.h"

#include <cstdint>
#include <deque>
#include <memory>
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
};

// One processing run. Texts that begin with "Error" are errors: they go to
// standard error and mark the run as failed; the others go to standard error
// as progress unless quiet.
//
// The station list refers to the text of the run, which must outlive the
// display: a row is kept as its place in the text (8 bytes), in blocks that
// never move, so a list of a million rows costs no allocation per row and no
// copy of a row. A row that does not lie in the text is copied.
class ConsoleDisplay : public nimb::DisplayPort {
public:
    ConsoleDisplay(const ConsoleSettings& settings, std::string_view text);

    bool saveRawChecked() const override;
    bool applyFilterChecked() const override;
    bool saveMetarChecked() const override;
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
    const std::vector<std::string>& errors() const { return errors_; }

private:
    // A row's offset and size in the text; a size of kCopied marks a row kept
    // in copies_, and offset is then its index there.
    struct Row {
        std::uint32_t offset;
        std::uint32_t size;
    };
    static constexpr std::uint32_t kCopied = UINT32_MAX;
    static constexpr std::size_t kBlockRows = std::size_t(1) << 16;

    const ConsoleSettings& settings_;
    std::string_view text_;
    std::vector<std::unique_ptr<Row[]>> blocks_;
    std::size_t rows_ = 0;
    std::deque<std::string> copies_;
    std::optional<std::string> countText_;
    std::vector<std::string> errors_;
};

} // namespace cli
