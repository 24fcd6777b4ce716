#include "download/httpsocket.h"

#include "download/curlapi.h"

#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtGlobal>

#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>

#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int defaultConnectMs = 30000;
constexpr int defaultStallMs = 60000;
constexpr qint64 defaultMaxBody = qint64(64) * 1024 * 1024;
// A transfer must bring at least this much in every stall period.
constexpr qint64 minBytesPerPeriod = 1024;
// All response headers together. Below curl's own limit for one header line
// (CURL_MAX_HTTP_HEADER, 100 KiB), so that a line curl refuses has always
// brought more bytes than this.
constexpr qint64 maxHeaderBytes = 64 * 1024;
// curl's receive buffer. The library's default of 16 kB costs a read and a
// write callback for every 16 kB; this is the size the curl tool uses.
constexpr long receiveBufferBytes = 100 * 1024;

// Codes of libcurl versions newer than the oldest one the client runs with,
// by number, with the version of the loaded library that brought them: the
// build's headers may not name them.
constexpr int curleTooLarge = 100; // CURLE_TOO_LARGE, from 8.6.0
constexpr unsigned tooLargeSince = 0x080600;

int stallFromEnvironment() {
    bool ok = false;
    const double seconds = qEnvironmentVariable("NIMBULATOR_STALL_SECONDS").toDouble(&ok);
    if (!ok || !(seconds > 0) || seconds > 24 * 3600)
        return defaultStallMs;
    return qMax(1, int(seconds * 1000));
}

// The notifiers of one socket that curl asked us to watch.
struct Watch {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
    int waiting = 0; // bytes in the socket at the last look, already counted
};

// Why the client itself gave a transfer up.
enum class Refusal { None, BodyTooLarge, HeadersTooLarge, Encoding, Silent, TooSlow };

