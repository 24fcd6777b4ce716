// The plugin's flow, apart from X-Plane's entry points (plugin.cpp): when
// METAR.rwx is read, what of it is applied, when the plugin's records go,
// and what Log.txt says. Everything it asks of X-Plane goes through
// WeatherHost, NavDatabase and FlowHost, so that it runs without X-Plane.
#pragma once

#include "xplane-plugin/airports.h"
#include "xplane-plugin/applier.h"
#include "xplane-plugin/metarfile.h"
#include "xplane-plugin/reader.h"
#include "xplane-plugin/record.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace nimb::xpplugin {

inline constexpr float kWatchSeconds = 5.0f; // between checks of the file
inline constexpr float kNextFrame = -1.0f;
inline constexpr float kStopLoop = 0.0f;

UtcSeconds utcNow();

// What the flow needs of X-Plane besides the weather and the navigation
// data: its flight loop's schedule and Log.txt.
class FlowHost {
  public:
    virtual ~FlowHost() = default;
    // The flight loop's next call: as a callback's return value (seconds,
    // or -1 for the next frame, 0 for none), counted from now.
    virtual void schedule(float interval) = 0;
    // One line in Log.txt, without "Nimbulator: " or the line end.
    virtual void log(const std::string& text) = 0;
};

class Plugin {
  public:
    using Clock = std::chrono::steady_clock;

    Plugin(std::string path, WeatherHost& weather, NavDatabase& navigation, FlowHost& host,
           Reader::ReadFunction read);

    void enable();
    void disable();
    void requestReload();
    // The flight loop's work; returns when it wants to run next.
    float onFlightLoop();
    // After a failure in a callback: nothing under way, the file read anew.
    void recover();

  private:
    float check();
    void requestRead();
    void takeRead();
    void dropReceived();
    float received(MetarFile file, Clock::time_point sliceStart);
    float slice(Clock::time_point sliceStart);

    const std::string path_;
    FlowHost& host_;
    AirportIndex airports_; // built once, in the first frames after the first Enable
    Applier applier_;
    bool enabled_ = false;
    bool reloadRequested_ = false;
    bool immediatePending_ = true;     // the next file's last slice: updateImmediately
    bool replacePending_ = true;       // the next file replaces every record (first after Enable)
    bool noFile_ = false;              // no regular file at the path, and read as such
    bool failureLogged_ = false;       // a failed read was logged since the last read that worked
    std::optional<FileIdentity> seen_; // the version last read
    ReadOutcome seenOutcome_ = ReadOutcome::Missing;
    std::uint64_t requests_ = 0;
    std::optional<std::uint64_t> awaiting_; // the read request under way
    std::optional<MetarFile> received_;     // read, waiting for the airport index
    // Of the file being applied: its time of change and its reports too old to apply.
    std::int64_t modifiedUtc_ = 0;
    std::size_t tooOld_ = 0;
    Reader reader_; // last: its thread ends before the rest goes
};

} // namespace nimb::xpplugin
