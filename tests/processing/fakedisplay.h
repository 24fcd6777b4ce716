// An in-memory display for the processing tests: switches and filter rows
// are set by the test, everything processData shows is recorded.
#pragma once

#include "processing/ports.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

class FakeDisplay : public nimb::DisplayPort {
  public:
    bool saveRaw = false;
    bool applyFilter = false;
    bool saveMetar = false;
    bool keepEvery = false;
    int maxAgeHours = 2;
    std::vector<std::string> filter;
    std::optional<std::string> rawDir;
    std::optional<std::string> metarDir;

    std::vector<std::string> stations;
    std::string countText = "earlier count";
    std::vector<std::pair<std::string, bool>> statuses;
    std::string runCaption = "Stop";
    int candidates = -1;
    int completeCalls = 0;

    bool saveRawChecked() const override { return saveRaw; }
    bool applyFilterChecked() const override { return applyFilter; }
    bool saveMetarChecked() const override { return saveMetar; }
    bool keepEveryReportChecked() const override { return keepEvery; }
    int maxReportAgeHours() const override { return maxAgeHours; }
    std::size_t filterRowCount() const override { return filter.size(); }
    std::string filterRow(std::size_t index) const override { return filter.at(index); }
    void clearStations() override { stations.clear(); }
    void appendStation(std::string_view row) override { stations.emplace_back(row); }
    void stationsComplete() override { ++completeCalls; }
    std::size_t stationCount() const override { return stations.size(); }
    std::string_view stationRow(std::size_t index) const override { return stations.at(index); }
    void setCountText(const std::string& text) override { countText = text; }
    void showStatus(const std::string& text, bool redrawNow) override {
        statuses.emplace_back(text, redrawNow);
    }
    void setRunCaption(const std::string& caption) override { runCaption = caption; }
    std::optional<std::string> rawFolder() const override { return rawDir; }
    std::optional<std::string> metarFolder() const override { return metarDir; }
    void setCandidateCount(int count) override { candidates = count; }

    std::vector<std::string> statusTexts() const {
        std::vector<std::string> texts;
        for (const auto& s : statuses) {
            texts.push_back(s.first);
        }
        return texts;
    }
};
