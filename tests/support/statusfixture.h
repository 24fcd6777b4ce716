// The plugin's status file as the tests write it: a status of METAR.rwx as
// it is now, EDDF's record of a report, and the file written as the plugin
// writes it (a new file renamed over the old one).
#pragma once

#include "xplane/pluginstatus.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace teststatus {

// A status of METAR.rwx at metarPath as it is now, applied (its time of
// change moved by offNs: of another version of the file).
inline nimb::xplane::PluginStatus describing(const std::string& metarPath, std::int64_t offNs = 0) {
    struct stat st {};
    ::stat(metarPath.c_str(), &st);
    nimb::xplane::PluginStatus status;
    status.metarPath = metarPath;
    status.metarModifiedNs =
        std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec + offNs;
    status.metarInode = st.st_ino;
    status.outcome = "applied";
    return status;
}

// EDDF's record as "EDDF ddhhmmZ 24012KT 9999 FEW030 05/01 Q1012" gives it,
// of a report made at reportUtc; an applied one was set 5 min 2 s later.
inline nimb::xplane::StationStatus
eddf(std::int64_t reportUtc,
     nimb::xplane::StationState state = nimb::xplane::StationState::Applied) {
    nimb::xplane::StationStatus s;
    s.station = "EDDF";
    s.reportUtc = reportUtc;
    s.state = state;
    if (state == nimb::xplane::StationState::Applied)
        s.appliedUtc = reportUtc + 5 * 60 + 2;
    s.windDirectionDeg = 240;
    s.windKt = 12;
    s.visibilityM = 9999;
    s.clouds = "FEW030";
    s.temperatureC = 5;
    s.dewpointC = 1;
    s.qnhHpa = 1012;
    return s;
}

// Writes `status` to path as the plugin does: whole into a new file, renamed
// over the old one. False when it could not.
inline bool writeStatus(const std::string& path, const nimb::xplane::PluginStatus& status) {
    const std::string fresh = path + ".new";
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        out << nimb::xplane::formatPluginStatus(status);
        if (!out.flush())
            return false;
    }
    return std::rename(fresh.c_str(), path.c_str()) == 0;
}

} // namespace teststatus
