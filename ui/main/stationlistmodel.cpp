#include "ui/main/stationlistmodel.h"

#include "metar/category.h"
#include "metar/decode.h"
#include "metar/describe.h"
#include "processing/reportline.h"
#include "state/clock.h"
#include "ui/main/pluginstatuswatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

using nimb::xplane::StationState;
using nimb::xplane::StationStatus;

QString fromStd(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Now in minutes since 1970, and today's UTC date, which a report's day is
// resolved against.
struct Now {
    std::int64_t minute;
    std::chrono::year_month_day today;
};
Now nowUtc() {
    const std::int64_t seconds = nimbclock::now().toSecsSinceEpoch();
    const std::int64_t minute = seconds >= 0 ? seconds / 60 : (seconds - 59) / 60;
    const std::int64_t day = minute >= 0 ? minute / 1440 : (minute - 1439) / 1440;
    return Now{minute, std::chrono::year_month_day(
                           std::chrono::sys_days(std::chrono::days(static_cast<int>(day))))};
}

// "12 min", "3 h", "16 d"; "ahead" for a report dated after now.
QString ageWords(std::int64_t minutes) {
    if (minutes < 0)
        return QStringLiteral("ahead");
    return minutes < 60     ? QStringLiteral("%1 min").arg(minutes)
           : minutes < 1440 ? QStringLiteral("%1 h").arg(minutes / 60)
                            : QStringLiteral("%1 d").arg(minutes / 1440);
}

// "16:55 UTC".
QString utcTime(std::int64_t seconds) {
    const std::int64_t inDay = ((seconds % 86400) + 86400) % 86400;
    return QStringLiteral("%1:%2 UTC")
        .arg(inDay / 3600, 2, 10, QLatin1Char('0'))
        .arg(inDay % 3600 / 60, 2, 10, QLatin1Char('0'));
}

// Whether the status's report is the one of `line`: the same day of the
// month, hour and minute (each side resolves the month on its own).
bool sameReport(const StationStatus& status, const nimb::ReportLine& line) {
    if (!status.reportUtc || !line.timeKnown())
        return true;
    const std::int64_t s = *status.reportUtc;
    // Rounded down, without overflowing for any time a damaged file gives.
    const std::int64_t days = s / 86400 - (s % 86400 < 0 ? 1 : 0);
    const std::chrono::year_month_day date(
        std::chrono::sys_days(std::chrono::days(static_cast<int>(days))));
    const std::int64_t inDay = s - days * 86400;
    return static_cast<int>(unsigned(date.day())) == line.day && inDay / 3600 == line.hour &&
           inDay % 3600 / 60 == line.minute;
}

} // namespace

QString StationListModel::xplaneStateWord(StationState state) {
    switch (state) {
    case StationState::Applied:
        return QStringLiteral("applied");
    case StationState::Unknown:
        return QStringLiteral("unknown");
    case StationState::TooOld:
        return QStringLiteral("too old");
    case StationState::NilOnly:
        return QStringLiteral("NIL only");
    case StationState::DatedAfterNow:
        return QStringLiteral("future");
    case StationState::NoQnh:
        return QStringLiteral("no QNH");
    case StationState::Pending:
        return QStringLiteral("not yet");
    case StationState::Erased:
        return QStringLiteral("removed");
    }
    return QStringLiteral("not yet");
}

