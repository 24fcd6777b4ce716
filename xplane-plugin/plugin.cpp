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
//   nothing to do, and in every frame while there is. In the first frames
//   after the first Enable it builds the airport index (airports.h): it
//   walks X-Plane's airports, XPLMFindFirstNavAidOfType to
//   XPLMFindLastNavAidOfType with XPLMGetNextNavAid and XPLMGetNavAidInfo,
//   once per start, in slices of the frame budget; stations are looked up in
//   it by exact ID (XPLMFindNavAid matches fragments and gives the last
//   match, so it may find EDDF1 for EDDF).
// - It compares METAR.rwx's identity (device, inode, size, time of change)
//   with that of the last version read; a new or changed file, a reload,
//   and a file applied once that has since grown older than 3 hours are
//   read alike on the reading thread (reader.h, metarfile.h), which never
//   calls X-Plane, opens nothing but a regular file, keeps the newest report
//   of each station, leaves out reports more than 6 hours older than the
//   newest and throws away a read whose file changed meanwhile (read again
//   at the next check). A failed read is logged once; the next check reads
//   afresh.
// - Reports are applied in slices of at most 1.5 ms of a frame (applier.h),
//   each one Begin/End pair. The first file after Enable replaces every
//   record (its first End non-incremental, its last with updateImmediately,
//   as after a reload); every later file is incremental throughout, and the
//   airports it no longer holds are erased one by one in the same slices,
//   so that no airport falls back to X-Plane's own weather meanwhile. Each
//   applied file writes one line to Log.txt, naming the file's time of
//   change: "4873 airports set from /x/METAR.rwx written 16:55:02 UTC (12
//   without QNH, 40 unknown to X-Plane, 310 too old)". The record itself is
//   record.h's pure function.
// - A file that is gone, not a file, old (written more than 3 hours ago) or
//   without a single report, and a file that sets no record, removes every
//   record of the plugin at the next check (one Begin and a non-incremental
//   End with nothing set) and writes one line saying where X-Plane's own
//   weather is back. An unreadable or too large file leaves the weather as it
//   was.
// - The command's handler only asks the flight loop to read and apply the
//   file again, at its next frame.
// - Disable drops the read and the work under way (without waiting for the
//   reading thread), stops the flight loop and removes every record the
//   plugin set; Stop removes the command and the flight loop and ends the
//   reading thread, whose read stops within a piece of the file.
// - Every entry point and callback catches everything; the first failure is
//   written to Log.txt.
//
// This file holds X-Plane's entry points; the flow itself is pluginflow.h's Plugin.
#include "xplane-plugin/pluginflow.h"
#include "xplane-plugin/xplm.h"
#include "xplane/pluginnames.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace {

using namespace nimb::xpplugin;

constexpr char kSignature[] = "org.example.nimbulator";
constexpr char kDescription[] =
    "Gives X-Plane 12 the weather of METAR.rwx in the X-Plane folder, airport by airport.";
constexpr char kReloadDescription[] = "Read METAR.rwx again now";
constexpr char kFileName[] = "METAR.rwx";
constexpr int kWeatherXplmVersion = 420;

void nimbLog(const std::string& text) {
    XPLMDebugString(("Nimbulator: " + text + "\n").c_str());
}

struct WeatherFunctions {
    XPLMBeginWeatherUpdate_f begin = nullptr;
    XPLMEndWeatherUpdate_f end = nullptr;
    XPLMSetWeatherAtAirport_f set = nullptr;
    XPLMEraseWeatherAtAirport_f erase = nullptr;
    bool complete() const { return begin && end && set && erase; }
};

// The applier's weather calls, passed on to X-Plane.
class XplmWeather final : public WeatherHost {
  public:
    explicit XplmWeather(const WeatherFunctions& weather) : weather_(weather) {}
    void beginUpdate() override { weather_.begin(); }
    void setAirport(const std::string& id, XPLMWeatherInfo_t& record) override {
        weather_.set(id.c_str(), &record);
    }
    void eraseAirport(const std::string& id) override { weather_.erase(id.c_str()); }
    void endUpdate(bool incremental, bool immediately) override {
        weather_.end(incremental ? 1 : 0, immediately ? 1 : 0);
    }

