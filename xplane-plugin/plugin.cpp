// Nimbulator's plugin for X-Plane 12.3 and later: X-Plane 12 no longer reads
// METAR.rwx, so the plugin reads it and gives X-Plane the weather of every
// airport in it through the weather functions of plugin SDK 4.2.
//
// Design
// - Start checks XPLMGetVersions: below XPLM 420 (X-Plane 12.3) it writes
//   one line to Log.txt and the plugin stays loaded doing nothing else. From
//   420 on it looks up the four weather functions with XPLMFindSymbol (the
//   plugin refers to none of them directly, so it also loads on 12.0 to
//   12.2), takes the X-Plane root folder from XPLMGetSystemPath (native
//   paths), creates a flight loop (before the flight model) and the command
//   nimbulator/reload_weather, and starts the reading thread. No weather
//   call in Start or Enable.
// - The flight loop runs every 5 seconds of simulator time while there is
//   nothing to do, and in every frame while there is. It compares
//   METAR.rwx's identity (device, inode, size, time of change) with that of
//   the last version read; a new or changed file is read and decoded on the
//   reading thread (reader.h, metarfile.h), which keeps the newest report of
//   each station and never calls X-Plane. The flight loop takes the result
//   and applies it in slices of at most 1.5 ms (applier.h): airports are
//   looked up once (an XPLMFindNavAid airport whose ID is the station
//   exactly, its elevation from XPLMGetNavAidInfo) and remembered until Stop;
//   each slice of records is one Begin/End pair, the first of a file
//   non-incremental, the last of the first file after Enable or a reload
//   with updateImmediately. The record itself is record.h's pure function.
//   Each applied file writes one line to Log.txt; a missing, unreadable,
//   empty or report-free file writes one line and leaves the weather as it
//   was (no weather call).
// - The command's handler only asks the flight loop to read and apply the
//   file again, at its next frame.
// - Disable drops the work under way, stops the flight loop and erases every
//   record the plugin set (one Begin and a non-incremental End with nothing
//   set); Stop removes the command and the flight loop and joins the
//   reading thread.
// - Every entry point and callback catches everything; the first failure is
//   written to Log.txt.
#include "xplane-plugin/applier.h"
#include "xplane-plugin/metarfile.h"
#include "xplane-plugin/reader.h"
#include "xplane-plugin/record.h"
#include "xplane-plugin/xplm.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

using namespace nimb::xpplugin;

constexpr char kName[] = "Nimbulator";
constexpr char kSignature[] = "org.example.nimbulator";
constexpr char kDescription[] =
    "Gives X-Plane 12 the weather of METAR.rwx in the X-Plane folder, airport by airport.";
constexpr char kReloadCommand[] = "nimbulator/reload_weather";
constexpr char kReloadDescription[] = "Read METAR.rwx again now";
constexpr char kFileName[] = "METAR.rwx";
constexpr int kWeatherXplmVersion = 420;
constexpr float kWatchSeconds = 5.0f;
constexpr float kNextFrame = -1.0f;
constexpr float kStopLoop = 0.0f;

void log(const std::string& text) {
    XPLMDebugString(("Nimbulator: " + text + "\n").c_str());
}

bool g_failureLogged = false;

// Writes the first failure of the plugin's life to Log.txt (a failure in
// every frame would otherwise fill it). Allocates nothing.
void logFailure(const char* where, const char* what) noexcept {
    if (g_failureLogged) {
        return;
    }
    g_failureLogged = true;
    char line[512];
    std::snprintf(line, sizeof line, "Nimbulator: internal error in %s: %s\n", where, what);
    XPLMDebugString(line);
}

// Runs f; a failure that escapes it is written to Log.txt (the first of the
// plugin's life) and goes no further. True when f ran to its end.
template <class F> bool guarded(const char* where, F&& f) noexcept {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        logFailure(where, e.what());
    } catch (...) {
        logFailure(where, "unknown error");
    }
    return false;
}

UtcSeconds utcNow() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

struct WeatherFunctions {
    XPLMBeginWeatherUpdate_f begin = nullptr;
    XPLMEndWeatherUpdate_f end = nullptr;
    XPLMSetWeatherAtAirport_f set = nullptr;
    XPLMEraseWeatherAtAirport_f erase = nullptr;
    bool complete() const { return begin && end && set && erase; }
};

template <class F> F findFunction(const char* name) {
    return reinterpret_cast<F>(XPLMFindSymbol(name));
}

// The applier's calls, passed on to X-Plane.
class XplmWeather final : public WeatherHost {
  public:
    explicit XplmWeather(const WeatherFunctions& weather) : weather_(weather) {}