namespace {

QString windWords(std::optional<int> direction, double knots) {
    const long speed = std::lround(knots);
    if (speed == 0)
        return QStringLiteral("wind calm");
    return direction ? QStringLiteral("wind %1\u00b0 %2 kt").arg(*direction).arg(speed)
                     : QStringLiteral("wind variable %1 kt").arg(speed);
}

// "800 m", "2.4 km", "10 km or more".
QString visibilityWords(double metres) {
    if (metres >= nimb::xplane::kVisibilityUnlimitedM)
        return QStringLiteral("visibility 10 km or more");
    if (metres < 1000)
        return QStringLiteral("visibility %1 m").arg(std::lround(metres));
    return QStringLiteral("visibility %1 km").arg(std::round(metres / 100) / 10);
}

QString qnhWords(double hpa) {
    return QStringLiteral("QNH %1 hPa").arg(std::lround(hpa));
}

QString temperatureWords(double celsius) {
    return QStringLiteral("temperature %1 \u00b0C").arg(std::lround(celsius));
}

// What X-Plane showed at the airport, and what of the report it does not
// match: "X-Plane shows QNH 1012 hPa, wind 240° 12 kt (asked at 17:02 UTC);
// the report's wind 250° 20 kt is not what X-Plane shows", "(asked at ...,
// blended: ...)" when X-Plane had no report of the airport itself there;
// without its values, why the plugin has not asked (the status's words).
QString xplaneShowsWords(const StationStatus& s) {
    if (!s.xplane) {
        // Why the plugin has not asked X-Plane there, as the status says it.
        const std::string_view wait = nimb::xplane::xplaneWaitWord(s.xplaneWait);
        return QStringLiteral("what X-Plane shows there is not known yet") +
               (wait.empty() ? QString() : QStringLiteral(": ") + fromStd(wait)) +
               QStringLiteral(" (the plugin asks near the aircraft)");
    }
    const nimb::xplane::XPlaneShows& x = *s.xplane;
    QStringList shows;
    if (x.qnhHpa)
        shows << qnhWords(*x.qnhHpa);
    if (x.windKt)
        shows << windWords(x.windDirectionDeg, *x.windKt);
    if (x.temperatureC)
        shows << temperatureWords(*x.temperatureC);
    if (x.visibilityM)
        shows << visibilityWords(*x.visibilityM);
    QString text = QStringLiteral("X-Plane shows ") +
                   (shows.isEmpty() ? QStringLiteral("none of the report's values")
                                    : shows.join(QStringLiteral(", "))) +
                   QStringLiteral(" (asked at ") + utcTime(x.readUtc);
    if (nimb::xplane::blended(s))
        text += QStringLiteral(", ") + fromStd(nimb::xplane::kBlendedWord) +
                QStringLiteral(": X-Plane has no report of the airport itself there");
    text += QLatin1Char(')');
    const nimb::xplane::Matches m = nimb::xplane::matchesOf(s);
    QStringList unlike;
    using nimb::xplane::Match;
    if (m.qnh == Match::No)
        unlike << qnhWords(*s.qnhHpa);
    if (m.wind == Match::No)
        unlike << windWords(s.windDirectionDeg, *s.windKt);
    if (m.temperature == Match::No)
        unlike << temperatureWords(*s.temperatureC);
    if (m.visibility == Match::No)
        unlike << visibilityWords(*s.visibilityM);
    if (!unlike.isEmpty())
        text += QStringLiteral("; the report's ") + unlike.join(QStringLiteral(", ")) +
                (unlike.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are")) +
                QStringLiteral(" not what X-Plane shows");
    return text;
}

// The tool tip's line about X-Plane 12 for the report of `line`.
QString xplaneWords(const ListStatus& xplane, const nimb::ReportLine& line) {
    if (xplane.notLooking)
        return QStringLiteral("Not in X-Plane 12 now (") + fromStd(xplane.why) +
               QStringLiteral(").");
    if (!xplane.current)
        return QStringLiteral("Not yet applied in X-Plane 12: ") + fromStd(xplane.why) +
               QLatin1Char('.');
    const QString station = fromStd(line.station);
    const StationStatus* s = xplane.find(line.station);
    if (!s)
        return QStringLiteral("The plugin's status does not name %1.").arg(station);
    if (!sameReport(*s, line))
        return QStringLiteral("X-Plane 12 has another report of %1 (%2).")
            .arg(station, utcTime(*s->reportUtc));
    QString text;
    switch (s->state) {
    case StationState::Applied:
        text = (s->appliedUtc ? QStringLiteral("In X-Plane 12 since ") + utcTime(*s->appliedUtc)
                              : QStringLiteral("In X-Plane 12")) +
               QStringLiteral("; ") + xplaneShowsWords(*s);
        break;
    case StationState::Unknown:
        text = QStringLiteral("Not in X-Plane 12: its navigation data has no airport ") + station;
        break;
    case StationState::TooOld:
        text = QStringLiteral("Not in X-Plane 12: the report is older than the plugin applies");
        break;
    case StationState::NilOnly:
        text = QStringLiteral("Not in X-Plane 12: METAR.rwx holds only NIL reports of it");
        break;
    case StationState::DatedAfterNow:
        text = QStringLiteral("Not in X-Plane 12: the report is dated after now");
        break;
    case StationState::NoQnh:
        text = QStringLiteral("Not in X-Plane 12: the report has no altimeter setting, so "
                              "X-Plane keeps its own weather there");
        break;
    case StationState::Pending:
        text = QStringLiteral("Not yet applied in X-Plane 12");
        break;
    case StationState::Erased:
        text = QStringLiteral("Removed from X-Plane 12, which has its own weather there again");
        break;
    }
    if (!s->detail.empty())
        text += QStringLiteral("; not set: ") + fromStd(s->detail);
    return text + QLatin1Char('.');
}

// The sort keys: 32 bits a row, smaller first; the row's index below them
// keeps rows of one key in the file's order.
constexpr std::uint32_t kNoKey = std::numeric_limits<std::uint32_t>::max();

std::uint32_t stationKey(std::string_view text) {
    const std::optional<nimb::ReportLine> line = nimb::readReportLine(text);
    if (!line)
        return kNoKey;
    // The first letter highest, so that the numbers compare as the codes.
    std::uint32_t key = 0;
    for (char c : line->station)
        key = key << 8 | static_cast<unsigned char>(c);
    return key;
}

std::uint32_t ageKey(std::string_view text, const nimb::ReportClock& clock) {
    const std::optional<nimb::ReportLine> line = nimb::readReportLine(text);
    if (!line)
        return kNoKey;
    const std::optional<std::int64_t> minute = clock.utcMinute(*line);
    if (!minute || *minute < 0 || *minute >= std::int64_t(kNoKey) - 1)
        return kNoKey - 1;
    return kNoKey - 2 - static_cast<std::uint32_t>(*minute); // the newest first
}

std::uint32_t categoryKey(std::string_view text) {
    const std::optional<nimb::metar::Observation> report = nimb::metar::decode(text);
    if (!report)
        return kNoKey;
    const std::optional<nimb::metar::FlightCategory> category =
        nimb::metar::flightCategory(*report);
    // LIFR first: the enumerators run from VFR to LIFR.
    return category ? 3 - static_cast<std::uint32_t>(*category) : 4;
}

} // namespace

StationListModel::StationListModel(QObject* parent) : QAbstractListModel(parent) {}

StationListModel::~StationListModel() = default;

void StationListModel::clear(const QByteArray& text) {
    if (!rebuilding_) {
        beginResetModel();
        rebuilding_ = true;
    }
    // A raw-data array borrows bytes that may go away with their owner; it
    // has no allocation of its own, so its capacity is below its size.
    text_ = text.capacity() < text.size() ? QByteArray(text.constData(), text.size()) : text;
    rows_.reset(std::string_view(text_.constData(), std::size_t(text_.size())));
    missing_.clear();
    shown_.clear();
}

// A rebuild's rows go straight in, a million and more: the rebuild's end
// sorts them and tells the views.
void StationListModel::append(std::string_view row) {
    if (!rebuilding_)
        return appendAlone(row);
    rows_.append(row);
}

void StationListModel::append(std::span<const std::string_view> rows) {
    if (!rebuilding_) {
        for (std::string_view row : rows)
            appendAlone(row);
        return;
    }
    rows_.append(rows);
}

void StationListModel::appendAlone(std::string_view row) {
    const int at = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), at, at);
    rows_.append(row);
    // In a sorted list: below the sorted rows until the next sort.
    if (order_ != Order::File)
        shown_.push_back(static_cast<std::uint32_t>(rows_.size() - 1));
    endInsertRows();
}