  private:
    WeatherFunctions weather_;
};

// X-Plane's navigation database, for the airport index.
class XplmNavDatabase final : public NavDatabase {
  public:
    int firstAirport() override { return XPLMFindFirstNavAidOfType(xplm_Nav_Airport); }
    int lastAirport() override { return XPLMFindLastNavAidOfType(xplm_Nav_Airport); }
    int next(int ref) override { return XPLMGetNextNavAid(ref); }
    bool airport(int ref, std::string& id, float& elevationM) override {
        XPLMNavType type = xplm_Nav_Unknown;
        float height = 0;
        char found[64] = {}; // X-Plane writes at most 32
        XPLMGetNavAidInfo(ref, &type, nullptr, nullptr, &height, nullptr, nullptr, found, nullptr,
                          nullptr);
        found[sizeof found - 1] = '\0';
        if (type != xplm_Nav_Airport) {
            return false;
        }
        id.assign(found);
        elevationM = height; // metres
        return true;
    }
};

// The flow's schedule and log, passed on to X-Plane.
class XplmFlow final : public FlowHost {
  public:
    explicit XplmFlow(XPLMFlightLoopID loop) : loop_(loop) {}
    void schedule(float interval) override { XPLMScheduleFlightLoop(loop_, interval, 1); }
    void log(const std::string& text) override { nimbLog(text); }

  private:
    XPLMFlightLoopID loop_;
};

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

template <class F> F findFunction(const char* name) {
    return reinterpret_cast<F>(XPLMFindSymbol(name));
}

// What Start set up; none when the plugin stays idle.
struct State {
    XPLMFlightLoopID loop = nullptr;
    XPLMCommandRef command = nullptr;
    bool handlerRegistered = false;
    std::unique_ptr<XplmWeather> weather;
    XplmNavDatabase navigation;
    std::unique_ptr<XplmFlow> flow;
    std::unique_ptr<Plugin> plugin; // last: it uses the two above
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
    guarded("the reload command", [phase] {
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
        nimbLog("X-Plane 12.3 or newer is needed (this X-Plane offers plugin interface XPLM " +
                std::to_string(xplmVersion) + "); the plugin does nothing");
        return;
    }
    WeatherFunctions weather;
    weather.begin = findFunction<XPLMBeginWeatherUpdate_f>("XPLMBeginWeatherUpdate");
    weather.end = findFunction<XPLMEndWeatherUpdate_f>("XPLMEndWeatherUpdate");
    weather.set = findFunction<XPLMSetWeatherAtAirport_f>("XPLMSetWeatherAtAirport");
    weather.erase = findFunction<XPLMEraseWeatherAtAirport_f>("XPLMEraseWeatherAtAirport");
    if (!weather.complete()) {
        nimbLog("X-Plane 12.3 or newer is needed (this X-Plane has no weather functions for "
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
    g_state->command =
        XPLMCreateCommand(nimb::xplane::kReloadWeatherCommand.data(), kReloadDescription);
    XPLMRegisterCommandHandler(g_state->command, reloadHandler, 1, nullptr);
    g_state->handlerRegistered = true;
    g_state->weather = std::make_unique<XplmWeather>(weather);
    g_state->flow = std::make_unique<XplmFlow>(g_state->loop);
    g_state->plugin =
        std::make_unique<Plugin>(path, *g_state->weather, g_state->navigation, *g_state->flow,
                                 [](const std::string& file, const std::atomic<bool>& stop) {
                                     return readMetarFile(file, utcNow(), stop);
                                 });
    nimbLog("reads the weather of " + path);
}

void copyOut(char* out, const char* text) {
    std::snprintf(out, 256, "%s", text);
}

} // namespace

extern "C" {

NIMB_XPLM_API int XPluginStart(char* outName, char* outSignature, char* outDescription) {
    copyOut(outName, nimb::xplane::kPluginName.data());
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
