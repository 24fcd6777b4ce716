#include "download/cycleupdate.h"

#include "download/populate.h"
#include "processing/processdata.h"
#include "settings/settings.h"

#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string_view>
#include <system_error>

namespace nimb {

namespace {

QString nameOf(const QDateTime& slot) {
    return QStringLiteral("%1Z.TXT").arg(slot.time().hour(), 2, 10, QLatin1Char('0'));
}

// From this minute of the hour on, the next hour's file holds the newest
// reports (the service fills it again from hh:45).
constexpr int kNextFileFromMinute = 45;

// The copies being written, by any update of the process: an update reads
// copies only once they are all written, whichever update wrote them (the
// window makes an update for every download).
std::mutex& writesMutex() {
    static std::mutex m;
    return m;
}
std::vector<std::shared_future<void>>& writes() {
    static auto* const w = new std::vector<std::shared_future<void>>; // never destroyed
    return *w;
}

// Runs f on a thread of its own; where no thread can be had, when its
// result is waited for.
template <typename F> auto aside(F f) {
    try {
        return std::async(std::launch::async, f);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(f));
    }
}

} // namespace

CycleUpdate::CycleUpdate(HTTPSocket* socket, QObject* parent)
    : QObject(parent), socket_(socket), clock_([] { return QDateTime::currentDateTimeUtc(); }),
      urlOf_([](int hour) { return settings::cycleUrl(hour); }), cache_(QString()) {
    cache_ = CycleCache(CycleCache::defaultFolder(&noCopiesBecause_));
    attach(socket, 0);
}

CycleUpdate::~CycleUpdate() {
    cancel();
    waitForCopies();
}

void CycleUpdate::setCacheFolder(const QString& folder) {
    waitForCopies();
    cache_ = CycleCache(folder);
    noCopiesBecause_.clear();
}

// The events of the transfer of file `index`, while the update is under way
// (a client whose file the update does not have is idle: a Close is
// followed by nothing).
void CycleUpdate::attach(HTTPSocket* socket, std::size_t index) {
    connect(socket, &HTTPSocket::PageReceived, this,
            [this, index](const QString&, int status, const InternetHeaders& headers,
                          const QByteArray& content) {
                if (active_ && index < files_.size())
                    pageReceived(index, status, headers, content);
            });
    connect(socket, &HTTPSocket::Error, this, [this, index](int, const QString& reason) {
        if (active_ && index < files_.size())
            transferFailed(index, reason);
    });
    connect(socket, &HTTPSocket::ReceiveProgress, this,
            [this, index](qint64 received, qint64 total, const QByteArray&) {
                if (!active_ || index >= files_.size())
                    return;
                Fetch& f = fetches_[index];
                f.received = received;
                if (total > 0)
                    f.length = total;
                emitProgress();
            });
}

HTTPSocket* CycleUpdate::socketFor(std::size_t index) {
    if (index == 0 || !socket_)
        return socket_;
    while (ownSockets_.size() < index) {
        ownSockets_.push_back(std::make_unique<HTTPSocket>());
        attach(ownSockets_.back().get(), ownSockets_.size());
    }
    HTTPSocket* s = ownSockets_[index - 1].get();
    s->setOptions(socket_->options());
    return s;
}

void CycleUpdate::closeTransfers() {
    if (socket_)
        socket_->Close();
    for (const auto& s : ownSockets_)
        s->Close();
}

std::vector<std::string_view> CycleUpdateResult::partTexts() const {
    std::vector<std::string_view> texts;
    for (const Part& p : parts)
        texts.emplace_back(text.constData() + p.offset, std::size_t(p.size));
    return texts;
}

std::string_view CycleUpdateResult::current() const {
    for (const Part& p : parts)
        if (p.role == CycleFile::Current)
            return std::string_view(text.constData() + p.offset, std::size_t(p.size));
    return std::string_view();
}