void StationListModel::appendMissing(std::string_view station, std::string_view why) {
    const bool signal = !rebuilding_;
    const int at = rowCount();
    if (signal)
        beginInsertRows(QModelIndex(), at, at);
    missing_.push_back(Missing{std::string(station), std::string(why)});
    if (signal)
        endInsertRows();
}

void StationListModel::complete() {
    if (!rebuilding_)
        return;
    releaseTextIfSparse();
    sortRows();
    rebuilding_ = false;
    endResetModel();
}

void StationListModel::releaseTextIfSparse() {
    // A quarter: the copy costs less than a quarter of the text, and the
    // memory kept falls to what the list shows.
    if (text_.isEmpty() || rows_.viewedBytes() > std::size_t(text_.size()) / 4)
        return;
    if (rows_.copyOut())
        text_ = QByteArray();
}

void StationListModel::removeAt(std::size_t index) {
    if (index >= rows_.size())
        return;
    const bool signal = !rebuilding_;
    int shownAt = static_cast<int>(index);
    if (!shown_.empty())
        shownAt = static_cast<int>(std::find(shown_.begin(), shown_.end(), index) - shown_.begin());
    if (signal)
        beginRemoveRows(QModelIndex(), shownAt, shownAt);
    rows_.removeAt(index);
    if (!shown_.empty()) {
        shown_.erase(shown_.begin() + shownAt);
        for (std::uint32_t& r : shown_)
            if (r > index)
                --r;
    }
    if (signal)
        endRemoveRows();
}