    std::optional<float> findAirport(const std::string& id) override {
        const XPLMNavRef ref =
            XPLMFindNavAid(nullptr, id.c_str(), nullptr, nullptr, nullptr, xplm_Nav_Airport);
        if (ref == XPLM_NAV_NOT_FOUND) {
            return std::nullopt;
        }
        XPLMNavType type = xplm_Nav_Unknown;
        float height = 0;
        char found[256] = {};
        XPLMGetNavAidInfo(ref, &type, nullptr, nullptr, &height, nullptr, nullptr, found, nullptr,
                          nullptr);
        found[sizeof found - 1] = '\0';
        // The ID is matched as a fragment: "EDD" may find EDDF.
        if (type != xplm_Nav_Airport || id != found) {
            return std::nullopt;
        }
        return height; // metres
    }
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
    Plugin(std::string path, const WeatherFunctions& weather, XPLMFlightLoopID loop)
        : path_(std::move(path)), weather_(weather), loop_(loop), host_(weather),
          applier_(host_, [] { return std::chrono::steady_clock::now(); }),
          reader_([](const std::string& file) { return readMetarFile(file, utcNow()); }) {}

    void enable() {
        enabled_ = true;
        seen_.reset(); // the file is applied again, as new
        awaiting_.reset();
        reloadRequested_ = false;
        missingLogged_ = false;
        immediatePending_ = true;
        XPLMScheduleFlightLoop(loop_, kNextFrame, 1);
    }

    void disable() {
        enabled_ = false;
        awaiting_.reset();
        reloadRequested_ = false;
        reader_.dispose(applier_.abandon());
        XPLMScheduleFlightLoop(loop_, kStopLoop, 1);
        if (applier_.mayHaveRecords()) {
            // A non-incremental end erases every record this plugin set.
            weather_.begin();
            weather_.end(0, 0);
            applier_.recordsErased();
        }
    }

    void requestReload() {
        if (!enabled_) {
            return;
        }
        reloadRequested_ = true;
        XPLMScheduleFlightLoop(loop_, kNextFrame, 1);
    }

    float onFlightLoop() {
        const auto sliceStart = std::chrono::steady_clock::now();
        if (!enabled_) {
            return kStopLoop;
        }
        if (reloadRequested_) {
            reloadRequested_ = false;
            reader_.dispose(applier_.abandon());
            immediatePending_ = true;
            requestRead();
            return kNextFrame;
        }
        if (applier_.busy()) {
            return slice(sliceStart);
        }
        if (awaiting_) {
            std::optional<ReadResult> result = reader_.take();
            if (!result) {
                return kNextFrame;
            }
            if (result->request != *awaiting_) { // overtaken by a later request
                reader_.dispose(std::move(result->file.reports));
                return kNextFrame;
            }
            awaiting_.reset();
            return received(std::move(result->file), sliceStart);
        }
        const std::optional<FileIdentity> identity = identityOf(path_);
        if (!identity) {
            seen_.reset();
            logMissing();
            return kWatchSeconds;
        }
        missingLogged_ = false;
        if (seen_ == identity) {
            return kWatchSeconds;
        }
        requestRead();
        return kNextFrame;
    }

    // After a failure in a callback: nothing under way, the file read anew.
    void recover() {
        reader_.dispose(applier_.abandon());
        awaiting_.reset();
        seen_.reset();
    }

  private:
    void requestRead() {
        awaiting_ = ++requests_;
        reader_.request(path_, *awaiting_);
    }

    void logMissing() {
        if (!missingLogged_) {
            missingLogged_ = true;
            log(path_ + " is not there; X-Plane keeps its own weather");
        }
    }

    float received(MetarFile file, std::chrono::steady_clock::time_point sliceStart) {
        // A file that cannot be used is not read again until it changes.
        seen_ = file.identity ? file.identity : identityOf(path_);
        switch (file.outcome) {
        case ReadOutcome::Reports:
            break;
        case ReadOutcome::Missing:
            logMissing();
            return kWatchSeconds;
        case ReadOutcome::NotAFile:
            log(path_ + " is not a file; the weather stays as it was");
            return kWatchSeconds;
        case ReadOutcome::Unreadable:
            log("cannot read " + path_ + ": " + file.error + "; the weather stays as it was");
            return kWatchSeconds;
        case ReadOutcome::TooLarge:
            log(path_ + " is larger than " + std::to_string(kMaxFileBytes >> 20) +
                " MiB and was not read; the weather stays as it was");
            return kWatchSeconds;
        case ReadOutcome::NoReports:
            log(path_ + " holds no METAR report; the weather stays as it was");
            return kWatchSeconds;
        }
        reader_.dispose(applier_.start(std::move(file.reports), immediatePending_));
        immediatePending_ = false;
        return slice(sliceStart);
    }

    float slice(std::chrono::steady_clock::time_point sliceStart) {
        if (!applier_.runSlice(sliceStart, utcNow())) {
            return kNextFrame;
        }
        const ApplyCounts& counts = applier_.counts();
        log(std::to_string(counts.set) + (counts.set == 1 ? " airport" : " airports") +
            " set from " + path_ + " (" + std::to_string(counts.withoutQnh) + " without QNH, " +
            std::to_string(counts.unknown) + " unknown to X-Plane)");
        return kWatchSeconds;
    }

