#include "download/cycleupdate.h"

#include "processing/processdata.h"
#include "settings/settings.h"

#include <QTimeZone>

#include <chrono>
#include <string_view>

namespace nimb {

namespace {

QString nameOf(const QDateTime& slot) {
    return QStringLiteral("%1Z.TXT").arg(slot.time().hour(), 2, 10, QLatin1Char('0'));
}

// From this minute of the hour on, the next hour's file holds the newest
// reports (the service fills it again from hh:45).
constexpr int kNextFileFromMinute = 45;

} // namespace

CycleUpdate::CycleUpdate(HTTPSocket* socket, QObject* parent)
    : QObject(parent), socket_(socket), clock_([] { return QDateTime::currentDateTimeUtc(); }),
      urlOf_([](int hour) { return settings::cycleUrl(hour); }),
      cache_(CycleCache::defaultFolder()) {
    connect(socket, &HTTPSocket::PageReceived, this,
            [this](const QString&, int status, const InternetHeaders& headers,
                   const QByteArray& content) {
                if (active_)
                    pageReceived(status, headers, content);
            });
    connect(socket, &HTTPSocket::Error, this, [this](int, const QString& reason) {
        if (active_)
            transferFailed(reason);
    });
}

ProcessOptions processOptions(const CycleUpdateResult& result) {
    ProcessOptions options;
    options.rawText =
        std::string_view(result.current.constData(), std::size_t(result.current.size()));
    const QDate day = result.startedUtc.toUTC().date();
    if (day.isValid())
        options.today = std::chrono::year_month_day(std::chrono::year(day.year()),
                                                    std::chrono::month(unsigned(day.month())),
                                                    std::chrono::day(unsigned(day.day())));
    return options;
}

std::vector<CycleFile> CycleUpdate::filesAt(const QDateTime& now, bool currentOnly) {
    const QDateTime utc = now.toUTC();
    const QDateTime current(utc.date(), QTime(utc.time().hour(), 0), QTimeZone::utc());
    std::vector<CycleFile> files{{current, nameOf(current), CycleFile::Current}};
    if (currentOnly)
        return files;
    const QDateTime previous = current.addSecs(-3600);
    files.push_back({previous, nameOf(previous), CycleFile::Previous});
    if (utc.time().minute() >= kNextFileFromMinute) {
        const QDateTime next = current.addSecs(3600);
        files.push_back({next, nameOf(next), CycleFile::Next});
    }
    return files;
}

void CycleUpdate::start(bool currentOnly) {
    cancel();
    result_ = CycleUpdateResult();
    result_.startedUtc = clock_().toUTC();
    files_ = filesAt(result_.startedUtc, currentOnly);
    bodies_.assign(files_.size(), QByteArray());
    at_ = 0;
    active_ = true;
    cache_.prune(result_.startedUtc);
    next();
}

void CycleUpdate::cancel() {
    if (!active_)
        return;
    active_ = false;
    if (socket_)
        socket_->Close();
}

void CycleUpdate::next() {
    if (at_ >= files_.size() || decided()) {
        finish();
        return;
    }
    const CycleFile& file = files_[at_];
    QList<QPair<QByteArray, QByteArray>> headers;
    copy_ = cache_.find(file.slot);
    if (copy_) {
        if (!copy_->lastModified.isEmpty())
            headers.append({"If-Modified-Since", copy_->lastModified});
        if (!copy_->etag.isEmpty())
            headers.append({"If-None-Match", copy_->etag});
    }
    url_ = urlOf_(file.slot.time().hour());
    emit fileStarted(file.name, int(at_) + 1, int(files_.size()));
    if (!active_ || !socket_)
        return; // a receiver cancelled
    socket_->Get(url_, headers);
}

void CycleUpdate::pageReceived(int status, const InternetHeaders& headers,
                               const QByteArray& content) {
    const CycleFile& file = files_[at_];
    if (status == 304 && copy_) {
        ++result_.reused;
        done(copy_->body);
        return;
    }
    if (status != 200) {
        if (file.role == CycleFile::Next && (status == 404 || status == 410))
            extraMissing(QStringLiteral("%1 was not there yet").arg(file.name));
        else if (file.role == CycleFile::Previous && (status == 404 || status == 410))
            extraMissing(QStringLiteral("%1 was not there").arg(file.name));
        else
            transferFailed(QStringLiteral("HTTP %1").arg(status));
        return;
    }
    cache_.store(file.slot, {content, headers.value("Last-Modified"), headers.value("ETag")},
                 result_.startedUtc);
    done(content);
}

bool CycleUpdate::decided() const {
    // A current file without a single station report fails the update in
    // the processing, whatever the other files hold: they are not fetched.
    for (std::size_t i = 0; i < at_ && i < files_.size(); ++i)
        if (files_[i].role == CycleFile::Current)
            return !hasStationReport(
                std::string_view(bodies_[i].constData(), std::size_t(bodies_[i].size())));
    return false;
}

void CycleUpdate::transferFailed(const QString& reason) {
    const CycleFile& file = files_[at_];
    if (file.role == CycleFile::Current) {
        active_ = false;
        emit failed(reason);
        return;
    }
    extraMissing(QStringLiteral("%1 could not be downloaded (%2)").arg(file.name, reason));
}

void CycleUpdate::extraMissing(const QString& what) {
    result_.missing.push_back(what.toStdString());
    ++at_;
    next();
}

void CycleUpdate::done(const QByteArray& body) {
    bodies_[at_] = body.isNull() ? QByteArray("") : body;
    ++at_;
    next();
}

void CycleUpdate::finish() {
    active_ = false;
    for (std::size_t i = 0; i < files_.size(); ++i)
        if (files_[i].role == CycleFile::Current)
            result_.current = bodies_[i];
    const std::string_view current(result_.current.constData(),
                                   std::size_t(result_.current.size()));
    if (!hasStationReport(current)) {
        result_.merged = result_.current;
    } else {
        qsizetype size = 0;
        for (const QByteArray& b : bodies_)
            size += b.size() + 1;
        result_.merged.reserve(size);
        for (CycleFile::Role role : {CycleFile::Previous, CycleFile::Current, CycleFile::Next}) {
            for (std::size_t i = 0; i < files_.size(); ++i) {
                if (files_[i].role != role || bodies_[i].isNull())
                    continue;
                result_.merged += bodies_[i];
                // the next file's first date line starts a line of its own
                if (!bodies_[i].isEmpty() && !bodies_[i].endsWith('\n'))
                    result_.merged += '\n';
            }
        }
    }
    const CycleUpdateResult result = result_;
    emit finished(result);
}

} // namespace nimb
