// --wait-xplane: after a run that wrote METAR.rwx, looks twice a second at
// the Log.txt of the X-Plane 12 installation whose plugin reads it, until the
// plugin's line about that very file came or the time is up, and prints
// what X-Plane 12 applied, or that it has not. A newer run's watch replaces
// one still under way, which says its last look first.
#pragma once

#include "xplane/appliedlog.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace cli {

class XPlaneWait {
  public:
    using Prefix = std::function<std::string()>;

    // seconds: the time as printed; limit: the time awaited; ended: after
    // each watch has said its end.
    XPlaneWait(std::string log, int seconds, std::chrono::milliseconds limit, bool quiet,
               std::function<void()> ended);

    // Before X-Plane is told to reload: the log's end is taken before the
    // plugin can have read the new file. False when nothing is awaited.
    bool begin(const std::string& metarPath, Prefix prefix);

    void finishNow();

    // Ends a watch under way without a word.
    void drop();

  private:
    void conclude(nimb::xplane::AppliedWatch::State state);

    const std::string log_;
    const int seconds_; // as printed
    const std::chrono::milliseconds limit_;
    const bool quiet_;
    std::function<void()> ended_;
    Prefix prefix_;
    QTimer timer_;
    std::unique_ptr<nimb::xplane::AppliedWatch> watch_;
};

} // namespace cli