ProcessOptions processOptions(const CycleUpdateResult& result) {
    ProcessOptions options;
    options.rawText = result.current();
    const QDateTime started = result.startedUtc.toUTC();
    const QDate day = started.date();
    if (day.isValid()) {
        options.today = std::chrono::year_month_day(std::chrono::year(day.year()),
                                                    std::chrono::month(unsigned(day.month())),
                                                    std::chrono::day(unsigned(day.day())));
        options.now = std::chrono::sys_seconds(std::chrono::seconds(started.toSecsSinceEpoch()));
    }
    options.ageFromNow = true;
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
    waitForCopies();
    result_ = CycleUpdateResult();
    result_.startedUtc = clock_().toUTC();
    files_ = filesAt(result_.startedUtc, currentOnly);
    fetches_.assign(files_.size(), Fetch());
    bodies_.assign(files_.size(), QByteArray());
    missing_.assign(files_.size(), QString());
    toStore_.clear();
    active_ = true;
    if (!noCopiesBecause_.isEmpty()) {
        static std::atomic<bool> said{false};
        if (!said.exchange(true))
            qWarning("%s: no copies of the cycle files are kept, and every update downloads "
                     "them whole.",
                     qUtf8Printable(noCopiesBecause_));
    }
    // A copy is no larger than a transfer may bring.
    if (socket_)
        cache_.setMaxBodyBytes(socket_->maxBodyBytes());
    cache_.prune(result_.startedUtc);
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const CycleFile& file = files_[i];
        QList<QPair<QByteArray, QByteArray>> headers;
        std::optional<CycleCache::Copy>& copy = fetches_[i].copy;
        copy = cache_.find(file.slot);
        if (copy) {
            if (!copy->lastModified.isEmpty())
                headers.append({"If-Modified-Since", copy->lastModified});
            if (!copy->etag.isEmpty())
                headers.append({"If-None-Match", copy->etag});
        }
        url_ = urlOf_(file.slot.time().hour());
        emit fileStarted(file.name, int(i) + 1, int(files_.size()));
        HTTPSocket* socket = active_ ? socketFor(i) : nullptr;
        if (!socket)
            return; // a receiver cancelled, or the client is gone
        // the transfer starts from the event loop, with the others
        socket->Get(url_, headers);
    }
    emitProgress();
}

void CycleUpdate::cancel() {
    if (!active_)
        return;
    active_ = false;
    closeTransfers();
}

void CycleUpdate::waitForCopies() {
    std::vector<std::shared_future<void>> pending;
    {
        const std::lock_guard<std::mutex> lock(writesMutex());
        pending.swap(writes());
    }
    for (const std::shared_future<void>& w : pending)
        w.wait();
}

void CycleUpdate::pageReceived(std::size_t index, int status, const InternetHeaders& headers,
                               const QByteArray& content) {
    const CycleFile& file = files_[index];
    Fetch& f = fetches_[index];
    if (status == 304 && f.copy) {
        ++result_.reused;
        const QByteArray body = f.copy->body;
        f.copy.reset();
        f.length = 0; // nothing of it on the wire
        came(index, body);
        return;
    }
    if (status != 200) {
        if (file.role == CycleFile::Next && (status == 404 || status == 410))
            extraMissing(index, QStringLiteral("%1 was not there yet").arg(file.name));
        else if (file.role == CycleFile::Previous && (status == 404 || status == 410))
            extraMissing(index, QStringLiteral("%1 was not there").arg(file.name));
        else
            transferFailed(index, QStringLiteral("HTTP %1").arg(status));
        return;
    }
    f.copy.reset();
    f.received = f.length = content.size();
    toStore_.push_back(
        {file.slot, {content, headers.value("Last-Modified"), headers.value("ETag")}});
    came(index, content);
}

void CycleUpdate::came(std::size_t index, const QByteArray& body) {
    fetches_[index].state = Fetch::Came;
    bodies_[index] = body.isNull() ? QByteArray("") : body;
    // A current file without a single station report fails the update in
    // the processing, whatever the other files hold: they are not waited for.
    if (files_[index].role == CycleFile::Current &&
        !hasStationReport(std::string_view(body.constData(), std::size_t(body.size())))) {
        complete();
        return;
    }
    ended();
}

