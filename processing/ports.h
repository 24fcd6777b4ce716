// The parts through which the cycle-file processing talks to the world.
//
// A run reads its settings (RunSettings), a plain value its caller fills once
// when the run starts: the window from its switches, its filter list and the
// folders of the application, the console mode from its command line. It
// writes the station rows it keeps into a StationList (the window's list
// model, the console's rows in memory) and says what it does through a
// RunStatus, which shows what its side has room for and ignores the rest.
// The files it writes go through a FilePort (base/fileport.h).
#pragma once

#include "base/fileport.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nimb {

// What a run reads: taken once, before the run starts.
// The age limit of the newest-report rule, in hours: the range the window
// and the console offer, and the default.
inline constexpr int kMinReportAgeHours = 1;
inline constexpr int kMaxReportAgeHours = 6;
inline constexpr int kDefaultReportAgeHours = 2;

struct RunSettings {
    // The three switches: "Save RAW file", "Apply ICAO Filter", "Save METAR file".
    bool saveRaw = false;
    bool applyFilter = false;
    bool saveMetar = false;
    // The filter list, first to last.
    std::vector<std::string> filter;
    // The output folders; none when unset.
    std::optional<std::string> rawFolder;
    std::optional<std::string> metarFolder;
    // "Keep every report line": every report line of the text as it has
    // them, in place of one newest report per station.
    bool keepEveryReport = false;
    // The age limit of the newest-report rule in hours (a value out of
    // kMinReportAgeHours to kMaxReportAgeHours is taken as the nearest end).
    int maxAgeHours = kDefaultReportAgeHours;
};

// The station list a run writes. clear() starts a rebuild, complete() ends
// it (a list view may defer its redraw until then).
class StationList {
  public:
    virtual ~StationList() = default;
    virtual void clear() = 0;
    virtual void append(std::string_view row) = 0;
    // The same for many rows at once, as a run hands them over: a list that
    // keeps views of its rows takes a batch in one go.
    virtual void appendRows(std::span<const std::string_view> rows) {
        for (std::string_view row : rows) {
            append(row);
        }
    }
    // During a rebuild, after the rows: a code of the filter that got no
    // row, and why, the whole sentence ("EDDH sent no report (NIL)"). It is
    // no row of count() and row(); a list without a place for it ignores it.
    virtual void missing(std::string_view /*code*/, std::string_view /*why*/) {}
    virtual void complete() {}
    virtual std::size_t count() const = 0;
    // Valid until the list changes next.
    virtual std::string_view row(std::size_t index) const = 0;
    // The rows from `first` on, as many as `into` holds and there are, as
    // row() gives them; returns how many.
    virtual std::size_t rows(std::size_t first, std::span<std::string_view> into) const {
        const std::size_t total = count();
        std::size_t n = 0;
        for (; n < into.size() && first + n < total; ++n) {
            into[n] = row(first + n);
        }
        return n;
    }
};

// What a run shows. Each defaults to showing nothing, for a side that has no
// place for it.
class RunStatus {
  public:
    virtual ~RunStatus() = default;
    // A progress or error text; redrawNow: show it before the run goes on.
    virtual void show(const std::string& /*text*/, bool /*redrawNow*/) {}
    // "N stations out of M listed", once METAR.rwx has been written.
    virtual void setCountText(const std::string& /*text*/) {}
    // The caption of the run button when the run is over.
    virtual void setRunCaption(const std::string& /*caption*/) {}
    // The candidate count of the text processed (the M of the count text),
    // kept for a later rewrite of METAR.rwx from the list.
    virtual void setCandidateCount(int /*count*/) {}
};

} // namespace nimb
