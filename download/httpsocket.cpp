#include "download/httpsocket.h"

#include "download/curlapi.h"
#include "download/failurereason.h"
#include "download/populate.h"
#include "download/responserules.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtGlobal>

#include <cmath>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

constexpr int defaultConnectMs = 30000;
constexpr int defaultStallSeconds = 60;
constexpr int maxStallSeconds = 24 * 3600;
constexpr qint64 defaultMaxBody = qint64(64) * 1024 * 1024;
// A transfer must bring at least this much in every stall time.
constexpr qint64 minBytesPerStall = 1024;
// All response headers together. Below curl's own limit for one header line
// (CURL_MAX_HTTP_HEADER, 100 KiB).
constexpr qint64 maxHeaderBytes = 64 * 1024;
// curl's receive buffer. The library's default of 16 kB costs a read and a
// write callback for every 16 kB; this is the size the curl tool uses.
constexpr long receiveBufferBytes = 100 * 1024;
// When curl gives up on a slow transfer, the server counts as silent if it
// sent nothing for the stall time less this: curl checks the speed when its
// own timers expire, which can be some milliseconds short of a whole stall
// time after the server's last byte, and on a clock of its own.
constexpr qint64 silenceSlackMs = 100;

int stallFromEnvironment() {
    bool ok = false;
    const double seconds = qEnvironmentVariable("NIMBULATOR_STALL_SECONDS").toDouble(&ok);
    if (!ok || !(seconds > 0) || seconds > maxStallSeconds)
        return defaultStallSeconds;
    return qMax(1, int(std::ceil(seconds)));
}

// The notifiers of one socket that curl asked us to watch.
struct Watch {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

// The reason when curl takes an option or a handle's setting no further:
// "cannot set up the transfer (CURLOPT_URL: ...)".
QString setupFailure(const QString& why) {
    return QStringLiteral("cannot set up the transfer (%1)").arg(why);
}

QString setupFailure(const char* option, const char* curlReason) {
    return setupFailure(QLatin1String(option) + QLatin1String(": ") +
                        QString::fromUtf8(curlReason));
}

} // namespace

using nimb::http::Refusal;

struct HTTPSocket::Private {
    HTTPSocket* q = nullptr;
    // libcurl, loaded at the first Get; until then multi is null.
    const nimb::curl::Api* curl = nullptr;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* requestHeaders = nullptr; // the transfer's, kept while it runs
    QTimer curlTimer;                     // curl's own timeout
    QHash<curl_socket_t, Watch> watches;

    Options options{defaultConnectMs, stallFromEnvironment(), defaultMaxBody, QString()};

    quint64 generation = 0; // changes with every Get and Close
    // Set while a failure found before the transfer started waits for the
    // event loop.
    bool failing = false;

    // The transfer in progress: what a Get starts afresh and a Close drops,
    // all of it at once.
    struct Transfer {
        QString url;
        int status = 0;
        InternetHeaders headers;
        qint64 contentLength = 0;
        QByteArray body;
        qint64 reported = 0; // body bytes already handed out by ReceiveProgress
        bool headersComplete = false;
        nimb::http::Framing framing; // of the final response, once its headers are in
        qint64 headerBytes = 0;
        Refusal refusal = Refusal::None;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        // Connected (TLS and a proxy's tunnel included); from then on the
        // stall limit counts.
        bool connected = false;
        // Since the server's last sign: the connection, or a socket that
        // became readable (bytes or its end, also of a header line curl has
        // not handed over yet).
        QElapsedTimer sinceHeard;
        // The port of the last connection curl tried: the proxy's when it
        // goes through one (0 before the first).
        int triedPort = 0;
    };
    Transfer t;

    bool ready(QString& reason);
    QString buildRequestHeaders(const RequestHeaders& extra);
    InternetHeaders storedHeaders() const;
    QString configure(CURL* e, const QString& address);
    void failLater(const QString& reason, int code);
    void stop();
    void drive(curl_socket_t socket, int events);
    void deliver();
    long info(CURLINFO what) const;
    QString reasonFor(CURLcode code) const;

    static int socketCallback(CURL*, curl_socket_t s, int what, void* userp, void*);
    static int timerCallback(CURLM*, long timeoutMs, void* userp);
    static size_t headerCallback(char* data, size_t size, size_t count, void* userp);
    static size_t writeCallback(char* data, size_t size, size_t count, void* userp);
    static int connectedCallback(void* userp, char*, char*, int, int);
    static curl_socket_t openSocketCallback(void* userp, curlsocktype purpose,
                                            curl_sockaddr* address);
};

