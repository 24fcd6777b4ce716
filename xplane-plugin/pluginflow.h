// The plugin's flow, apart from X-Plane's entry points (plugin.cpp): when
// METAR.rwx is read, what is applied and what the log says. It calls XPLM
// for the flight loop's schedule and the log; the weather goes through
// WeatherHost.
#pragma once

#include "xplane-plugin/applier.h"
#include "xplane-plugin/metarfile.h"
#include "xplane-plugin/reader.h"
#include "xplane-plugin/record.h"
#include "xplane-plugin/xplm.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nimb::xpplugin {

inline constexpr float kWatchSeconds = 5.0f;
inline constexpr float kNextFrame = -1.0f;
inline constexpr float kStopLoop = 0.0f;

// One line in Log.txt, "Nimbulator: " before it.
void log(const std::string& text);

UtcSeconds utcNow();

struct WeatherFunctions {
    XPLMBeginWeatherUpdate_f begin = nullptr;
    XPLMEndWeatherUpdate_f end = nullptr;
    XPLMSetWeatherAtAirport_f set = nullptr;
    XPLMEraseWeatherAtAirport_f erase = nullptr;
    bool complete() const { return begin && end && set && erase; }
};

// The applier's calls, passed on to X-Plane.
class XplmWeather final : public WeatherHost {
  public:
    explicit XplmWeather(const WeatherFunctions& weather) : weather_(weather) {}

    std::optional<float> findAirport(const std::string& id) override;
    void beginUpdate() override { weather_.begin(); }
    void setAirport(const std::string& id, XPLMWeatherInfo_t& record) override {
        weather_.set(id.c_str(), &record);
    }
    void endUpdate(bool incremental, bool immediately) override {
        weather_.end(incremental ? 1 : 0, immediately ? 1 : 0);
    }

  private:
    WeatherFunctions weather_;
};

class Plugin {
  public:
    Plugin(std::string path, const WeatherFunctions& weather, XPLMFlightLoopID loop);

    void enable();
    void disable();
    void requestReload();
    // The flight loop's work; returns when it wants to run next.
    float onFlightLoop();
    // After a failure in a callback: nothing under way, the file read anew.
    void recover();

  private:
    void requestRead();
    void logMissing();
    float received(MetarFile file, std::chrono::steady_clock::time_point sliceStart);
    float slice(std::chrono::steady_clock::time_point sliceStart);

    const std::string path_;
    const WeatherFunctions weather_;
    const XPLMFlightLoopID loop_;
    XplmWeather host_;
    Applier applier_;
    bool enabled_ = false;
    bool reloadRequested_ = false;
    bool immediatePending_ = true;
    bool missingLogged_ = false;
    bool failureLogged_ = false;       // a read that failed, until one succeeds
    std::optional<FileIdentity> seen_; // the version last read
    ReadOutcome seenOutcome_ = ReadOutcome::Missing;
    std::uint64_t requests_ = 0;
    std::optional<std::uint64_t> awaiting_; // the read request under way
    Reader reader_;                         // last: its thread ends before the rest goes
};

} // namespace nimb::xpplugin
