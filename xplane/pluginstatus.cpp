#include "xplane/pluginstatus.h"

#include "xplane/smallfile.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace nimb::xplane {

namespace {

constexpr std::string_view kFormLine = "Nimbulator plugin status 1";

// A value of an enumeration and the word the status file, the console and
// the window use for it.
template <class E> struct Named {
    E value;
    std::string_view word;
};

template <class E, std::size_t N>
std::optional<std::string_view> wordIn(const std::array<Named<E>, N>& names, E value) {
    for (const Named<E>& n : names) {
        if (n.value == value) {
            return n.word;
        }
    }
    return std::nullopt;
}

template <class E, std::size_t N>
std::optional<E> valueIn(const std::array<Named<E>, N>& names, std::string_view word) {
    for (const Named<E>& n : names) {
        if (n.word == word) {
            return n.value;
        }
    }
    return std::nullopt;
}

constexpr std::array<Named<StationState>, 8> kStates{{
    {StationState::Applied, "applied"},
    {StationState::Unknown, "unknown to X-Plane"},
    {StationState::TooOld, "too old"},
    {StationState::NilOnly, "NIL only"},
    {StationState::DatedAfterNow, "dated after now"},
    {StationState::NoQnh, "without QNH"},
    {StationState::Pending, "not yet applied"},
    {StationState::Erased, "removed"},
}};

constexpr std::array<Named<XPlaneWait>, 3> kWaits{{
    {XPlaneWait::NotNearest, "not among the nearest"},
    {XPlaneWait::NotRecalculated, "X-Plane not recalculated yet"},
    {XPlaneWait::NotAsked, "not asked yet"},
}};

// A text field on one line: tabs and line ends become blanks.
void appendText(std::string& out, std::string_view text) {
    for (char c : text) {
        out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    }
}

template <class T> void appendNumber(std::string& out, const std::optional<T>& value) {
    if (!value) {
        return;
    }
    char buffer[32];
    std::to_chars_result r{};
    if constexpr (std::is_floating_point_v<T>) {
        r = std::to_chars(buffer, buffer + sizeof buffer, *value, std::chars_format::fixed, 1);
    } else {
        r = std::to_chars(buffer, buffer + sizeof buffer, *value);
    }
    out.append(buffer, r.ptr);
}

void field(std::string& out) {
    out += '\t';
}

std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(tab + 1);
    }
}

// An empty field is none; anything but a whole number (or a decimal one for
// a floating type) is damage.
template <class T> bool readNumber(std::string_view text, std::optional<T>& value) {
    value.reset();
    if (text.empty()) {
        return true;
    }
    T v{};
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size()) {
        return false;
    }
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    value = v;
    return true;
}

template <class T> bool readRequired(std::string_view text, T& value) {
    std::optional<T> v;
    if (!readNumber(text, v) || !v) {
        return false;
    }
    value = *v;
    return true;
}

bool readStation(const std::vector<std::string_view>& f, StationStatus& s) {
    if (f.size() < 14 || f[1].empty()) {
        return false;
    }
    const std::optional<StationState> state = stateOfWord(f[3]);
    if (!state) {
        return false;
    }
    s.station = std::string(f[1]);
    s.state = *state;
    s.detail = std::string(f[4]);
    s.clouds = std::string(f[10]);
    s.xplaneWait = f.size() > 14 ? xplaneWaitOfWord(f[14]) : XPlaneWait::None;
    return readNumber(f[2], s.reportUtc) && readNumber(f[5], s.appliedUtc) &&
           readNumber(f[6], s.windDirectionDeg) && readNumber(f[7], s.windKt) &&
           readNumber(f[8], s.gustKt) && readNumber(f[9], s.visibilityM) &&
           readNumber(f[11], s.temperatureC) && readNumber(f[12], s.dewpointC) &&
           readNumber(f[13], s.qnhHpa);
}

bool readXPlane(const std::vector<std::string_view>& f, XPlaneShows& x,
                std::optional<bool>& detailed) {
    detailed.reset();
    if (f.size() > 8 && (f[8] == "0" || f[8] == "1")) {
        detailed = f[8] == "1";
    }
    return f.size() >= 8 && readRequired(f[2], x.readUtc) && readNumber(f[3], x.qnhHpa) &&
           readNumber(f[4], x.windDirectionDeg) && readNumber(f[5], x.windKt) &&
           readNumber(f[6], x.temperatureC) && readNumber(f[7], x.visibilityM);
}

Match within(bool ok) {
    return ok ? Match::Yes : Match::No;
}

} // namespace

std::string_view stateWord(StationState state) {
    return wordIn(kStates, state).value_or("not yet applied");
}

std::optional<StationState> stateOfWord(std::string_view word) {
    return valueIn(kStates, word);
}

std::string_view xplaneWaitWord(XPlaneWait wait) {
    return wordIn(kWaits, wait).value_or(std::string_view());
}

