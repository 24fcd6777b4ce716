// Applying reports in slices of a frame's budget.
#include "xplane-plugin/applier.h"

#include <utility>

namespace nimb::xpplugin {

Applier::Applier(WeatherHost& host, Clock clock, std::chrono::microseconds budget)
    : host_(host), clock_(std::move(clock)), budget_(budget) {
    // Room for the stations of a whole cycle file, so that looking them up
    // in a frame does not pay for growing the table (the plugin starts
    // outside any frame).
    airports_.reserve(kExpectedStations);
}

std::vector<metar::Observation> Applier::start(std::vector<metar::Observation> reports,
                                               bool immediately) {
    std::vector<metar::Observation> old = std::exchange(reports_, std::move(reports));
    phase_ = Phase::Lookup;
    next_ = 0;
    firstSlice_ = true;
    immediately_ = immediately;
    counts_ = {};
    return old;
}

std::vector<metar::Observation> Applier::abandon() {
    phase_ = Phase::Idle;
    next_ = 0;
    return std::exchange(reports_, {});
}

void Applier::learn(Duration& estimate, Duration cost) {
    estimate = cost >= estimate ? cost : estimate - (estimate - cost) / 8;
}

bool Applier::runSlice(std::chrono::steady_clock::time_point sliceStart, UtcSeconds now) {
    if (phase_ == Phase::Idle) {
        return false;
    }
    const auto deadline = sliceStart + budget_;
    bool worked = false;
    if (phase_ == Phase::Lookup) {
        const std::size_t from = next_;
        const bool looked = lookUpAirports(deadline, worked);
        worked = worked || next_ != from;
        if (!looked) {
            return false;
        }
        phase_ = Phase::Set;
        next_ = 0;
    }
    return setRecords(deadline, worked, now);
}

// Looks up the stations not looked up before; true when none is left.
bool Applier::lookUpAirports(std::chrono::steady_clock::time_point deadline, bool& worked) {
    for (std::size_t step = 1; next_ < reports_.size(); ++next_, ++step) {
        // Passing over known stations costs little, but a whole cycle's worth
        // of them is worth a look at the clock now and then.
        if (step % kStepsBetweenClockChecks == 0 && clock_() > deadline) {
            return false;
        }
        const metar::Observation& report = reports_[next_];
        if (!report.qnhHpa || airports_.contains(report.station)) {
            continue;
        }
        if (worked && clock_() + lookupCost_ > deadline) {
            return false;
        }
        const auto before = clock_();
        airports_.emplace(report.station, host_.findAirport(report.station));
        learn(lookupCost_, clock_() - before);
        worked = true;
    }
    return true;
}

// One Begin/End pair with as many records as fit; true after the last.
bool Applier::setRecords(std::chrono::steady_clock::time_point deadline, bool worked,
                         UtcSeconds now) {
    if (worked && clock_() + updateCost_ + setCost_ > deadline) {
        return false;
    }
    if (firstSlice_) {
        counts_ = {};
    }
    const auto beginAt = clock_();
    host_.beginUpdate();
    const Duration beginCost = clock_() - beginAt;
    bool anySet = false;
    try {
        for (std::size_t step = 1; next_ < reports_.size(); ++next_, ++step) {
            if (step % kStepsBetweenClockChecks == 0 && clock_() + updateCost_ > deadline) {
                break;
            }
            const metar::Observation& report = reports_[next_];
            if (!report.qnhHpa) {
                ++counts_.withoutQnh;
                continue;
            }
            const auto airport = airports_.find(report.station);
            if (airport == airports_.end() || !airport->second) {
                ++counts_.unknown;
                continue;
            }
            if (anySet && clock_() + setCost_ + updateCost_ > deadline) {
                break;
            }
            const auto before = clock_();
            std::optional<XPLMWeatherInfo_t> record = buildRecord(report, *airport->second, now);
            host_.setAirport(report.station, *record);
            learn(setCost_, clock_() - before);
            ++counts_.set;
            anySet = true;
        }
    } catch (...) {
        // The update is closed in the callback that opened it, whatever happened.
        host_.endUpdate(!firstSlice_, false);
        mayHaveRecords_ = true;
        abandon();
        throw;
    }
    const bool last = next_ >= reports_.size();
    const auto endAt = clock_();
    host_.endUpdate(!firstSlice_, last && immediately_);
    learn(updateCost_, beginCost + (clock_() - endAt));
    mayHaveRecords_ = true;
    firstSlice_ = false;
    if (last) {
        phase_ = Phase::Idle;
    }
    return last;
}

} // namespace nimb::xpplugin
