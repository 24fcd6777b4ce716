#include "console/statuscommand.h"

#include "console/messages.h"
#include "console/options.h"
#include "xplane/metarstate.h"
#include "xplane/plugininstall.h"
#include "xplane/pluginstatus.h"
#include "xplane/xplane.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <langinfo.h>
#include <string_view>
#include <strings.h>
#include <system_error>

namespace cli {

namespace {

namespace xp = nimb::xplane;

// The match marks: the check and the cross where the terminal shows UTF-8,
// words everywhere else.
struct Marks {
    std::string_view yes;
    std::string_view no;
};

Marks marksOfLocale() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = ::nl_langinfo(CODESET);
    const bool utf8 = codeset != nullptr &&
                      (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "utf8") == 0);
    return utf8 ? Marks{"\u2714", "\u2718"} : Marks{"ok", "off"};
}

// "16:50Z"; blanks of the same width when there is no time.
std::string zuluTime(const std::optional<std::int64_t>& utc, bool zulu = true) {
    if (!utc) {
        return zulu ? "      " : "     ";
    }
    const std::time_t t = static_cast<std::time_t>(*utc);
    std::tm at{};
    char text[16] = {};
    if (::gmtime_r(&t, &at) == nullptr || std::strftime(text, sizeof text, "%H:%M", &at) == 0) {
        return zulu ? "--:--Z" : "--:--";
    }
    return std::string(text) + (zulu ? "Z" : "");
}

// What X-Plane showed, value by value in the form of the report's values,
// each with its mark: "X-Plane: Q1012 ✔ 240/12 ✔ 05/ ✘ 9999 ✔". A value
// that cannot be compared has none.
std::string xplaneShows(const xp::StationStatus& station, const Marks& marks) {
    const xp::XPlaneShows& x = *station.xplane;
    const xp::Matches m = xp::matchesOf(station);
    std::string text = "X-Plane:";
    bool any = false;
    // A value given: put into a station of its own, in the report's form.
    const auto add = [&](bool given, xp::Match match, auto put) {
        if (!given)
            return;
        xp::StationStatus value;
        put(value);
        text += " " + xp::shortValues(value);
        if (match != xp::Match::Unknown)
            text += " " + std::string(match == xp::Match::Yes ? marks.yes : marks.no);
        any = true;
    };
    add(x.qnhHpa.has_value(), m.qnh, [&](xp::StationStatus& v) { v.qnhHpa = x.qnhHpa; });
    add(x.windKt.has_value(), m.wind, [&](xp::StationStatus& v) {
        v.windKt = x.windKt;
        v.windDirectionDeg = x.windDirectionDeg;
    });
    add(x.temperatureC.has_value(), m.temperature,
        [&](xp::StationStatus& v) { v.temperatureC = x.temperatureC; });
    add(x.visibilityM.has_value(), m.visibility, [&](xp::StationStatus& v) {
        v.visibilityM = static_cast<int>(std::lround(std::clamp(*x.visibilityM, 0.0, 99999.0)));
    });
    return any ? text : text + " no values";
}

// "EDDF  16:50Z  applied 16:55  240/12 9999 FEW030 05/01 Q1012  X-Plane: Q1012 ✔ 240/12 ✔"
std::string stationLine(const xp::StationStatus& s, const Marks& marks) {
    std::string line =
        s.station + "  " + zuluTime(s.reportUtc) + "  " + std::string(xp::stateWord(s.state));
    if (s.state == xp::StationState::Applied && s.appliedUtc) {
        line += " " + zuluTime(s.appliedUtc, false);
    }
    if (const std::string values = xp::shortValues(s); !values.empty()) {
        line += "  " + values;
    }
    if (!s.detail.empty()) {
        line += "  values dropped: " + s.detail;
    }
    if (s.xplane) {
        line += "  " + xplaneShows(s, marks);
        if (xp::blended(s)) {
            line += " (" + std::string(xp::kBlendedWord) + ")";
        }
    } else if (const std::string_view wait = xp::xplaneWaitWord(s.xplaneWait); !wait.empty()) {
        line += "  X-Plane: " + std::string(wait);
    }
    return line;
}

bool isFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

} // namespace

int statusCommand(const std::optional<std::string>& given) {
    const xp::InstallationSearch search = xp::findInstallations(xp::defaultListFolder());
    std::string root;
    if (given) {
        const std::string folder = absoluteFolder(*given);
        if (!isFolder(folder))
            return usageError("--xplane-status: there is no folder " + folder);
        const std::optional<std::string> found = xp::xplane12RootOf(folder, search.installations);
        if (!found)
            return usageError("--xplane-status: " + folder +
                              " is no X-Plane 12 installation (it holds no \"Output/real "
                              "weather/\" folder, and X-Plane's lists do not name it as 12)");
        root = *found;
    } else {
        const xp::PluginTarget chosen = xp::onlyXPlane12(search, "--xplane-status");
        if (!chosen.folder)
            return usageError(chosen.error);
        root = *chosen.folder;
    }

    const std::int64_t now = std::time(nullptr);
    const xp::StatusFile file = xp::readStatusFile(xp::pluginStatusPath(root));
    if (!file.status) {
        // What the plugin would read, when it tells nothing about it.
        printLine(stdout, xp::metarStateText(xp::metarFileState(root),
                                             xp::placeName(root, search.installations), now));
        printLine(stderr,
                  "nimbulator: " +
                      xp::noStatusText(file, root,
                                       "nimbulator --install-xplane-plugin=\"" + root + "\""));
        return 1;
    }
    const xp::PluginStatus& status = *file.status;
    const std::int64_t written = status.metarModifiedNs / 1'000'000'000;
    printLine(stdout, "Output/" + std::string(xp::kStatusFileName) + " of " + root +
                          ": METAR.rwx written " + xp::utcTimeText(written, now, true) + ", " +
                          xp::ageText(written, now) + "; " + xp::stateCounts(status));
    if (status.outcome != "applied" && !status.outcomeText.empty())
        printLine(stdout, "The plugin: " + status.outcomeText);
    const Marks marks = marksOfLocale();
    std::string lines;
    for (const xp::StationStatus& station : status.stations)
        lines += stationLine(station, marks) + "\n";
    std::fputs(lines.c_str(), stdout);
    std::fflush(stdout);
    if (file.damagedLines > 0)
        printLine(stderr, "nimbulator: warning: " + std::to_string(file.damagedLines) +
                              (file.damagedLines == 1 ? " damaged line" : " damaged lines") +
                              " of " + file.path + " passed over");

    // A status its plugin has not rewritten for minutes was left by an
    // X-Plane that has ended: what it says is what X-Plane flew then.
    if (const std::string notLooking = xp::notLookingText(status, now); !notLooking.empty())
        printLine(stderr, "nimbulator: " + notLooking);

    const xp::StatusCheck check = xp::checkStatus(status, root + "/METAR.rwx");
    if (!check.current()) {
        printLine(stderr, "nimbulator: " + xp::staleStatusText(status, check, root, now));
        return 1;
    }
    return 0;
}

} // namespace cli