    const std::string path_;
    const WeatherFunctions weather_;
    const XPLMFlightLoopID loop_;
    XplmWeather host_;
    Applier applier_;
    bool enabled_ = false;
    bool reloadRequested_ = false;
    bool immediatePending_ = true;
    bool missingLogged_ = false;
    std::optional<FileIdentity> seen_; // the version last read
    std::uint64_t requests_ = 0;
    std::optional<std::uint64_t> awaiting_; // the read request under way
    Reader reader_;                         // last: its thread ends before the rest goes
};

// What Start set up; none when the plugin stays idle.
struct State {
    XPLMFlightLoopID loop = nullptr;
    XPLMCommandRef command = nullptr;
    bool handlerRegistered = false;
    std::unique_ptr<Plugin> plugin;
};
std::unique_ptr<State> g_state;

Plugin* plugin() {
    return g_state ? g_state->plugin.get() : nullptr;
}

float flightLoop(float, float, int, void*) {
    float next = kStopLoop;
    if (guarded("the flight loop", [&] {
            if (Plugin* p = plugin()) {
                next = p->onFlightLoop();
            }
        })) {
        return next;
    }
    guarded("the flight loop", [] {
        if (Plugin* p = plugin()) {
            p->recover();
        }
    });
    return kWatchSeconds;
}

int reloadHandler(XPLMCommandRef, XPLMCommandPhase phase, void*) {
    guarded(kReloadCommand, [phase] {
        if (Plugin* p = plugin(); p && phase == xplm_CommandBegin) {
            p->requestReload();
        }
    });
    return 1;
}

void teardown() {
    if (!g_state) {
        return;
    }
    std::unique_ptr<State> state = std::move(g_state);
    if (state->handlerRegistered) {
        XPLMUnregisterCommandHandler(state->command, reloadHandler, 1, nullptr);
    }
    state->plugin.reset(); // joins the reading thread
    if (state->loop) {
        XPLMDestroyFlightLoop(state->loop);
    }
}

// METAR.rwx in the folder X-Plane names (with or without its trailing "/").
std::string metarPathIn(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder + kFileName;
}

void start() {
    int xplaneVersion = 0;
    int xplmVersion = 0;
    XPLMHostApplicationID hostId = 0;
    XPLMGetVersions(&xplaneVersion, &xplmVersion, &hostId);
    if (xplmVersion < kWeatherXplmVersion) {
        log("X-Plane 12.3 or newer is needed (this X-Plane offers plugin interface XPLM " +
            std::to_string(xplmVersion) + "); the plugin does nothing");
        return;
    }
    WeatherFunctions weather;
    weather.begin = findFunction<XPLMBeginWeatherUpdate_f>("XPLMBeginWeatherUpdate");
    weather.end = findFunction<XPLMEndWeatherUpdate_f>("XPLMEndWeatherUpdate");
    weather.set = findFunction<XPLMSetWeatherAtAirport_f>("XPLMSetWeatherAtAirport");
    weather.erase = findFunction<XPLMEraseWeatherAtAirport_f>("XPLMEraseWeatherAtAirport");
    if (!weather.complete()) {
        log("X-Plane 12.3 or newer is needed (this X-Plane has no weather functions for "
            "plugins); the plugin does nothing");
        return;
    }

    XPLMEnableFeature("XPLM_USE_NATIVE_PATHS", 1);
    char root[1024] = {};
    XPLMGetSystemPath(root);
    root[sizeof root - 1] = '\0';
    const std::string path = metarPathIn(root);

    g_state = std::make_unique<State>();
    XPLMCreateFlightLoop_t loop{};
    loop.structSize = sizeof loop;
    loop.phase = xplm_FlightLoop_Phase_BeforeFlightModel;
    loop.callbackFunc = flightLoop;
    loop.refcon = nullptr;
    g_state->loop = XPLMCreateFlightLoop(&loop);
    g_state->command = XPLMCreateCommand(kReloadCommand, kReloadDescription);
    XPLMRegisterCommandHandler(g_state->command, reloadHandler, 1, nullptr);
    g_state->handlerRegistered = true;
    g_state->plugin = std::make_unique<Plugin>(path, weather, g_state->loop);
    log("reads the weather of " + path);
}

void copyOut(char* out, const char* text) {
    std::snprintf(out, 256, "%s", text);
}

} // namespace

extern "C" {

NIMB_XPLM_API int XPluginStart(char* outName, char* outSignature, char* outDescription) {
    copyOut(outName, kName);
    copyOut(outSignature, kSignature);
    copyOut(outDescription, kDescription);
    g_failureLogged = false;
    if (!guarded("XPluginStart", start)) {
        guarded("XPluginStart", teardown);
    }
    return 1;
}

NIMB_XPLM_API void XPluginStop(void) {
    guarded("XPluginStop", teardown);
}

NIMB_XPLM_API int XPluginEnable(void) {
    guarded("XPluginEnable", [] {
        if (Plugin* p = plugin()) {
            p->enable();
        }
    });
    return 1;
}

NIMB_XPLM_API void XPluginDisable(void) {
    guarded("XPluginDisable", [] {
        if (Plugin* p = plugin()) {
            p->disable();
        }
    });
}

NIMB_XPLM_API void XPluginReceiveMessage(XPLMPluginID, int, void*) {}

} // extern "C"
