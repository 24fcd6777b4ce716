// A fake X-Plane for the plugin's tests: the XPLM functions the plugin
// imports (defined in host.cpp and exported from the test executable, which
// is linked with -rdynamic), a loader for the built .xpl (dlopen, RTLD_NOW),
// flight loops driven in simulator time chosen by the test, and a record of
// every weather call with the bytes of its record. The aircraft's place is
// given through X-Plane's datarefs, and XPLMGetWeatherAtLocation answers
// with the record of the nearest airport that holds one (as a test may alter
// it), else with a standard atmosphere. Plain C++; the test driver above it
// may use QtTest.
//
// The host checks the rules of X-Plane's weather functions as it goes and
// lists every breach in violations(): weather calls only on the main thread
// and only in a flight-loop callback before the flight model (or, erasing,
// in XPluginDisable), Begin and End in the same callback, Set only between
// them, no weather call in Start or Enable, every flight loop destroyed and
// every command handler removed by Stop; and the plugin's own promises of
// reading the weather back: at most one XPLMGetWeatherAtLocation a frame,
// none in a frame with a weather update, only in a flight loop before the
// flight model.
#pragma once

#include "xplane-plugin/xplm.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fakexp {

// "ddhhmmZ" of minutesAgo minutes before now (UTC): the time group of a
// report made then.
inline std::string stamp(int minutesAgo) {
    const std::time_t t = std::time(nullptr) - minutesAgo * 60;
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02dZ", utc.tm_mday, utc.tm_hour, utc.tm_min);
    return text;
}

// Four letters for n: AAAA, AAAB, ...; airport IDs for made-up navigation data.
inline std::string airportId(int n) {
    std::string s(4, 'A');
    for (int i = 3; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = static_cast<char>('A' + n % 26);
        n /= 26;
    }
    return s;
}

inline constexpr int kRecordBytes = 548;

struct WeatherCall {
    enum Kind { Begin, Set, End, Erase } kind = Begin;
    std::string airport;               // Set, Erase
    std::vector<unsigned char> record; // Set: the bytes passed (structSize of them, at most 548)
    int isIncremental = -1;            // End
    int updateImmediately = -1;        // End
    long frame = 0;                    // the frame it came in; 0 outside frames
    double simTime = 0;
    bool inDisable = false;
};

// One XPLMGetWeatherAtLocation.
struct WeatherRead {
    long frame = 0;
    double simTime = 0;
    double latitude = 0;
    double longitude = 0;
    double altitudeM = 0;
    std::string airport; // whose record answered; empty: none near
};

// One flight-loop callback, as timed by the host.
struct CallbackTiming {
    long frame = 0;
    double simTime = 0;
    double atMs = 0;          // when it began, steady clock, ms since reset()
    double wallMs = 0;        // steady clock, from the call to its return
    double cpuMs = 0;         // the main thread's CPU time over the same span
    double bookkeepingMs = 0; // the host's own recording inside that span
    double injectedMs = 0;    // the costs the host was told to add, as configured
    double stallMs = 0;       // gaps in the host's waits where the machine held the thread
    int findNavAidCalls = 0;
    int navAidInfoCalls = 0;
    int setCalls = 0;
    int eraseCalls = 0;
    int weatherCalls = 0;
    int weatherReads = 0; // XPLMGetWeatherAtLocation
    double netWallMs() const { return wallMs - bookkeepingMs; }
    double netCpuMs() const { return cpuMs - bookkeepingMs; }
    // The plugin's own time: the callback's without the host's recording
    // and without the costs it was told to add.
    double ownWallMs() const { return wallMs - bookkeepingMs - injectedMs; }
};

class Host {
  public:
    static Host& instance();

    // Back to a host without plugin, records and settings; the calling
    // thread becomes the main thread.
    void reset();

