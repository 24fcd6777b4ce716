// The plugin's flow: watching METAR.rwx, reading it, applying it.
#include "xplane-plugin/pluginflow.h"

#include <utility>

namespace nimb::xpplugin {

void log(const std::string& text) {
    XPLMDebugString(("Nimbulator: " + text + "\n").c_str());
}

UtcSeconds utcNow() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

std::optional<float> XplmWeather::findAirport(const std::string& id) {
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

Plugin::Plugin(std::string path, const WeatherFunctions& weather, XPLMFlightLoopID loop)
    : path_(std::move(path)), weather_(weather), loop_(loop), host_(weather),
      applier_(host_, [] { return std::chrono::steady_clock::now(); }),
      reader_([](const std::string& file, const std::atomic<bool>& stop) {
          return readMetarFile(file, utcNow(), stop);
      }) {}

void Plugin::enable() {
    enabled_ = true;
    seen_.reset(); // the file is applied again, as new
    awaiting_.reset();
    reloadRequested_ = false;
    missingLogged_ = false;
    immediatePending_ = true;
    XPLMScheduleFlightLoop(loop_, kNextFrame, 1);
}

void Plugin::disable() {
    enabled_ = false;
    awaiting_.reset();
    reloadRequested_ = false;
    reader_.cancel();
    reader_.dispose(applier_.abandon());
    XPLMScheduleFlightLoop(loop_, kStopLoop, 1);
    if (applier_.mayHaveRecords()) {
        // A non-incremental end erases every record this plugin set.
        weather_.begin();
        weather_.end(0, 0);
        applier_.recordsErased();
    }
}

void Plugin::requestReload() {
    if (!enabled_) {
        return;
    }
    reloadRequested_ = true;
    XPLMScheduleFlightLoop(loop_, kNextFrame, 1);
}

float Plugin::onFlightLoop() {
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
    // A file applied once is looked at again when it has grown old unchanged.
    if (seen_ == identity &&
        (seenOutcome_ != ReadOutcome::Reports || !isStale(*identity, utcNow()))) {
        return kWatchSeconds;
    }
    requestRead();
    return kNextFrame;
}

void Plugin::recover() {
    reader_.dispose(applier_.abandon());
    awaiting_.reset();
    seen_.reset();
}

void Plugin::requestRead() {
    awaiting_ = ++requests_;
    reader_.request(path_, *awaiting_);
}

void Plugin::logMissing() {
    if (!missingLogged_) {
        missingLogged_ = true;
        log(path_ + " is not there; X-Plane keeps its own weather");
    }
}

float Plugin::received(MetarFile file, std::chrono::steady_clock::time_point sliceStart) {
    if (file.outcome == ReadOutcome::Changed || file.outcome == ReadOutcome::Failed) {
        // Nothing of it is used, and the next check reads the file afresh. A
        // failure is logged once, not at every check while it lasts.
        seen_.reset();
        if (file.outcome == ReadOutcome::Failed && !failureLogged_) {
            failureLogged_ = true;
            log(describeRead(file, path_, utcNow()));
        }
        return kWatchSeconds;
    }
    failureLogged_ = false;
    // A file that cannot be used is not read again until it changes.
    seen_ = file.identity ? file.identity : identityOf(path_);
    seenOutcome_ = file.outcome;
    if (file.outcome == ReadOutcome::Missing) {
        logMissing();
        return kWatchSeconds;
    }
    if (file.outcome != ReadOutcome::Reports) {
        log(describeRead(file, path_, utcNow()));
        return kWatchSeconds;
    }
    reader_.dispose(applier_.start(std::move(file.reports), immediatePending_));
    immediatePending_ = false;
    return slice(sliceStart);
}

float Plugin::slice(std::chrono::steady_clock::time_point sliceStart) {
    if (!applier_.runSlice(sliceStart, utcNow())) {
        return kNextFrame;
    }
    const ApplyCounts& counts = applier_.counts();
    log(std::to_string(counts.set) + (counts.set == 1 ? " airport" : " airports") + " set from " +
        path_ + " (" + std::to_string(counts.withoutQnh) + " without QNH, " +
        std::to_string(counts.unknown) + " unknown to X-Plane)");
    return kWatchSeconds;
}

} // namespace nimb::xpplugin