// Only "identity" (or nothing at all) leaves the body as the server's text.
// Every Content-Encoding header counts, and a list is never identity.
bool plainEncoding(const InternetHeaders& headers) {
    for (const auto& e : headers.entries()) {
        if (e.first.compare("Content-Encoding", Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray coding = e.second.trimmed();
        if (!coding.isEmpty() && coding.compare("identity", Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

} // namespace

struct HTTPSocket::Private {
    HTTPSocket* q = nullptr;
    // libcurl, loaded at the first Get; until then multi is null.
    const nimb::curl::Api* curl = nullptr;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* requestHeaders = nullptr;
    QTimer curlTimer;   // curl's own timeout
    QTimer stallTimer;  // nothing received for this long ends the transfer
    QTimer periodTimer; // every stall period: too few bytes end the transfer
    QHash<curl_socket_t, Watch> watches;

    int connectMs = defaultConnectMs;
    int stallMs = stallFromEnvironment();
    qint64 maxBody = defaultMaxBody;

    // The transfer in progress.
    quint64 generation = 0; // changes with every Get and Close
    QString url;
    int status = 0;
    InternetHeaders headers;
    qint64 contentLength = 0;
    QByteArray body;
    qint64 reported = 0; // body bytes already handed out by ReceiveProgress
    bool headersComplete = false;
    Refusal refusal = Refusal::None;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // What came from the server. `arrived` counts the bytes seen waiting in
    // the socket before curl reads them, so a header line still in progress
    // counts too; `delivered` what curl handed to the callbacks.
    bool connected = false;
    qint64 arrived = 0;
    qint64 arrivedAtConnect = 0;
    qint64 delivered = 0;
    qint64 headerBytes = 0;
    qint64 periodArrived = 0; // arrived and delivered when the period began
    qint64 periodDelivered = 0;
    // A period brought too little: the next sign of the server ends the
    // transfer as too slow; if none comes, the stall limit ends it.
    bool condemned = false;

    // Set while the error of a library that could not be loaded waits for
    // the event loop.
    bool failing = false;

    // Maps the pages of a large body ahead of the transfer (prefaultBody).
    std::thread prefault;

    bool ready(QString& reason);
    void prefaultBody();
    void stop();
    void drive(curl_socket_t socket, int events);
    void deliver();
    QString reasonFor(CURLcode code) const;
    qint64 countArrivals();
    bool heard(qint64 fresh);
    bool takeBytes(size_t n);
    void keepAlive(qint64 arrivedBefore, qint64 deliveredBefore);
    void periodEnded();
    void stallEnded();
    void abandon(Refusal why);

    static int socketCallback(CURL*, curl_socket_t s, int what, void* userp, void*);
    static int timerCallback(CURLM*, long timeoutMs, void* userp);
    static size_t headerCallback(char* data, size_t size, size_t count, void* userp);
    static size_t writeCallback(char* data, size_t size, size_t count, void* userp);
    static int connectedCallback(void* userp, char*, char*, int, int);
};

int HTTPSocket::Private::connectedCallback(void* userp, char*, char*, int, int) {
    // Connected (TLS included): from now on the stall limit counts. The
    // first stall period begins with the first byte of the response, so the
    // time the server takes to answer is left to the stall limit alone.
    auto* d = static_cast<Private*>(userp);
    d->connected = true;
    d->arrivedAtConnect = d->arrived;
    d->stallTimer.start(d->stallMs);
    return CURL_PREREQFUNC_OK;
}

// Adds the bytes that arrived in the watched sockets since the last look and
// returns how many. Called around every curl action: what curl reads inside
// one was counted before it, what it leaves is not counted twice.
qint64 HTTPSocket::Private::countArrivals() {
    qint64 fresh = 0;
    for (auto it = watches.begin(); it != watches.end(); ++it) {
        if (!it->read)
            continue;
        int waiting = 0;
        if (::ioctl(int(it.key()), FIONREAD, &waiting) != 0)
            continue;
        if (waiting > it->waiting)
            fresh += waiting - it->waiting;
        it->waiting = waiting;
    }
    arrived += fresh;
    return fresh;
}

// Bytes came, outside curl. Returns false when that ended the transfer (the
// Error is out; the object may be gone).
bool HTTPSocket::Private::heard(qint64 fresh) {
    if (!connected || fresh <= 0)
        return true;
    if (condemned) {
        abandon(Refusal::TooSlow);
        return false;
    }
    keepAlive(arrived - fresh, delivered);
    return true;
}

// The callbacks' share of the same: false refuses the bytes. Before the
// connection is complete (a proxy's answer to CONNECT) only the connect limit
// counts.
bool HTTPSocket::Private::takeBytes(size_t n) {
    delivered += qint64(n);
    if (!connected)
        return true;
    if (condemned) {
        refusal = Refusal::TooSlow;
        return false;
    }
    keepAlive(arrived, delivered - qint64(n));
    return true;
}

// The server is alive: the stall limit starts again, and a stall period
// begins unless one runs, counting from before the bytes just seen.
void HTTPSocket::Private::keepAlive(qint64 arrivedBefore, qint64 deliveredBefore) {
    stallTimer.start(stallMs);
    if (!periodTimer.isActive()) {
        periodArrived = arrivedBefore;
        periodDelivered = deliveredBefore;
        periodTimer.start(stallMs);
    }
}

void HTTPSocket::Private::periodEnded() {
    if (!easy)
        return;
    // Bytes waiting in the socket have been received, even when the event
    // loop has not come round to them yet.
    if (const qint64 fresh = countArrivals(); fresh > 0)
        stallTimer.start(stallMs);
    const qint64 got = qMax(arrived - periodArrived, delivered - periodDelivered);
    if (got >= minBytesPerPeriod) {
        periodArrived = arrived;
        periodDelivered = delivered;
        return;
    }
    if (got == 0) {
        abandon(Refusal::Silent);
        return;
    }
    // Too little, but whether the server is still trickling or has stopped
    // shows only later: the next byte ends the transfer as too slow, the
    // stall limit as timed out.
    periodTimer.stop();
    condemned = true;
}

void HTTPSocket::Private::stallEnded() {
    if (!easy)
        return;
    if (connected) {
        const qint64 fresh = countArrivals();
        if (fresh > 0) {
            heard(fresh);
            return;
        }
    }
    abandon(Refusal::Silent);
}

void HTTPSocket::Private::abandon(Refusal why) {
    refusal = why;
    const QString reason = reasonFor(CURLE_OPERATION_TIMEDOUT);
    stop();
    emit q->Error(int(CURLE_OPERATION_TIMEDOUT), reason);
}

int HTTPSocket::Private::socketCallback(CURL*, curl_socket_t s, int what, void* userp, void*) {
    auto* d = static_cast<Private*>(userp);
    Watch& w = d->watches[s];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    auto retire = [](QSocketNotifier*& n) {
        if (n) {
            n->setEnabled(false);
            n->deleteLater(); // it may be the one whose signal is running
            n = nullptr;
        }
    };
    if (what == CURL_POLL_REMOVE) {
        retire(w.read);
        retire(w.write);
        d->watches.remove(s);
        return 0;
    }
    if (wantRead && !w.read) {
        w.read = new QSocketNotifier(qintptr(s), QSocketNotifier::Read, d->q);
        QObject::connect(w.read, &QSocketNotifier::activated, d->q,
                         [d, s] { d->drive(s, CURL_CSELECT_IN); });
    } else if (!wantRead) {
        retire(w.read);
    }
    if (wantWrite && !w.write) {
        w.write = new QSocketNotifier(qintptr(s), QSocketNotifier::Write, d->q);
        QObject::connect(w.write, &QSocketNotifier::activated, d->q,
                         [d, s] { d->drive(s, CURL_CSELECT_OUT); });
    } else if (!wantWrite) {
        retire(w.write);
    }
    return 0;
}

int HTTPSocket::Private::timerCallback(CURLM*, long timeoutMs, void* userp) {
    auto* d = static_cast<Private*>(userp);
    if (timeoutMs < 0)
        d->curlTimer.stop();
    else
        d->curlTimer.start(int(qMin<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

size_t HTTPSocket::Private::headerCallback(char* data, size_t size, size_t count, void* userp) {
    auto* d = static_cast<Private*>(userp);
    const size_t n = size * count;
    if (!d->takeBytes(n))
        return 0; // ends the transfer
    d->headerBytes += qint64(n);
    if (d->headerBytes > maxHeaderBytes) {
        d->refusal = Refusal::HeadersTooLarge;
        return 0;
    }
    QByteArray line(data, qsizetype(n));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) { // a new response (also after a 1xx)
        d->headers.clear();
        d->contentLength = 0;
        d->headersComplete = false;
        const QList<QByteArray> parts = line.split(' ');
        d->status = parts.size() > 1 ? parts.at(1).toInt() : 0;
        return n;
    }
    if (line.isEmpty()) {
        d->headersComplete = true;
        // An encoded body is not the text it stands for, and curl is not
        // asked to decode it: refused before any of it arrives. An interim
        // 1xx response has no body.
        if ((d->status < 100 || d->status >= 200) && !plainEncoding(d->headers)) {
            d->refusal = Refusal::Encoding;
            return 0;
        }
        const QByteArray length = d->headers.value("Content-length").trimmed();
        bool ok = false;
        const qint64 value = length.toLongLong(&ok);
        d->contentLength = ok && value > 0 ? value : 0;
        if (d->contentLength > d->maxBody) {
            d->refusal = Refusal::BodyTooLarge;
            return 0; // ends the transfer
        }
        if (d->contentLength > 0) {
            d->body.reserve(qsizetype(d->contentLength));
            d->prefaultBody();
        }
        return n;
    }
    if ((line.startsWith(' ') || line.startsWith('\t')) && d->headers.count() > 0) {
        // a folded line continues the previous header
        auto entries = d->headers.entries();
        auto last = entries.takeLast();
        d->headers.clear();
        for (const auto& e : entries)
            d->headers.append(e.first, e.second);
        d->headers.append(last.first, last.second + ' ' + line.trimmed());
        return n;
    }
    const int colon = int(line.indexOf(':'));
    if (colon > 0)
        d->headers.append(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    return n;
}

size_t HTTPSocket::Private::writeCallback(char* data, size_t size, size_t count, void* userp) {
    auto* d = static_cast<Private*>(userp);
    const size_t n = size * count;
    if (!d->takeBytes(n))
        return 0;
    if (d->body.size() + qint64(n) > d->maxBody) {
        d->refusal = Refusal::BodyTooLarge;
        return 0; // ends the transfer with a write error
    }
    d->body.append(data, qsizetype(n));
    return n;
}

// A body of many megabytes costs a page fault, a fresh zeroed page, for every
// 4 KiB it grows: as much time as the transfer itself. A second thread asks
// the kernel to map the reserved pages (MADV_POPULATE_WRITE, which never
// changes a byte already there) while the transfer fills them, so the faults
// are taken on another core. Where the kernel has no such advice nothing
// happens and the pages fault in as before.
void HTTPSocket::Private::prefaultBody() {
    constexpr qsizetype kWorthIt = qsizetype(4) << 20;
    if (prefault.joinable() || body.capacity() < kWorthIt)
        return;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(body.data());
    const std::uintptr_t first = (begin + std::uintptr_t(page) - 1) & ~(std::uintptr_t(page) - 1);
    const std::uintptr_t end = (begin + std::uintptr_t(body.capacity())) & ~(std::uintptr_t(page) - 1);
    if (end <= first)
        return;
#ifdef MADV_POPULATE_WRITE
    try {
        prefault = std::thread([first, end] {
            ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
        });
    } catch (const std::system_error&) {
        // no thread: the pages fault in as the body grows
    }
#endif
}

void HTTPSocket::Private::stop() {
    ++generation;
    failing = false;
    // The body's buffer outlives the advice that maps it.
    if (prefault.joinable())
        prefault.join();
    stallTimer.stop();
    periodTimer.stop();
    if (easy) {
        curl->multi_remove_handle(multi, easy); // removes the sockets' watches
        curl->easy_cleanup(easy);
        easy = nullptr;
    }
    curlTimer.stop();
    for (auto& w : watches) {
        for (QSocketNotifier* n : {w.read, w.write})
            if (n) {
                n->setEnabled(false);
                n->deleteLater();
            }
    }
    watches.clear();
    reported = 0;
}

void HTTPSocket::Private::drive(curl_socket_t socket, int events) {
    if (!easy)
        return;
    if (!heard(countArrivals()))
        return;
    int running = 0;
    curl->multi_socket_action(multi, socket, events, &running);
    if (easy && !heard(countArrivals()))
        return;
    deliver();
}

void HTTPSocket::Private::deliver() {
    // Events go out only here, after curl has returned, so that a handler may
    // call Get, Close or drop the object.
    QPointer<HTTPSocket> alive(q);
    const quint64 gen = generation;
    if (body.size() > reported) {
        // The new piece is handed out as a view into the body, not as a copy.
        // `keep` holds the body's buffer while the signal runs, so the view
        // stays valid for every receiver even when one of them calls Get or
        // Close or deletes the object.
        const QByteArray keep = body;
        const QByteArray piece =
            QByteArray::fromRawData(keep.constData() + reported, keep.size() - reported);
        reported = keep.size();
        emit q->ReceiveProgress(keep.size(), contentLength, piece);
        if (!alive || generation != gen)
            return;
    }
    int left = 0;
    while (CURLMsg* msg = curl->multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE || msg->easy_handle != easy)
            continue;
        CURLcode result = msg->data.result;
        if (result == CURLE_OK && !headersComplete)
            result = CURLE_GOT_NOTHING; // the connection ended inside the headers
        // After a period that brought too little, even the end of the
        // response is the server's next sign: too slow.
        if (condemned) {
            refusal = Refusal::TooSlow;
            if (result == CURLE_OK)
                result = CURLE_OPERATION_TIMEDOUT;
        }
        long responseCode = 0;
        curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &responseCode);
        const QString reason = result == CURLE_OK ? QString() : reasonFor(result);
        const QString requested = url;
        const int code = responseCode > 0 ? int(responseCode) : status;
        const InternetHeaders got = headers;
        QByteArray content;
        content.swap(body);
        stop();
        if (result == CURLE_OK)
            emit q->PageReceived(requested, code, got, content);
        else
            emit q->Error(int(result), reason);
        return;
    }
}

QString HTTPSocket::Private::reasonFor(CURLcode code) const {
    switch (refusal) {
    case Refusal::BodyTooLarge:
        return QStringLiteral("response too large");
    case Refusal::HeadersTooLarge:
        return QStringLiteral("response headers too large");
    case Refusal::Encoding:
        return QStringLiteral("unexpected content encoding");
    case Refusal::Silent:
        return QStringLiteral("timed out");
    case Refusal::TooSlow:
        return QStringLiteral("too slow");
    case Refusal::None:
        break;
    }
    if (!headersComplete) {
        // A single header line over CURL_MAX_HTTP_HEADER is refused by curl
        // before the header callback sees it: as "Out of memory" up to 8.5,
        // as CURLE_TOO_LARGE from 8.6 on. Out of memory counts as that only
        // when more header bytes than our own limit have come.
        if (int(code) == curleTooLarge && curl->versionNum >= tooLargeSince)
            return QStringLiteral("response headers too large");
        if (code == CURLE_OUT_OF_MEMORY && arrived - arrivedAtConnect > maxHeaderBytes)
            return QStringLiteral("response headers too large");
    }
    long osErrno = 0;
    if (easy)
        curl->easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        if (osErrno == ECONNREFUSED)
            return QStringLiteral("connection refused");
        if (osErrno == ENETUNREACH || osErrno == EHOSTUNREACH)
            return QStringLiteral("network unreachable");
        return QStringLiteral("could not connect");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("host not found");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("proxy not found");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("timed out");
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("transfer incomplete");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("no response");
    case CURLE_RECV_ERROR:
        if (osErrno == ECONNRESET)
            return QStringLiteral("connection reset");
        return QStringLiteral("receive error");
    case CURLE_SEND_ERROR:
        return QStringLiteral("send error");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return status == 0 && url.startsWith(QLatin1String("http"), Qt::CaseInsensitive)
                   ? QStringLiteral("bad response")
                   : QStringLiteral("unsupported address");
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("bad address");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("TLS failure");
    default:
        return QString::fromUtf8(curl->easy_strerror(code));
    }
}

HTTPSocket::HTTPSocket(QObject* parent) : QObject(parent), d(new Private) {
    d->q = this;
    d->curlTimer.setSingleShot(true);
    QObject::connect(&d->curlTimer, &QTimer::timeout, this,
                     [this] { d->drive(CURL_SOCKET_TIMEOUT, 0); });
    d->stallTimer.setSingleShot(true);
    QObject::connect(&d->stallTimer, &QTimer::timeout, this, [this] { d->stallEnded(); });
    // A coarse timer may end a period early, with fewer bytes in it.
    d->periodTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&d->periodTimer, &QTimer::timeout, this, [this] { d->periodEnded(); });
}

// Loads libcurl (once for the process) and sets up this client's multi
// handle, at the first Get; false with the reason when the library cannot be
// loaded.
bool HTTPSocket::Private::ready(QString& reason) {
    if (multi)
        return true;
    std::string error;
    curl = nimb::curl::api(&error);
    if (!curl) {
        reason = QString::fromStdString(error);
        return false;
    }
    multi = curl->multi_init();
    if (!multi) {
        reason = QStringLiteral("cannot load the HTTP library (%1: no transfer handle)")
                     .arg(QLatin1String(nimb::curl::libraryName()));
        return false;
    }
    curl->multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Private::socketCallback);
    curl->multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl->multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Private::timerCallback);
    curl->multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    // The request carries Accept, Accept-Language and Host only: the entries
    // without a value take curl's own headers out.
    for (const char* h : {"Accept: */*", "Accept-Language: en", "User-Agent:", "Expect:",
                          "Connection:", "Proxy-Connection:", "Pragma:"})
        requestHeaders = curl->slist_append(requestHeaders, h);
    return true;
}

HTTPSocket::~HTTPSocket() {
    d->stop();
    if (d->multi)
        d->curl->multi_cleanup(d->multi);
    if (d->requestHeaders)
        d->curl->slist_free_all(d->requestHeaders);
    delete d;
}

void HTTPSocket::Get(const QString& url) {
    d->stop();
    d->url = url;
    d->status = 0;
    d->headers.clear();
    d->contentLength = 0;
    d->body = QByteArray();
    d->headersComplete = false;
    d->refusal = Refusal::None;
    d->connected = false;
    d->arrived = 0;
    d->arrivedAtConnect = 0;
    d->delivered = 0;
    d->headerBytes = 0;
    d->condemned = false;
    d->errorBuffer[0] = 0;

    QString failure;
    CURL* e = d->ready(failure) ? d->curl->easy_init() : nullptr;
    if (!e) {
        // Reported from the event loop, as every other failure: nothing is
        // delivered from inside Get. Get or Close before then cancel it.
        if (failure.isEmpty())
            failure = QStringLiteral("cannot start a transfer");
        d->failing = true;
        const quint64 gen = d->generation;
        QTimer::singleShot(0, this, [this, gen, failure] {
            if (d->generation != gen || !d->failing)
                return;
            d->stop();
            emit Error(int(CURLE_FAILED_INIT), failure);
        });
        return;
    }
    d->easy = e;
    const QByteArray address = url.toUtf8();
    d->curl->easy_setopt(e, CURLOPT_URL, address.constData()); // curl keeps a copy
    d->curl->easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    d->curl->easy_setopt(e, CURLOPT_HTTPGET, 1L);
    d->curl->easy_setopt(e, CURLOPT_HTTPHEADER, d->requestHeaders);
    d->curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    d->curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    d->curl->easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    d->curl->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(d->connectMs));
    d->curl->easy_setopt(e, CURLOPT_ERRORBUFFER, d->errorBuffer);
    d->curl->easy_setopt(e, CURLOPT_HEADERFUNCTION, &Private::headerCallback);
    d->curl->easy_setopt(e, CURLOPT_HEADERDATA, d);
    d->curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, &Private::writeCallback);
    d->curl->easy_setopt(e, CURLOPT_WRITEDATA, d);
    d->curl->easy_setopt(e, CURLOPT_BUFFERSIZE, receiveBufferBytes);
    d->curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // No Accept-Encoding is sent (CURLOPT_ACCEPT_ENCODING stays unset), and
    // whatever the server encodes anyway is not decoded but refused.
    d->curl->easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    d->curl->easy_setopt(e, CURLOPT_PREREQFUNCTION, &Private::connectedCallback);
    d->curl->easy_setopt(e, CURLOPT_PREREQDATA, d);
    d->stallTimer.start(d->stallMs + d->connectMs);
    // curl answers through the timer callback; the transfer starts from the
    // event loop once this returns.
    d->curl->multi_add_handle(d->multi, e);
}

void HTTPSocket::Close() { d->stop(); }

bool HTTPSocket::isActive() const { return d->easy != nullptr || d->failing; }

void HTTPSocket::setConnectTimeoutMs(int ms) { d->connectMs = qMax(1, ms); }

void HTTPSocket::setStallTimeoutMs(int ms) { d->stallMs = qMax(1, ms); }

void HTTPSocket::setMaxBodyBytes(qint64 bytes) { d->maxBody = qMax<qint64>(0, bytes); }