    // ---- Settings (before start())
    void setSystemPath(const std::string& folder); // the X-Plane root folder, ending in "/"
    void setVersions(int xplaneVersion, int xplmVersion);
    void setWeatherFunctions(bool present); // whether XPLMFindSymbol finds the four
    // The navigation data's airports, in database order: ID and elevation
    // (m); with otherNavaids VORs, NDBs and fixes around them, as X-Plane's
    // database holds them (each type together, the refs not dense).
    // Airport n of the list lies at latitude -60 + 0.5 (n / 360), longitude
    // -180 + (n % 360), unless placed elsewhere.
    void setAirports(const std::vector<std::pair<std::string, float>>& airports,
                     int otherNavaids = 0);
    void placeAirport(const std::string& id, double latitude, double longitude);
    // The aircraft's place (sim/flightmodel/position/latitude, longitude,
    // elevation); without datarefs, XPLMFindDataRef finds none of them.
    void setAircraft(double latitude, double longitude, double elevationM = 100);
    void setDatarefs(bool present);
    // Whether XPLMFindSymbol finds XPLMGetWeatherAtLocation (with the four).
    void setWeatherReading(bool present);
    // What XPLMGetWeatherAtLocation answers for airport's record is changed
    // by `alter` first (X-Plane's own blending, in a test's terms).
    void alterWeather(const std::string& airport, std::function<void(XPLMWeatherInfo_t&)> alter);
    // Time that every XPLMSetWeatherAtAirport, XPLMGetNavAidInfo and
    // XPLMEraseWeatherAtAirport call spends (busy-waiting), as X-Plane's own
    // work would. XPLMFindNavAid searches the whole database, so its cost
    // grows with it; findNavAid is added to every call.
    void setCosts(std::chrono::microseconds findNavAid, std::chrono::microseconds setWeather,
                  std::chrono::microseconds navAidInfo = std::chrono::microseconds(0),
                  std::chrono::microseconds eraseWeather = std::chrono::microseconds(0));
    // Time every XPLMGetWeatherAtLocation spends (busy-waiting).
    void setReadCost(std::chrono::microseconds readWeather);
    // Wall time a frame lasts outside the plugin (the plugin's reading
    // thread works meanwhile).
    void setFrameWallTime(std::chrono::microseconds wall);

    // ---- The plugin
    bool load(const std::string& xplPath, std::string* error);
    void unload();
    int start();
    int enable();
    void disable();
    void stop();
    void receiveMessage(int message);
    std::string pluginName() const { return name_; }
    std::string pluginSignature() const { return signature_; }
    std::string pluginDescription() const { return description_; }

    // ---- Running
    // One frame of dt simulated seconds: every flight loop that is due is called.
    void runFrame(double dt = kFrameSeconds);
    void runFor(double simSeconds, double dt = kFrameSeconds);
    // Frames until done() or maxSimSeconds; whether done() came true.
    bool runUntil(const std::function<bool()>& done, double maxSimSeconds,
                  double dt = kFrameSeconds);
    // The command pressed and released (Begin, then End), outside any flight loop.
    void runCommand(const std::string& name);
    double simTime() const { return simTime_; }
    long frame() const { return frame_; }
    static constexpr double kFrameSeconds = 1.0 / 30;

    // ---- What happened
    const std::vector<WeatherCall>& weatherCalls() const { return weatherCalls_; }
    std::vector<WeatherCall> takeWeatherCalls(); // and forget them
    const std::vector<WeatherRead>& weatherReads() const { return weatherReads_; }
    std::vector<WeatherRead> takeWeatherReads();
    const std::vector<CallbackTiming>& timings() const { return timings_; }
    void clearTimings() { timings_.clear(); }
    const std::vector<std::string>& logLines() const { return log_; }
    std::vector<std::string> takeLogLines();
    // Every breach of X-Plane's rules seen, calls from other threads included.
    std::vector<std::string> violations() const;
    int callsFromOtherThreads() const;
    const std::vector<std::string>& symbolsAskedFor() const { return symbolsAskedFor_; }
    const std::vector<std::string>& commandsCreated() const { return commandsCreated_; }
    std::map<std::string, int> callCounts() const; // XPLM function -> calls
    // Records of this plugin that X-Plane now holds (after the last End):
    // airport -> record bytes.
    const std::map<std::string, std::vector<unsigned char>>& records() const { return records_; }
    // Flight loops scheduled now.
    int scheduledLoops() const;