void CycleUpdate::transferFailed(std::size_t index, const QString& reason) {
    const CycleFile& file = files_[index];
    if (file.role == CycleFile::Current) {
        active_ = false;
        closeTransfers();
        emit failed(reason);
        return;
    }
    extraMissing(index, QStringLiteral("%1 could not be downloaded (%2)").arg(file.name, reason));
}

void CycleUpdate::extraMissing(std::size_t index, const QString& what) {
    fetches_[index].state = Fetch::Missing;
    fetches_[index].copy.reset();
    missing_[index] = what;
    ended();
}

// A file has ended: the update is complete once they all have.
void CycleUpdate::ended() {
    for (const Fetch& f : fetches_)
        if (f.state == Fetch::Coming) {
            emitProgress();
            return;
        }
    complete();
}

void CycleUpdate::complete() {
    closeTransfers(); // those still coming are not needed
    for (Fetch& f : fetches_)
        if (f.state == Fetch::Coming)
            f.state = Fetch::Missing;
    emitProgress();
    if (!active_)
        return; // a receiver cancelled
    for (const QString& what : missing_)
        if (!what.isEmpty())
            result_.missing.push_back(what.toStdString());
    writeCopies();
    finish();
}

// Writes the copies of the files that came whole beside whatever follows
// the update (the processing): each on a thread of its own, the last to end
// pruning the folder; waited for by the next update of the process and at
// the end of this object.
void CycleUpdate::writeCopies() {
    if (toStore_.empty() || !cache_.enabled())
        return;
    auto left = std::make_shared<std::atomic<std::size_t>>(toStore_.size());
    const std::lock_guard<std::mutex> lock(writesMutex());
    for (auto& [slot, copy] : toStore_)
        writes().push_back(aside(
            [cache = cache_, slot = slot, copy = std::move(copy), left, now = result_.startedUtc] {
                try {
                    cache.write(slot, copy);
                } catch (...) {
                    // out of memory and the like: a copy that is not written
                    // costs only the next update its bytes
                }
                if (left->fetch_sub(1) == 1)
                    cache.prune(now);
            }));
    toStore_.clear();
}

void CycleUpdate::emitProgress() {
    CycleProgress p;
    bool allTold = true;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        p.files << files_[i].name;
        const Fetch& f = fetches_[i];
        if (f.state != Fetch::Coming)
            ++p.done;
        if (f.state == Fetch::Missing)
            continue;
        p.received += f.received;
        p.total += std::max<qint64>(f.length, 0);
        allTold = allTold && f.length >= 0;
    }
    if (!allTold)
        p.total = 0;
    emit progress(p);
}

void CycleUpdate::finish() {
    active_ = false;
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < files_.size(); ++i)
        if (files_[i].role == CycleFile::Current && !bodies_[i].isNull())
            current = i;
    // The files as they came, one after the other: each is cut at its own
    // last line end by the processing, so nothing is added between them.
    // A current file without a single station report is taken alone.
    std::vector<std::size_t> taken;
    if (current && hasStationReport(std::string_view(bodies_[*current].constData(),
                                                     std::size_t(bodies_[*current].size())))) {
        for (CycleFile::Role role : {CycleFile::Previous, CycleFile::Current, CycleFile::Next})
            for (std::size_t i = 0; i < files_.size(); ++i)
                if (files_[i].role == role && !bodies_[i].isNull())
                    taken.push_back(i);
    } else if (current) {
        taken.push_back(*current);
    }
    if (taken.size() == 1) {
        result_.text = bodies_[taken.front()]; // shared, not copied
    } else {
        qsizetype size = 0;
        for (std::size_t i : taken)
            size += bodies_[i].size();
        result_.text.reserve(size);
        populateForWriting(result_.text.data(), std::size_t(size));
        for (std::size_t i : taken)
            result_.text += bodies_[i];
    }
    qsizetype offset = 0;
    for (std::size_t i : taken) {
        result_.parts.push_back({files_[i].role, offset, bodies_[i].size()});
        offset += bodies_[i].size();
    }
    const CycleUpdateResult result = result_;
    emit finished(result);
}

} // namespace nimb
