// Handing the reports of one METAR.rwx to X-Plane, airport by airport, in
// slices small enough for a frame: each slice stops once its share of the
// frame (1.5 ms by default) is spent, however long X-Plane's calls take, and
// the next frame goes on where it stopped.
//
// A slice first finds the airports not looked up before (X-Plane's
// navigation data; each station is looked up once and remembered), then sets
// records inside one Begin/End pair. The first slice of new reports ends
// non-incremental (X-Plane drops what this plugin set before), the others
// incremental; the last asks X-Plane to use the records at once when the
// reports were started so.
#pragma once

#include "metar/observation.h"
#include "xplane-plugin/record.h"
#include "xplane-plugin/xplm.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace nimb::xpplugin {

// What applying needs of X-Plane: the plugin passes its calls on to XPLM,
// tests to a fake.
class WeatherHost {
  public:
    virtual ~WeatherHost() = default;
    // The elevation, in metres, of the airport X-Plane knows by exactly this
    // ID; none when it knows none.
    virtual std::optional<float> findAirport(const std::string& id) = 0;
    virtual void beginUpdate() = 0;
    virtual void setAirport(const std::string& id, XPLMWeatherInfo_t& record) = 0;
    virtual void endUpdate(bool incremental, bool immediately) = 0;
};

struct ApplyCounts {
    std::size_t set = 0;
    std::size_t withoutQnh = 0; // reports without an altimeter setting
    std::size_t unknown = 0;    // stations X-Plane does not know (with a QNH)
};

class Applier {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::microseconds kDefaultBudget{1500};

    Applier(WeatherHost& host, Clock clock, std::chrono::microseconds budget = kDefaultBudget);

    // Starts on reports (one per station), dropping any under way; with
    // immediately, the last slice asks X-Plane to use the records at once.
    // Returns the reports held before, for the caller to free.
    std::vector<metar::Observation> start(std::vector<metar::Observation> reports,
                                          bool immediately);
    // Drops the reports under way without a call to X-Plane; returns them.
    std::vector<metar::Observation> abandon();
    bool busy() const { return phase_ != Phase::Idle; }

    // One slice: works until the budget, counted from sliceStart, is spent,
    // but always does at least one step. Returns true when this was the last
    // slice (counts() then tells what it did). now ages the reports.
    bool runSlice(std::chrono::steady_clock::time_point sliceStart, UtcSeconds now);

    const ApplyCounts& counts() const { return counts_; }
    // Whether X-Plane may hold records of this plugin: an update was ended
    // since the last recordsErased().
    bool mayHaveRecords() const { return mayHaveRecords_; }
    void recordsErased() { mayHaveRecords_ = false; }

  private:
    enum class Phase { Idle, Lookup, Set };
    using Duration = std::chrono::steady_clock::duration;

    bool lookUpAirports(std::chrono::steady_clock::time_point deadline, bool& worked);
    bool setRecords(std::chrono::steady_clock::time_point deadline, bool worked, UtcSeconds now);
    static void learn(Duration& estimate, Duration cost);
    static constexpr std::size_t kStepsBetweenClockChecks = 64;
    static constexpr std::size_t kExpectedStations = 16384;

    WeatherHost& host_;
    Clock clock_;
    std::chrono::microseconds budget_;
    // What each station's lookup found, for the plugin's whole life.
    std::unordered_map<std::string, std::optional<float>> airports_;
    std::vector<metar::Observation> reports_;
    Phase phase_ = Phase::Idle;
    std::size_t next_ = 0;
    bool firstSlice_ = true;
    bool immediately_ = false;
    bool mayHaveRecords_ = false;
    ApplyCounts counts_;
    // What each kind of call has cost lately (rising at once, falling slowly).
    Duration lookupCost_{};
    Duration setCost_{};
    Duration updateCost_ = std::chrono::microseconds(200); // Begin and End together
};

} // namespace nimb::xpplugin