XPlaneWait xplaneWaitOfWord(std::string_view word) {
    return valueIn(kWaits, word).value_or(XPlaneWait::None);
}

bool lookedLately(const PluginStatus& status, std::int64_t nowUtc) {
    return status.lookedUtc && nowUtc - *status.lookedUtc <= kLookedLatelySeconds;
}

std::string pluginStatusPath(const std::string& xplaneRoot) {
    std::string path = xplaneRoot;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += "Output/";
    path += kStatusFileName;
    return path;
}

std::string formatStatusHead(const PluginStatus& status) {
    std::string out;
    out += kFormLine;
    out += "\nmetar\t";
    appendText(out, status.metarPath);
    field(out);
    appendNumber(out, std::optional(status.metarModifiedNs));
    field(out);
    appendNumber(out, std::optional(status.metarInode));
    out += "\nwritten\t";
    appendNumber(out, std::optional(status.writtenUtc));
    if (status.lookedUtc) {
        out += "\nlooked\t";
        appendNumber(out, status.lookedUtc);
    }
    out += "\noutcome\t";
    appendText(out, status.outcome);
    field(out);
    appendText(out, status.outcomeText);
    out += '\n';
    return out;
}

void appendStationLines(std::string& out, const StationStatus& s) {
    out += "station\t";
    appendText(out, s.station);
    field(out);
    appendNumber(out, s.reportUtc);
    field(out);
    out += stateWord(s.state);
    field(out);
    appendText(out, s.detail);
    field(out);
    appendNumber(out, s.appliedUtc);
    field(out);
    appendNumber(out, s.windDirectionDeg);
    field(out);
    appendNumber(out, s.windKt);
    field(out);
    appendNumber(out, s.gustKt);
    field(out);
    appendNumber(out, s.visibilityM);
    field(out);
    appendText(out, s.clouds);
    field(out);
    appendNumber(out, s.temperatureC);
    field(out);
    appendNumber(out, s.dewpointC);
    field(out);
    appendNumber(out, s.qnhHpa);
    if (s.xplaneWait != XPlaneWait::None) {
        field(out);
        out += xplaneWaitWord(s.xplaneWait);
    }
    out += '\n';
    if (s.xplane) {
        const XPlaneShows& x = *s.xplane;
        out += "xplane\t";
        appendText(out, s.station);
        field(out);
        appendNumber(out, std::optional(x.readUtc));
        field(out);
        appendNumber(out, x.qnhHpa);
        field(out);
        appendNumber(out, x.windDirectionDeg);
        field(out);
        appendNumber(out, x.windKt);
        field(out);
        appendNumber(out, x.temperatureC);
        field(out);
        appendNumber(out, x.visibilityM);
        if (s.xplaneDetailed) {
            field(out);
            out += *s.xplaneDetailed ? '1' : '0';
        }
        out += '\n';
    }
}

std::string formatPluginStatus(const PluginStatus& status) {
    std::string out = formatStatusHead(status);
    out.reserve(out.size() + status.stations.size() * 96);
    for (const StationStatus& s : status.stations) {
        appendStationLines(out, s);
    }
    return out;
}

std::optional<PluginStatus> parsePluginStatus(std::string_view text, std::size_t* damaged) {
    std::size_t bad = 0;
    auto nextLine = [&text]() {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        return line;
    };
    if (nextLine() != kFormLine) {
        return std::nullopt;
    }
    PluginStatus status;
    bool named = false;
    while (!text.empty()) {
        const std::string_view line = nextLine();
        const std::vector<std::string_view> f = splitTabs(line);
        if (f[0] == "metar") {
            if (f.size() < 4 || !readRequired(f[2], status.metarModifiedNs) ||
                !readRequired(f[3], status.metarInode)) {
                return std::nullopt;
            }
            status.metarPath = std::string(f[1]);
            named = true;
        } else if (f[0] == "written") {
            if (f.size() < 2 || !readRequired(f[1], status.writtenUtc)) {
                ++bad;
            }
        } else if (f[0] == "looked") {
            std::int64_t looked = 0;
            if (f.size() >= 2 && readRequired(f[1], looked)) {
                status.lookedUtc = looked;
            } else {
                ++bad;
            }
        } else if (f[0] == "outcome") {
            status.outcome = std::string(f.size() > 1 ? f[1] : std::string_view());
            status.outcomeText = std::string(f.size() > 2 ? f[2] : std::string_view());
        } else if (f[0] == "station") {
            StationStatus s;
            if (readStation(f, s)) {
                status.stations.push_back(std::move(s));
            } else {
                ++bad;
            }
        } else if (f[0] == "xplane") {
            XPlaneShows x;
            std::optional<bool> detailed;
            // It belongs to the station line just before it.
            if (!status.stations.empty() && f.size() > 1 &&
                f[1] == status.stations.back().station && readXPlane(f, x, detailed)) {
                status.stations.back().xplane = x;
                status.stations.back().xplaneDetailed = detailed;
            } else {
                ++bad;
            }
        }
    }
    if (damaged) {
        *damaged = bad;
    }
    if (!named) {
        return std::nullopt;
    }
    return status;
}