// The socket of a connection curl is about to try, made as curl makes it;
// its port is remembered for the reason of a failed connection.
curl_socket_t HTTPSocket::Private::openSocketCallback(void* userp, curlsocktype,
                                                      curl_sockaddr* address) {
    auto* d = static_cast<Private*>(userp);
    if (address->family == AF_INET)
        d->t.triedPort = ntohs(reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_port);
    else if (address->family == AF_INET6)
        d->t.triedPort = ntohs(reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_port);
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

int HTTPSocket::Private::connectedCallback(void* userp, char*, char*, int, int) {
    auto* d = static_cast<Private*>(userp);
    d->t.connected = true;
    d->t.sinceHeard.start();
    return CURL_PREREQFUNC_OK;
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

// curl keeps the headers of the response itself (curl_easy_header); this
// callback only watches them go by: it counts their bytes against the limit
// (curl's own limits are its buffer for one line and, from 8.3 on, 300 KB in
// all, neither of which can be set), and at the empty line that ends them it
// judges them, so that a refused body is refused before a byte of it arrives.
size_t HTTPSocket::Private::headerCallback(char* data, size_t size, size_t count, void* userp) {
    auto* d = static_cast<Private*>(userp);
    const size_t n = size * count;
    d->t.headerBytes += qint64(n);
    if (d->t.headerBytes > maxHeaderBytes) {
        d->t.refusal = Refusal::HeadersTooLarge;
        return 0; // ends the transfer
    }
    if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0) { // a new response (also after a 1xx)
        d->t.headersComplete = false;
        d->t.framing = {};
        d->t.contentLength = 0;
        d->t.status = int(d->info(CURLINFO_RESPONSE_CODE));
        return n;
    }
    const bool blank =
        (n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n');
    if (!blank)
        return n;
    d->t.headersComplete = true;
    if (d->t.status >= 100 && d->t.status < 200)
        return n; // an interim response has no body
    d->t.headers = d->storedHeaders();
    // An encoded body is not the text it stands for, and a length that
    // cannot be trusted tells nothing: refused before any of the body arrives.
    d->t.framing = nimb::http::judgeHeaders(d->t.status, d->t.headers);
    if (d->t.framing.refusal != Refusal::None) {
        d->t.refusal = d->t.framing.refusal;
        return 0;
    }
    d->t.contentLength = qMax<qint64>(0, d->t.framing.length);
    // curl has refused a length over the limit (CURLOPT_MAXFILESIZE_LARGE).
    if (d->t.contentLength > 0 && d->t.contentLength <= d->options.maxBodyBytes) {
        d->t.body.reserve(qsizetype(d->t.contentLength));
        nimb::populateForWriting(d->t.body.data(), std::size_t(d->t.contentLength));
    }
    return n;
}

// The headers of the final response as curl holds them, in the order
// received: curl unfolds continued lines and trims the values, all but an
// empty one, which 7.88 hands out as the line's "\r". A 1xx response's
// headers and the trailers of a chunked body are not among them.
InternetHeaders HTTPSocket::Private::storedHeaders() const {
    InternetHeaders out;
    curl_header* previous = nullptr;
    while (curl_header* h = curl->easy_nextheader(easy, CURLH_HEADER, -1, previous)) {
        out.append(QByteArray(h->name), QByteArray(h->value).trimmed());
        previous = h;
    }
    return out;
}

size_t HTTPSocket::Private::writeCallback(char* data, size_t size, size_t count, void* userp) {
    auto* d = static_cast<Private*>(userp);
    const size_t n = size * count;
    // curl checks an announced length against the limit, and before 8.4 only
    // that: a body without one (read to the close, or chunked) is checked here.
    if (d->t.body.size() + qint64(n) > d->options.maxBodyBytes) {
        d->t.refusal = Refusal::BodyTooLarge;
        return 0; // ends the transfer with a write error
    }
    d->t.body.append(data, qsizetype(n));
    return n;
}

void HTTPSocket::Private::stop() {
    ++generation;
    failing = false;
    if (easy) {
        // removes the sockets' watches; it fails only for a handle that is not
        // in the multi handle or a call from inside a callback, neither of
        // which happens here
        if (const CURLMcode rc = curl->multi_remove_handle(multi, easy); rc != CURLM_OK)
            qWarning("curl_multi_remove_handle: %s", curl->multi_strerror(rc));
        curl->easy_cleanup(easy);
        easy = nullptr;
    }
    if (requestHeaders) {
        curl->slist_free_all(requestHeaders);
        requestHeaders = nullptr;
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
    t = Transfer();
}

void HTTPSocket::Private::drive(curl_socket_t socket, int events) {
    if (!easy)
        return;
    if (events & CURL_CSELECT_IN)
        t.sinceHeard.start();
    int running = 0;
    if (const CURLMcode rc = curl->multi_socket_action(multi, socket, events, &running);
        rc != CURLM_OK) {
        const QString reason = QStringLiteral("transfer failed (curl_multi_socket_action: %1)")
                                   .arg(QString::fromUtf8(curl->multi_strerror(rc)));
        stop();
        emit q->Error(int(CURLE_FAILED_INIT), reason);
        return;
    }
    deliver();
}

void HTTPSocket::Private::deliver() {
    // Events go out only here, after curl has returned, so that a handler may
    // call Get, Close or drop the object.
    QPointer<HTTPSocket> alive(q);
    const quint64 gen = generation;
    if (t.body.size() > t.reported) {
        // The new piece is handed out as a view into the body, not as a copy.
        // `keep` holds the body's buffer while the signal runs, so the view
        // stays valid for every receiver even when one of them calls Get or
        // Close or deletes the object.
        const QByteArray keep = t.body;
        const QByteArray piece =
            QByteArray::fromRawData(keep.constData() + t.reported, keep.size() - t.reported);
        t.reported = keep.size();
        emit q->ReceiveProgress(keep.size(), t.contentLength, piece);
        if (!alive || generation != gen)
            return;
    }
    int left = 0;
    while (CURLMsg* msg = curl->multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE || msg->easy_handle != easy)
            continue;
        CURLcode result = msg->data.result;
        if (result == CURLE_OK && !t.headersComplete)
            result = CURLE_GOT_NOTHING; // the connection ended inside the headers
        if (result == CURLE_OK)
            if ((t.refusal = nimb::http::judgeBody(t.framing, t.body)) != Refusal::None)
                result = CURLE_PARTIAL_FILE;
        const long responseCode = info(CURLINFO_RESPONSE_CODE);
        const QString reason = result == CURLE_OK ? QString() : reasonFor(result);
        const QString requested = t.url;
        const int code = responseCode > 0 ? int(responseCode) : t.status;
        const InternetHeaders got = t.headers;
        QByteArray content;
        content.swap(t.body);
        stop();
        if (result == CURLE_OK)
            emit q->PageReceived(requested, code, got, content);
        else
            emit q->Error(int(result), reason);
        return;
    }
}

QString HTTPSocket::Private::reasonFor(CURLcode code) const {
    if (t.refusal != Refusal::None)
        return nimb::http::refusalText(t.refusal);
    nimb::http::FailedTransfer f;
    f.code = code;
    f.curlVersion = curl->versionNum;
    f.curlText = QString::fromUtf8(curl->easy_strerror(code));
    f.errorText = t.errorBuffer;
    f.url = t.url;
    f.osErrno = info(CURLINFO_OS_ERRNO);
    f.verifyResult = info(CURLINFO_SSL_VERIFYRESULT);
    f.triedPort = t.triedPort;
    f.connected = t.connected;
    f.headersComplete = t.headersComplete;
    f.status = t.status;
    f.silent = t.connected && t.sinceHeard.isValid() &&
               t.sinceHeard.elapsed() >= qint64(options.stallSeconds) * 1000 - silenceSlackMs;
    return nimb::http::failureReason(f);
}

long HTTPSocket::Private::info(CURLINFO what) const {
    long value = 0;
    if (!easy || curl->easy_getinfo(easy, what, &value) != CURLE_OK)
        return 0;
    return value;
}

HTTPSocket::HTTPSocket(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {
    d->q = this;
    d->curlTimer.setSingleShot(true);
    QObject::connect(&d->curlTimer, &QTimer::timeout, this,
                     [this] { d->drive(CURL_SOCKET_TIMEOUT, 0); });
}

// Loads libcurl (once for the process) and sets up this client's multi
// handle, at the first Get; false with the reason when the library cannot be
// used or the handle cannot be set up.
bool HTTPSocket::Private::ready(QString& reason) {
    if (multi)
        return true;
    std::string error;
    curl = nimb::curl::api(&error);
    if (!curl) {
        reason = QString::fromStdString(error);
        return false;
    }
    CURLM* m = curl->multi_init();
    if (!m) {
        reason = QStringLiteral("cannot load the HTTP library (%1: no transfer handle)")
                     .arg(QLatin1String(nimb::curl::libraryName()));
        return false;
    }
    auto set = [&](CURLMoption option, const char* name, auto value) {
        if (!reason.isEmpty())
            return;
        if (const CURLMcode rc = curl->multi_setopt(m, option, value); rc != CURLM_OK)
            reason = setupFailure(name, curl->multi_strerror(rc));
    };
#define NIMB_MULTI_SET(option, value) set(option, #option, value)
    NIMB_MULTI_SET(CURLMOPT_SOCKETFUNCTION, &Private::socketCallback);
    NIMB_MULTI_SET(CURLMOPT_SOCKETDATA, static_cast<void*>(this));
    NIMB_MULTI_SET(CURLMOPT_TIMERFUNCTION, &Private::timerCallback);
    NIMB_MULTI_SET(CURLMOPT_TIMERDATA, static_cast<void*>(this));
#undef NIMB_MULTI_SET
    if (!reason.isEmpty()) {
        curl->multi_cleanup(m);
        return false;
    }
    multi = m;
    return true;
}

// The request's headers: Accept, Accept-Language and Host, and the caller's
// own (which replace a default of the same name); the entries without a
// value take curl's own headers out. The reason when a header of the caller
// is not one that can be sent as it is.
QString HTTPSocket::Private::buildRequestHeaders(const RequestHeaders& extra) {
    QList<QByteArray> lines;
    for (const auto& [name, value] : extra) {
        bool token = !name.isEmpty();
        for (const char c : name)
            token = token && c > ' ' && c < 127 && c != ':' && c != ';';
        if (!token || value.contains('\r') || value.contains('\n') || value.contains('\0'))
            return setupFailure(QStringLiteral("bad request header %1")
                                    .arg(QString::fromLatin1(name.toPercentEncoding())));
        // "Name;" is curl's way of sending a header without a value
        lines.append(value.trimmed().isEmpty() ? name + ';' : name + ": " + value.trimmed());
    }
    auto given = [&extra](const char* name) {
        for (const auto& e : extra)
            if (e.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QList<QByteArray> all;
    for (const auto& [name, value] :
         std::initializer_list<std::pair<const char*, const char*>>{{"Accept", " */*"},
                                                                    {"Accept-Language", " en"},
                                                                    {"User-Agent", ""},
                                                                    {"Expect", ""},
                                                                    {"Connection", ""},
                                                                    {"Proxy-Connection", ""},
                                                                    {"Pragma", ""}})
        if (!given(name))
            all.append(QByteArray(name) + ':' + value);
    all += lines;
    for (const QByteArray& line : all) {
        curl_slist* longer = curl->slist_append(requestHeaders, line.constData());
        if (!longer)
            return setupFailure(QStringLiteral("out of memory"));
        requestHeaders = longer;
    }
    return QString();
}

// Sets every option of a transfer; the reason when curl refuses one.
QString HTTPSocket::Private::configure(CURL* e, const QString& address) {
    QString failure;
    auto set = [&](CURLoption option, const char* name, auto value) {
        if (!failure.isEmpty())
            return;
        if (const CURLcode rc = curl->easy_setopt(e, option, value); rc != CURLE_OK)
            failure = setupFailure(name, curl->easy_strerror(rc));
    };
#define NIMB_SET(option, value) set(option, #option, value)
    const QByteArray target = address.toUtf8();
    NIMB_SET(CURLOPT_URL, target.constData()); // curl keeps a copy
    NIMB_SET(CURLOPT_PROTOCOLS_STR, "http,https");
    NIMB_SET(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    NIMB_SET(CURLOPT_HTTPGET, 1L);
    NIMB_SET(CURLOPT_HTTPHEADER, requestHeaders);
    NIMB_SET(CURLOPT_FOLLOWLOCATION, 0L);
    NIMB_SET(CURLOPT_NOSIGNAL, 1L);
    NIMB_SET(CURLOPT_FORBID_REUSE, 1L);
    NIMB_SET(CURLOPT_ERRORBUFFER, t.errorBuffer);
    NIMB_SET(CURLOPT_HEADERFUNCTION, &Private::headerCallback);
    NIMB_SET(CURLOPT_HEADERDATA, static_cast<void*>(this));
    NIMB_SET(CURLOPT_WRITEFUNCTION, &Private::writeCallback);
    NIMB_SET(CURLOPT_WRITEDATA, static_cast<void*>(this));
    NIMB_SET(CURLOPT_OPENSOCKETFUNCTION, &Private::openSocketCallback);
    NIMB_SET(CURLOPT_OPENSOCKETDATA, static_cast<void*>(this));
    NIMB_SET(CURLOPT_PREREQFUNCTION, &Private::connectedCallback);
    NIMB_SET(CURLOPT_PREREQDATA, static_cast<void*>(this));
    NIMB_SET(CURLOPT_BUFFERSIZE, receiveBufferBytes);
    // No Accept-Encoding is sent (CURLOPT_ACCEPT_ENCODING stays unset), and
    // whatever the server encodes anyway is not decoded but refused.
    NIMB_SET(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // The limits: connecting; then a stall time below 1 KiB per stall time
    // (curl measures the speed once a second, over the last few seconds);
    // an announced body over the limit.
    const int stall = options.stallSeconds;
    NIMB_SET(CURLOPT_CONNECTTIMEOUT_MS, long(options.connectMs));
    NIMB_SET(CURLOPT_LOW_SPEED_TIME, long(stall));
    NIMB_SET(CURLOPT_LOW_SPEED_LIMIT, long((minBytesPerStall + stall - 1) / stall));
    if (options.maxBodyBytes > 0) // 0 would be no limit at all for curl
        NIMB_SET(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maxBodyBytes));
    const QByteArray caFile = QFile::encodeName(options.caFile); // curl keeps a copy
    if (!caFile.isEmpty()) {
        NIMB_SET(CURLOPT_CAINFO, caFile.constData());
        NIMB_SET(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
#undef NIMB_SET
    return failure;
}

// A failure found before the transfer started: reported from the event loop,
// as every other failure, so that nothing is delivered from inside Get. Get
// or Close before then cancel it.
void HTTPSocket::Private::failLater(const QString& reason, int code) {
    stop();
    failing = true;
    const quint64 gen = generation;
    QTimer::singleShot(0, q, [this, gen, reason, code] {
        if (generation != gen || !failing)
            return;
        stop();
        emit q->Error(code, reason);
    });
}

HTTPSocket::~HTTPSocket() {
    d->stop();
    if (d->multi)
        if (const CURLMcode rc = d->curl->multi_cleanup(d->multi); rc != CURLM_OK)
            qWarning("curl_multi_cleanup: %s", d->curl->multi_strerror(rc));
}

void HTTPSocket::Get(const QString& url, const RequestHeaders& requestHeaders) {
    d->stop(); // the transfer's state afresh
    d->t.url = url;

    QString failure;
    if (!d->ready(failure)) {
        d->failLater(failure, int(CURLE_FAILED_INIT));
        return;
    }
    d->easy = d->curl->easy_init();
    if (!d->easy) {
        d->failLater(QStringLiteral("cannot start a transfer"), int(CURLE_FAILED_INIT));
        return;
    }
    failure = d->buildRequestHeaders(requestHeaders);
    if (failure.isEmpty())
        failure = d->configure(d->easy, url);
    // curl answers through the timer callback; the transfer starts from the
    // event loop once this returns.
    if (failure.isEmpty())
        if (const CURLMcode rc = d->curl->multi_add_handle(d->multi, d->easy); rc != CURLM_OK)
            failure = QStringLiteral("cannot start a transfer (curl_multi_add_handle: %1)")
                          .arg(QString::fromUtf8(d->curl->multi_strerror(rc)));
    if (!failure.isEmpty()) {
        // never half set up: the handle goes before anything runs
        d->curl->easy_cleanup(d->easy);
        d->easy = nullptr;
        d->failLater(failure, int(CURLE_FAILED_INIT));
    }
}

void HTTPSocket::Close() {
    d->stop();
}

void HTTPSocket::loadLibrary() {
    nimb::curl::api();
}

bool HTTPSocket::isActive() const {
    return d->easy != nullptr || d->failing;
}

void HTTPSocket::setConnectTimeoutMs(int ms) {
    d->options.connectMs = qMax(1, ms);
}

void HTTPSocket::setStallTimeoutSeconds(int seconds) {
    d->options.stallSeconds = qBound(1, seconds, maxStallSeconds);
}

int HTTPSocket::stallTimeoutSeconds() const {
    return d->options.stallSeconds;
}

void HTTPSocket::setMaxBodyBytes(qint64 bytes) {
    d->options.maxBodyBytes = qMax<qint64>(0, bytes);
}

qint64 HTTPSocket::maxBodyBytes() const {
    return d->options.maxBodyBytes;
}

void HTTPSocket::setCaFile(const QString& path) {
    d->options.caFile = path;
}

HTTPSocket::Options HTTPSocket::options() const {
    return d->options;
}

void HTTPSocket::setOptions(const Options& options) {
    setConnectTimeoutMs(options.connectMs);
    setStallTimeoutSeconds(options.stallSeconds);
    setMaxBodyBytes(options.maxBodyBytes);
    setCaFile(options.caFile);
}
