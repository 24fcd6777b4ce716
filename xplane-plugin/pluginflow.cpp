// The plugin's flow: watching METAR.rwx, reading it, applying it, removing it.
#include "xplane-plugin/pluginflow.h"

#include <cstdio>
#include <ctime>
#include <string_view>
#include <utility>

namespace nimb::xpplugin {

namespace {

// "16:55:02" of a time in seconds since 1970 (UTC).
std::string clockTimeUtc(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string airports(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " airport" : " airports");
}

} // namespace

UtcSeconds utcNow() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

Plugin::Plugin(std::string path, WeatherHost& weather, NavDatabase& navigation, FlowHost& host,
               Reader::ReadFunction read)
    : path_(std::move(path)), host_(host), airports_(navigation, [] { return Clock::now(); }),
      applier_(weather, airports_, [] { return Clock::now(); }), reader_(std::move(read)) {}

void Plugin::enable() {
    enabled_ = true;
    seen_.reset(); // the file is applied again, as new
    awaiting_.reset();
    dropReceived();
    reloadRequested_ = false;
    noFile_ = false;
    immediatePending_ = true;
    replacePending_ = true;
    host_.schedule(kNextFrame);
}

void Plugin::disable() {
    enabled_ = false;
    awaiting_.reset();
    dropReceived();
    reloadRequested_ = false;
    reader_.cancel();
    reader_.dispose(applier_.abandon());
    host_.schedule(kStopLoop);
    applier_.removeAll();
}

void Plugin::requestReload() {
    if (!enabled_) {
        return;
    }
    reloadRequested_ = true;
    host_.schedule(kNextFrame);
}

float Plugin::onFlightLoop() {
    const auto sliceStart = Clock::now();
    if (!enabled_) {
        return kStopLoop;
    }
    if (reloadRequested_) {
        // The file is read again as a changed one: the same checks, the same reading.
        reloadRequested_ = false;
        recover();
        immediatePending_ = true;
    }
    if (applier_.busy()) {
        return slice(sliceStart);
    }
    float next = kNextFrame;
    if (!awaiting_ && !received_) {
        next = check();
    }
    if (awaiting_) {
        takeRead();
    }
    if (!airports_.complete()) {
        airports_.build(sliceStart + Applier::kDefaultBudget);
        return kNextFrame;
    }
    if (received_) {
        MetarFile file = std::move(*received_);
        received_.reset();
        return received(std::move(file), sliceStart);
    }
    return awaiting_ ? kNextFrame : next;
}

// A read result not applied: its reports are freed on the reading thread.
void Plugin::dropReceived() {
    if (received_) {
        reader_.dispose(std::move(received_->reports));
        received_.reset();
    }
}

void Plugin::recover() {
    reader_.cancel();
    reader_.dispose(applier_.abandon());
    awaiting_.reset();
    dropReceived();
    seen_.reset();
    noFile_ = false;
}

// Whether the file is new or changed, and then its reading asked for.
float Plugin::check() {
    const std::optional<FileIdentity> identity = identityOf(path_);
    if (!identity) {
        // No regular file: the reader tells what is there, once.
        seen_.reset();
        if (noFile_) {
            return kWatchSeconds;
        }
    } else {
        noFile_ = false;
        // A file applied once is read again when it has grown old unchanged.
        if (seen_ == identity &&
            (seenOutcome_ != ReadOutcome::Reports || !isStale(*identity, utcNow()))) {
            return kWatchSeconds;
        }
    }
    requestRead();
    return kNextFrame;
}

void Plugin::requestRead() {
    awaiting_ = ++requests_;
    reader_.request(path_, *awaiting_);
}

void Plugin::takeRead() {
    std::optional<ReadResult> result = reader_.take();
    if (!result) {
        return;
    }
    if (result->request != *awaiting_) { // overtaken by a later request
        reader_.dispose(std::move(result->file.reports));
        return;
    }
    awaiting_.reset();
    received_ = std::move(result->file);
}

float Plugin::received(MetarFile file, Clock::time_point sliceStart) {
    switch (file.outcome) {
    case ReadOutcome::Reports:
        break;
    case ReadOutcome::Changed:
        // Thrown away: the file is read again at the next check.
        seen_.reset();
        return kWatchSeconds;
    case ReadOutcome::Failed:
        seen_.reset();
        if (!failureLogged_) {
            failureLogged_ = true;
            host_.log(describeRead(file, path_, utcNow()));
        }
        return kWatchSeconds;
    case ReadOutcome::Unreadable:
    case ReadOutcome::TooLarge:
        // The file may well be right again soon: the weather stays as it
        // was. It is not read again until it changes.
        failureLogged_ = false;
        seen_ = file.identity;
        seenOutcome_ = file.outcome;
        host_.log(describeRead(file, path_, utcNow()));
        return kWatchSeconds;
    case ReadOutcome::Missing:
    case ReadOutcome::NotAFile:
    case ReadOutcome::NoReports:
    case ReadOutcome::Stale: {
        // No weather of now in it: nothing of ours stays either. It is not
        // read again until it changes.
        failureLogged_ = false;
        seen_ = file.identity;
        seenOutcome_ = file.outcome;
        noFile_ = !file.identity;
        const std::size_t removed = applier_.removeAll();
        if (file.outcome == ReadOutcome::Missing && removed > 0) {
            // It was there: the file that was applied has gone.
            host_.log("METAR.rwx is gone" + weatherBackAt(removed));
        } else {
            host_.log(describeRead(file, path_, utcNow(), removed));
        }
        return kWatchSeconds;
    }
    }
    failureLogged_ = false;
    seen_ = file.identity;
    seenOutcome_ = file.outcome;
    modifiedUtc_ = file.modifiedUtcSeconds;
    tooOld_ = file.tooOld;
    reader_.dispose(applier_.start(std::move(file.reports), immediatePending_, replacePending_));
    immediatePending_ = false;
    replacePending_ = false;
    return slice(sliceStart);
}

float Plugin::slice(Clock::time_point sliceStart) {
    if (!applier_.runSlice(sliceStart, utcNow())) {
        return kNextFrame;
    }
    reader_.dispose(applier_.finished());
    const ApplyCounts& counts = applier_.counts();
    std::string line = airports(counts.set) + " set from " + path_ + " written " +
                       clockTimeUtc(modifiedUtc_) + " UTC (" + std::to_string(counts.withoutQnh) +
                       " without QNH, " + std::to_string(counts.unknown) + " unknown to X-Plane, " +
                       std::to_string(tooOld_) + " too old";
    if (counts.set == 0 && counts.erased > 0) {
        line += weatherBackAt(counts.erased);
    } else if (counts.erased > 0) {
        line += "; " + std::to_string(counts.erased) + " no longer in the file erased";
    }
    host_.log(line + ")");
    return kWatchSeconds;
}

} // namespace nimb::xpplugin