StatusFile readStatusFile(const std::string& path) {
    StatusFile file;
    file.path = path;
    SmallFile read = readSmallFile(path, kMaxPluginStatusBytes);
    file.what = std::move(read.what);
    switch (read.kind) {
    case SmallFile::Kind::Read:
        break;
    case SmallFile::Kind::Missing:
        file.kind = StatusFile::Kind::Missing;
        return file;
    case SmallFile::Kind::NotAFile:
        file.kind = StatusFile::Kind::NotAFile;
        return file;
    case SmallFile::Kind::TooLarge:
        file.kind = StatusFile::Kind::TooLarge;
        return file;
    case SmallFile::Kind::Unreadable:
        file.kind = StatusFile::Kind::Unreadable;
        return file;
    }
    file.status = parsePluginStatus(read.text, &file.damagedLines);
    file.kind = file.status ? StatusFile::Kind::Read : StatusFile::Kind::NotAStatus;
    if (!file.status) {
        file.damagedLines = 0;
    }
    return file;
}

Match Matches::overall() const {
    bool any = false;
    for (Match m : {qnh, wind, temperature, visibility}) {
        if (m == Match::No) {
            return Match::No;
        }
        any = any || m == Match::Yes;
    }
    return any ? Match::Yes : Match::Unknown;
}

Matches matchesOf(const StationStatus& s) {
    Matches m;
    if (!s.xplane) {
        return m;
    }
    const XPlaneShows& x = *s.xplane;
    if (s.qnhHpa && x.qnhHpa) {
        m.qnh = within(std::fabs(*s.qnhHpa - *x.qnhHpa) <= kQnhToleranceHpa);
    }
    if (s.windKt && x.windKt) {
        bool ok = std::fabs(*s.windKt - *x.windKt) <= kWindSpeedToleranceKt;
        // A calm or variable wind has no direction to compare.
        if (ok && s.windDirectionDeg && x.windDirectionDeg && *s.windKt >= kCalmWindKt &&
            *x.windKt >= kCalmWindKt) {
            int apart = std::abs(*s.windDirectionDeg - *x.windDirectionDeg) % 360;
            apart = apart > 180 ? 360 - apart : apart;
            ok = apart <= kWindDirectionToleranceDeg;
        }
        m.wind = within(ok);
    }
    if (s.temperatureC && x.temperatureC) {
        m.temperature =
            within(std::fabs(*s.temperatureC - *x.temperatureC) <= kTemperatureToleranceC);
    }
    if (s.visibilityM && x.visibilityM) {
        const double reported = *s.visibilityM;
        const double shown = *x.visibilityM;
        m.visibility =
            within((reported >= kVisibilityUnlimitedM && shown >= kVisibilityUnlimitedM) ||
                   std::fabs(reported - shown) <= kVisibilityToleranceFraction * reported);
    }
    return m;
}

bool blended(const StationStatus& s) {
    return s.xplane && s.xplaneDetailed == false;
}

std::string shortValues(const StationStatus& s) {
    std::string out;
    char buffer[64];
    auto add = [&out](std::string_view part) {
        if (!out.empty()) {
            out += ' ';
        }
        out += part;
    };
    if (s.windKt) {
        std::string wind = s.windDirectionDeg ? std::to_string(*s.windDirectionDeg) : "VRB";
        wind += '/';
        wind += std::to_string(static_cast<int>(std::lround(*s.windKt)));
        if (s.gustKt) {
            wind += 'G';
            wind += std::to_string(static_cast<int>(std::lround(*s.gustKt)));
        }
        add(wind);
    }
    if (s.visibilityM) {
        std::snprintf(buffer, sizeof buffer, "%04d", *s.visibilityM > 9999 ? 9999 : *s.visibilityM);
        add(buffer);
    }
    if (!s.clouds.empty()) {
        add(s.clouds);
    }
    if (s.temperatureC) {
        auto degrees = [](double c) {
            const long v = std::lround(c);
            std::string d = v < 0 ? "M" : "";
            const std::string digits = std::to_string(v < 0 ? -v : v);
            return d + (digits.size() < 2 ? "0" : "") + digits;
        };
        std::string t = degrees(*s.temperatureC) + "/";
        if (s.dewpointC) {
            t += degrees(*s.dewpointC);
        }
        add(t);
    }
    if (s.qnhHpa) {
        std::snprintf(buffer, sizeof buffer, "Q%04ld", std::lround(*s.qnhHpa));
        add(buffer);
    }
    return out;
}

} // namespace nimb::xplane