void StationListModel::setOrder(Order order) {
    if (order == order_)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The rows the views hold on to (the selection, the current row) stay
    // with their stations.
    const QModelIndexList held = persistentIndexList();
    std::vector<std::optional<std::size_t>> heldRows;
    heldRows.reserve(std::size_t(held.size()));
    for (const QModelIndex& index : held)
        heldRows.push_back(rowIndexOf(index.row()));
    order_ = order;
    sortRows();
    QModelIndexList moved;
    moved.reserve(held.size());
    for (qsizetype i = 0; i < held.size(); ++i) {
        int shownAt = held[i].row(); // a missing station's row keeps its place
        if (const std::optional<std::size_t> r = heldRows[std::size_t(i)]; r && !shown_.empty())
            shownAt =
                static_cast<int>(std::find(shown_.begin(), shown_.end(), *r) - shown_.begin());
        else if (r)
            shownAt = static_cast<int>(*r);
        moved << index(shownAt, 0);
    }
    changePersistentIndexList(held, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void StationListModel::sortRows() {
    shown_.clear();
    if (order_ == Order::File || rows_.size() == 0)
        return;
    const Now now = nowUtc();
    const nimb::ReportClock clock(now.today);
    // Each key with its row's index in one word: sorting the words keeps
    // rows of one key in the file's order.
    std::vector<std::uint64_t> keyed(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const std::string_view text = rows_.row(i);
        const std::uint32_t key = order_ == Order::Station ? stationKey(text)
                                  : order_ == Order::Age   ? ageKey(text, clock)
                                                           : categoryKey(text);
        keyed[i] = std::uint64_t(key) << 32 | i;
    }
    std::sort(keyed.begin(), keyed.end());
    shown_.resize(keyed.size());
    for (std::size_t i = 0; i < keyed.size(); ++i)
        shown_[i] = static_cast<std::uint32_t>(keyed[i]);
}

std::optional<std::size_t> StationListModel::rowIndexOf(int shownRow) const {
    if (shownRow < 0 || std::size_t(shownRow) >= rows_.size())
        return std::nullopt;
    return shown_.empty() ? std::size_t(shownRow) : std::size_t(shown_[std::size_t(shownRow)]);
}

void StationListModel::setXPlane(std::shared_ptr<const ListStatus> status) {
    const bool wasShown = xplaneShown();
    xplane_ = std::move(status);
    const int rows = rowCount();
    if (rows == 0)
        return;
    if (wasShown != xplaneShown()) {
        // The rows grow or lose the state's place: a layout of the rows.
        emit layoutAboutToBeChanged();
        emit layoutChanged();
        return;
    }
    emit dataChanged(index(0, 0), index(rows - 1, 0),
                     {XPlaneStateRole, MatchRole, Qt::ToolTipRole});
}

bool StationListModel::xplaneShown() const {
    return xplane_ && xplane_->shown;
}

int StationListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return static_cast<int>(
        std::min<std::size_t>(rows_.size() + missing_.size(), std::numeric_limits<int>::max()));
}

Qt::ItemFlags StationListModel::flags(const QModelIndex& index) const {
    if (index.isValid() && !rowIndexOf(index.row()))
        return Qt::ItemNeverHasChildren; // a missing station's row: greyed, never chosen
    return QAbstractListModel::flags(index);
}

QVariant StationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() != 0 || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    const std::optional<std::size_t> at = rowIndexOf(index.row());
    if (!at) {
        const Missing& missing = missing_[std::size_t(index.row()) - rows_.size()];
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return fromStd(missing.why);
        return QVariant();
    }
    return stationData(row(*at), role);
}

