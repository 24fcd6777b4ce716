#include "console/xplanewait.h"

#include "console/clocks.h"
#include "console/messages.h"

#include <algorithm>
#include <ctime>
#include <optional>

namespace cli {

XPlaneWait::XPlaneWait(std::string log, int seconds, std::chrono::milliseconds limit, bool quiet,
                       std::function<void()> ended)
    : log_(std::move(log)), seconds_(seconds), limit_(limit), quiet_(quiet),
      ended_(std::move(ended)) {
    timer_.setInterval(std::max(1, secondMs() / 2));
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (watch_)
            conclude(watch_->look(nimb::xplane::AppliedWatch::Clock::now()));
    });
}

bool XPlaneWait::begin(const std::string& metarPath, Prefix prefix) {
    finishNow();
    std::optional<nimb::xplane::AppliedFile> file = nimb::xplane::appliedFileOf(metarPath);
    if (!file)
        return false;
    prefix_ = std::move(prefix);
    watch_ = std::make_unique<nimb::xplane::AppliedWatch>(log_, std::move(*file), limit_,
                                                          nimb::xplane::AppliedWatch::Clock::now());
    if (!quiet_)
        printLine(stderr, prefix_() + text::waiting(seconds_, metarPath));
    timer_.start();
    return true;
}

void XPlaneWait::finishNow() {
    if (watch_)
        conclude(watch_->finish());
}

void XPlaneWait::drop() {
    timer_.stop();
    watch_.reset();
}

void XPlaneWait::conclude(nimb::xplane::AppliedWatch::State state) {
    using State = nimb::xplane::AppliedWatch::State;
    if (state == State::Waiting)
        return;
    const std::string said =
        state == State::Applied ? nimb::xplane::appliedText(*watch_->airports(), std::time(nullptr))
                                : std::string(nimb::xplane::kNotAppliedText);
    drop();
    printLine(stdout, prefix_() + said);
    if (ended_)
        ended_();
}

} // namespace cli
