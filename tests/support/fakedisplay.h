// The processing's parts faked in memory, for the tests, the fuzzer and the
// benchmark of the processing: the switches, filter rows and folders of a
// run as the test sets them, and a display that is the station list and the
// status at once, recording everything processData writes and shows.
#pragma once

#include "processing/ports.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class FakeDisplay : public nimb::StationList, public nimb::RunStatus {
  public:
    bool saveRaw = false;
    bool applyFilter = false;
    bool saveMetar = false;
    bool keepEvery = false;
    int maxAgeHours = 2;
    std::vector<std::string> filter;
    std::optional<std::string> rawDir;
    std::optional<std::string> metarDir;

    // What the list keeps of a row: a copy (in `stations`), a view into the
    // text of the run, which then outlives the list (in `views`: nothing
    // allocated a row, as a benchmark wants it), or nothing but the count.
    enum class Keep { Copies, Views, Count };
    Keep keep = Keep::Copies;
    std::vector<std::string> stations;
    std::vector<std::string_view> views;
    std::size_t counted = 0;
    // The filter codes that got no row, and why.
    std::vector<std::pair<std::string, std::string>> missingRows;
    std::string countText = "earlier count";
    std::vector<std::pair<std::string, bool>> statuses;
    std::string runCaption = "Stop";
    int candidates = -1;
    int completeCalls = 0;

    // The settings of a run, as the test set them.
    nimb::RunSettings settings() const {
        nimb::RunSettings s;
        s.saveRaw = saveRaw;
        s.applyFilter = applyFilter;
        s.saveMetar = saveMetar;
        s.filter = filter;
        s.rawFolder = rawDir;
        s.metarFolder = metarDir;
        s.keepEveryReport = keepEvery;
        s.maxAgeHours = maxAgeHours;
        return s;
    }

    // The station list.
    void clear() override {
        stations.clear();
        views.clear();
        counted = 0;
        missingRows.clear();
    }
    void append(std::string_view row) override {
        switch (keep) {
        case Keep::Copies:
            stations.emplace_back(row);
            break;
        case Keep::Views:
            views.push_back(row);
            break;
        case Keep::Count:
            ++counted;
            break;
        }
    }
    void missing(std::string_view code, std::string_view why) override {
        missingRows.emplace_back(code, why);
    }
    void complete() override { ++completeCalls; }
    std::size_t count() const override {
        switch (keep) {
        case Keep::Copies:
            return stations.size();
        case Keep::Views:
            return views.size();
        case Keep::Count:
            break;
        }
        return counted;
    }
    std::string_view row(std::size_t index) const override {
        switch (keep) {
        case Keep::Copies:
            return stations.at(index);
        case Keep::Views:
            return views[index];
        case Keep::Count:
            break;
        }
        return {};
    }

    // The status.
    void show(const std::string& text, bool redrawNow) override {
        statuses.emplace_back(text, redrawNow);
    }
    void setCountText(const std::string& text) override { countText = text; }
    void setRunCaption(const std::string& caption) override { runCaption = caption; }
    void setCandidateCount(int count) override { candidates = count; }

    std::vector<std::string> statusTexts() const {
        std::vector<std::string> texts;
        for (const auto& s : statuses) {
            texts.push_back(s.first);
        }
        return texts;
    }
};