    // ---- Called by the XPLM functions in host.cpp
    struct Loop {
        int phase = 0;
        float (*callback)(float, float, int, void*) = nullptr;
        void* refcon = nullptr;
        bool scheduled = false;
        bool byFrames = false;
        double dueTime = 0;
        long dueFrame = 0;
        double lastCall = 0;
        bool destroyed = false;
    };
    struct Handler {
        int command = 0;
        int (*callback)(void*, int, void*) = nullptr;
        int before = 0;
        void* refcon = nullptr;
    };
    void debugString(const char* text);
    void systemPath(char* out);
    void versions(int* xplane, int* xplm, int* hostId);
    void* findSymbol(const char* name);
    void enableFeature(const char* name, int on);
    void* createFlightLoop(const void* params);
    void destroyFlightLoop(void* id);
    void scheduleFlightLoop(void* id, float interval, int relativeToNow);
    void* createCommand(const char* name, const char* description);
    void registerHandler(void* command, int (*callback)(void*, int, void*), int before,
                         void* refcon);
    void unregisterHandler(void* command, int (*callback)(void*, int, void*), int before,
                           void* refcon);
    int findNavAid(const char* nameFragment, const char* idFragment, float* lat, float* lon,
                   int* frequency, int type);
    int firstNavAidOfType(int type);
    int lastNavAidOfType(int type);
    int nextNavAid(int ref);
    void navAidInfo(int ref, int* type, float* lat, float* lon, float* height, int* frequency,
                    float* heading, char* id, char* name, char* reg);
    // A weather call as it comes now: its frame, time and whether in Disable.
    WeatherCall newCall(WeatherCall::Kind kind) const;
    void beginWeather();
    void setWeather(const char* airport, const void* info);
    void endWeather(int incremental, int immediately);
    void eraseWeather(const char* airport);
    int weatherAt(double latitude, double longitude, double altitudeM, XPLMWeatherInfo_t* info);
    void* findDataRef(const char* name);
    double dataRefValue(void* ref);
    // Every XPLM function starts with this: counts the call and checks the thread.
    void called(const char* function);
    void addBookkeeping(std::chrono::steady_clock::duration d);

  private:
    Host() = default;
    enum class Context { None, Start, Enable, Disable, Stop, FlightLoop, Command, Message };
    void violation(const std::string& what);
    bool weatherAllowed(const char* function);
    void busyWait(std::chrono::microseconds d);

    // settings
    std::string systemPath_;
    int xplaneVersion_ = 12300;
    int xplmVersion_ = 420;
    bool weatherFunctions_ = true;
    struct Navaid {
        int type = 0;
        std::string id;
        float height = 0;
        double latitude = 0;
        double longitude = 0;
    };
    const Navaid* airportOf(const std::string& id) const;
    std::vector<Navaid> navaids_; // the database: navaid n has the ref refOfNavaid(n)
    std::chrono::microseconds findNavAidCost_{0};
    std::chrono::microseconds navAidInfoCost_{0};
    std::chrono::microseconds setWeatherCost_{0};
    std::chrono::microseconds eraseWeatherCost_{0};
    std::chrono::microseconds readWeatherCost_{0};
    std::chrono::microseconds frameWall_{1000};
    bool datarefs_ = true;
    bool weatherReading_ = true;
    double aircraft_[3] = {0, 0, 100}; // latitude, longitude, elevation
    std::map<std::string, std::function<void(XPLMWeatherInfo_t&)>> alterations_;

    // the plugin
    void* library_ = nullptr;
    int (*start_)(char*, char*, char*) = nullptr;
    void (*stop_)() = nullptr;
    int (*enable_)() = nullptr;
    void (*disable_)() = nullptr;
    void (*message_)(int, int, void*) = nullptr;
    std::string name_, signature_, description_;

    // state
    std::thread::id mainThread_;
    std::chrono::steady_clock::time_point epoch_;
    Context context_ = Context::None;
    int currentLoopPhase_ = -1;
    bool nativePaths_ = false;
    bool batchOpen_ = false;
    std::map<std::string, std::vector<unsigned char>> pending_;
    std::map<std::string, std::vector<unsigned char>> records_;
    std::vector<Loop> loops_;
    std::vector<std::string> commands_;
    std::vector<Handler> handlers_;
    double simTime_ = 0;
    long frame_ = 0;
    CallbackTiming* timing_ = nullptr; // of the callback under way
    // this frame: a weather update was made, the weather was read
    long updateFrame_ = -1;
    long readFrame_ = -1;

    // records
    std::vector<WeatherCall> weatherCalls_;
    std::vector<WeatherRead> weatherReads_;
    std::vector<CallbackTiming> timings_;
    std::vector<std::string> log_;
    std::string partialLine_;
    std::vector<std::string> violations_;
    std::vector<std::string> symbolsAskedFor_;
    std::vector<std::string> commandsCreated_;
    std::map<std::string, int> callCounts_;
};

// The files the plugin's log says it applied so far: its lines " set from ".
inline int appliedFiles(const Host& host) {
    int files = 0;
    for (const std::string& line : host.logLines()) {
        files += line.find(" set from ") != std::string::npos ? 1 : 0;
    }
    return files;
}

} // namespace fakexp
