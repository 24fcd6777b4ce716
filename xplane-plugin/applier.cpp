// Applying reports in slices of a frame's budget.
#include "xplane-plugin/applier.h"

#include <utility>

namespace nimb::xpplugin {

Applier::Applier(WeatherHost& host, Clock clock, std::chrono::microseconds budget)
    : host_(host), clock_(std::move(clock)), budget_(budget) {}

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
        if (!lookUpAirports(deadline, worked)) {
            return false;
        }
        phase_ = Phase::Set;
        next_ = 0;
    }
    return setRecords(deadline, worked, now);
}

// Looks up the stations not looked up before; true when none is left.
bool Applier::lookUpAirports(std::chrono::steady_clock::time_point deadline, bool& worked) {
    for (; next_ < reports_.size(); ++next_) {
        const metar::Observation& report = reports_[next_];
        if (!report.qnhHpa || airports_.contains(report.station)) {
            continue;
        }
        if (worked && clock_() + lookupCost_ > deadline) {
            return false;
        }
        const auto before = clock_();
        std::optional<float> elevation = host_.findAirport(report.station);
        learn(lookupCost_, clock_() - before);
        airports_.emplace(report.station, elevation);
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
        for (; next_ < reports_.size(); ++next_) {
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
            std::optional<XPLMWeatherInfo_t> record = buildRecord(report, *airport->second, now);
            const auto before = clock_();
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