QVariant StationListModel::stationData(std::string_view text, int role) const {
    switch (role) {
    case Qt::DisplayRole:
        return fromStd(text);
    case Qt::ToolTipRole: {
        // The report in plain words, decoded when the pointer rests on it;
        // a row that is no report has none (the list's own help shows).
        const std::optional<nimb::metar::Observation> report = nimb::metar::decode(text);
        if (!report)
            return QVariant();
        QString tip = fromStd(nimb::metar::describe(*report));
        if (xplaneShown())
            if (const std::optional<nimb::ReportLine> line = nimb::readReportLine(text))
                tip += QLatin1Char('\n') + xplaneWords(*xplane_, *line);
        return tip;
    }
    case AgeRole: {
        const std::optional<nimb::ReportLine> line = nimb::readReportLine(text);
        if (!line)
            return QVariant();
        const Now now = nowUtc();
        const std::optional<std::int64_t> minute = nimb::resolveUtcMinute(*line, now.today);
        return minute ? QVariant(ageWords(now.minute - *minute)) : QVariant();
    }
    case CategoryRole: {
        const std::optional<nimb::metar::Observation> report = nimb::metar::decode(text);
        if (!report)
            return QVariant();
        const std::optional<nimb::metar::FlightCategory> category =
            nimb::metar::flightCategory(*report);
        return category ? QVariant(fromStd(nimb::metar::categoryWord(*category))) : QVariant();
    }
    case XPlaneStateRole:
    case MatchRole: {
        if (!xplaneShown())
            return QVariant();
        const std::optional<nimb::ReportLine> line = nimb::readReportLine(text);
        if (!line)
            return QVariant();
        if (!xplane_->current)
            return role == XPlaneStateRole ? QVariant(xplaneStateWord(StationState::Pending))
                                           : QVariant();
        const StationStatus* s = xplane_->find(line->station);
        if (!s || !sameReport(*s, *line))
            return QVariant();
        if (role == XPlaneStateRole)
            return xplaneStateWord(s->state);
        if (s->state != StationState::Applied)
            return QVariant();
        switch (nimb::xplane::matchesOf(*s).overall()) {
        case nimb::xplane::Match::Yes:
            return QStringLiteral("\u2714");
        case nimb::xplane::Match::No:
            return QStringLiteral("\u2718");
        case nimb::xplane::Match::Unknown:
            break;
        }
        return QVariant();
    }
    default:
        return QVariant();
    }
}
