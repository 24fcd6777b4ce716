#include "download/httpsocket.h"

#include "download/curlapi.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QtGlobal>

#include <cerrno>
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

// Codes of libcurl versions newer than the oldest one the client runs with,
// by number: the build's headers may not name them.
constexpr int curleTooLarge = 100; // CURLE_TOO_LARGE, from 8.6.0
constexpr unsigned tooLargeSince = 0x080600;

// OpenSSL's certificate verification results (X509_V_ERR_*), as curl reports
// them in CURLINFO_SSL_VERIFYRESULT.
enum X509Verify : long {
    x509Ok = 0,
    x509Unspecified = 1,
    x509UnableToGetIssuerCert = 2,
    x509CertHasExpired = 10,
    x509DepthZeroSelfSigned = 18,
    x509SelfSignedInChain = 19,
    x509UnableToGetIssuerCertLocally = 20,
    x509UnableToVerifyLeafSignature = 21,
    x509InvalidCa = 24,
    x509CertUntrusted = 27,
    x509CertRejected = 28,
    x509HostnameMismatch = 62,
    x509IpAddressMismatch = 64,
};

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

// Why the client itself gave a transfer up.
enum class Refusal { None, BodyTooLarge, HeadersTooLarge, Encoding, BadLength, ConflictingLength };

// The values of every header `name`, split at the commas of a list and
// trimmed, in order: repeated headers and a list in one header are the same.
QList<QByteArray> listValues(const InternetHeaders& headers, const char* name) {
    QList<QByteArray> out;
    for (const auto& e : headers.entries()) {
        if (e.first.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& part : e.second.split(','))
            out.append(part.trimmed());
    }
    return out;
}

// Only "identity" (or nothing at all) leaves the body as the server's text.
// Every Content-Encoding header counts, and a list is never identity.
bool plainContent(const InternetHeaders& headers) {
    for (const QByteArray& coding : listValues(headers, "Content-Encoding"))
        if (!coding.isEmpty() && coding.compare("identity", Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

// The body's transfer codings: "chunked" alone, which curl decodes, or none.
// Any other coding, before or after chunked, would leave the body encoded.
bool plainTransfer(const InternetHeaders& headers, bool& chunked) {
    QList<QByteArray> codings = listValues(headers, "Transfer-Encoding");
    codings.removeAll(QByteArray());
    chunked = codings.size() == 1 && codings.first().compare("chunked", Qt::CaseInsensitive) == 0;
    return codings.isEmpty() || chunked;
}

// The body's length from every Content-Length header: each value one decimal
// number, all of them the same (a repeated header, or a list that a proxy
// joined, says the length more than once). -1 when none is given.
Refusal announcedLength(const InternetHeaders& headers, qint64& length) {
    length = -1;
    for (const QByteArray& value : listValues(headers, "Content-Length")) {
        bool digits = !value.isEmpty();
        for (const char c : value)
            digits = digits && c >= '0' && c <= '9';
        bool ok = false;
        const qint64 n = digits ? value.toLongLong(&ok) : -1;
        if (!ok)
            return Refusal::BadLength;
        if (length >= 0 && n != length)
            return Refusal::ConflictingLength;
        length = n;
    }
    return Refusal::None;
}

// The proxy setting curl reads from the environment for a URL of `scheme`:
// https_proxy or HTTPS_PROXY for https, http_proxy (lower case only) for
// http, else all_proxy or ALL_PROXY. curl itself chooses the proxy (and
// applies no_proxy); this is only to name it when a connection through it
// fails, which curl 7.88 does not say.
struct Proxy {
    QString host; // empty: no setting
    int port = 0;
    QString hostPort; // "host:port", brackets around an IPv6 address
};

Proxy proxySetting(const QString& scheme) {
    auto firstSet = [](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (const QByteArray value = qgetenv(name).trimmed(); !value.isEmpty())
                return value;
        return QByteArray();
    };
    QByteArray setting = scheme == QLatin1String("https") ? firstSet({"https_proxy", "HTTPS_PROXY"})
                         : scheme == QLatin1String("http") ? firstSet({"http_proxy"})
                                                           : QByteArray();
    if (setting.isEmpty())
        setting = firstSet({"all_proxy", "ALL_PROXY"});
    Proxy p;
    if (setting.isEmpty())
        return p;
    // curl's own defaults: a proxy without a scheme is an HTTP proxy, and
    // one without a port listens on 1080 (443 for an HTTPS proxy).
    const QUrl proxy(setting.contains("://")
                         ? QString::fromUtf8(setting)
                         : QStringLiteral("http://") + QString::fromUtf8(setting));
    p.host = proxy.host().isEmpty() ? QString::fromUtf8(setting) : proxy.host();
    const bool tlsProxy = proxy.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    p.port = proxy.port(tlsProxy ? 443 : 1080);
    const QString shownHost =
        p.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + p.host + QLatin1Char(']') : p.host;
    p.hostPort = shownHost + QLatin1Char(':') + QString::number(p.port);
    return p;
}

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

struct HTTPSocket::Private {
    HTTPSocket* q = nullptr;
    // libcurl, loaded at the first Get; until then multi is null.
    const nimb::curl::Api* curl = nullptr;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* requestHeaders = nullptr;
    // The client's headers and those of this transfer's Get; null when the
    // Get added none.
    curl_slist* transferHeaders = nullptr;
    QTimer curlTimer; // curl's own timeout
    QHash<curl_socket_t, Watch> watches;

    int connectMs = defaultConnectMs;
    int stallSeconds = stallFromEnvironment();
    qint64 maxBody = defaultMaxBody;
    QByteArray caFile;

    // The transfer in progress.
    quint64 generation = 0; // changes with every Get and Close
    QString url;
    int status = 0;
    InternetHeaders headers;
    qint64 contentLength = 0;
    QByteArray body;
    qint64 reported = 0; // body bytes already handed out by ReceiveProgress
    bool headersComplete = false;
    qint64 headerBytes = 0;
    Refusal refusal = Refusal::None;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Connected (TLS and a proxy's tunnel included); from then on the stall
    // limit counts.
    bool connected = false;
    // Since the server's last sign: the connection, or a socket that became
    // readable (bytes or its end, also of a header line curl has not handed
    // over yet).
    QElapsedTimer sinceHeard;

    // Set while a failure found before the transfer started waits for the
    // event loop.
    bool failing = false;
    // The port of the last connection curl tried: the proxy's when it goes
    // through one (0 before the first).
    int triedPort = 0;

    bool ready(QString& reason);
    QString configure(CURL* e, const QString& address);
    QString addHeaders(CURL* e, const QList<QPair<QByteArray, QByteArray>>& extra);
    void failLater(const QString& reason, int code);
    void stop();
    void drive(curl_socket_t socket, int events);
    void deliver();
    long info(CURLINFO what) const;
    QString reasonFor(CURLcode code) const;
    QString tlsReason() const;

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
        d->triedPort = ntohs(reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_port);
    else if (address->family == AF_INET6)
        d->triedPort = ntohs(reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_port);
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

int HTTPSocket::Private::connectedCallback(void* userp, char*, char*, int, int) {
    auto* d = static_cast<Private*>(userp);
    d->connected = true;
    d->sinceHeard.start();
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

size_t HTTPSocket::Private::headerCallback(char* data, size_t size, size_t count, void* userp) {
    auto* d = static_cast<Private*>(userp);
    const size_t n = size * count;
    d->headerBytes += qint64(n);
    if (d->headerBytes > maxHeaderBytes) {
        d->refusal = Refusal::HeadersTooLarge;
        return 0; // ends the transfer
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
        if (d->status >= 100 && d->status < 200)
            return n; // an interim response has no body
        // An encoded body is not the text it stands for, and curl is not
        // asked to decode it: refused before any of it arrives.
        bool chunked = false;
        if (!plainContent(d->headers) || !plainTransfer(d->headers, chunked)) {
            d->refusal = Refusal::Encoding;
            return 0;
        }
        // The chunks tell a chunked body's length; a Content-Length beside
        // them plays no part.
        qint64 length = -1;
        if (!chunked) {
            d->refusal = announcedLength(d->headers, length);
            if (d->refusal != Refusal::None)
                return 0;
        }
        d->contentLength = qMax<qint64>(0, length);
        // curl has refused a length over the limit (CURLOPT_MAXFILESIZE_LARGE).
        if (d->contentLength > 0 && d->contentLength <= d->maxBody)
            d->body.reserve(qsizetype(d->contentLength));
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
    // curl checks an announced length against the limit, and before 8.4 only
    // that: a body without one (read to the close, or chunked) is checked here.
    if (d->body.size() + qint64(n) > d->maxBody) {
        d->refusal = Refusal::BodyTooLarge;
        return 0; // ends the transfer with a write error
    }
    d->body.append(data, qsizetype(n));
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
    if (transferHeaders) {
        curl->slist_free_all(transferHeaders);
        transferHeaders = nullptr;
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
    if (events & CURL_CSELECT_IN)
        sinceHeard.start();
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
        const long responseCode = info(CURLINFO_RESPONSE_CODE);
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

long HTTPSocket::Private::info(CURLINFO what) const {
    long value = 0;
    if (!easy || curl->easy_getinfo(easy, what, &value) != CURLE_OK)
        return 0;
    return value;
}

QString HTTPSocket::Private::tlsReason() const {
    switch (info(CURLINFO_SSL_VERIFYRESULT)) {
    case x509CertHasExpired:
        return QStringLiteral("certificate expired");
    case x509UnableToGetIssuerCert:
    case x509DepthZeroSelfSigned:
    case x509SelfSignedInChain:
    case x509UnableToGetIssuerCertLocally:
    case x509UnableToVerifyLeafSignature:
    case x509InvalidCa:
    case x509CertUntrusted:
    case x509CertRejected:
        return QStringLiteral("certificate not trusted");
    case x509HostnameMismatch:
    case x509IpAddressMismatch:
    // A chain that OpenSSL verified and was refused all the same: curl's own
    // check of the name, after the handshake, found no match. curl sets the
    // result only after that check, so it is still the value it starts with
    // (1, "not verified") or 0.
    case x509Ok:
    case x509Unspecified:
        return QStringLiteral("host name does not match");
    default:
        return QStringLiteral("TLS failure");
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
    case Refusal::BadLength:
        return QStringLiteral("bad Content-Length");
    case Refusal::ConflictingLength:
        return QStringLiteral("conflicting Content-Length");
    case Refusal::None:
        break;
    }
    if (connected && !headersComplete) {
        // curl keeps a header line in a buffer of at most 100 KiB
        // (CURL_MAX_HTTP_HEADER); a longer line fails to be added to it, as
        // "Out of memory" up to 8.5 and as CURLE_TOO_LARGE from 8.6 on. Only
        // that buffer grows while the headers come in.
        if (code == CURLE_OUT_OF_MEMORY ||
            (int(code) == curleTooLarge && curl->versionNum >= tooLargeSince))
            return QStringLiteral("response headers too large");
        // A Content-Length that is no number at all (-1, abc) is refused by
        // curl itself before the header reaches the header callback.
        if (code == CURLE_WEIRD_SERVER_REPLY && status != 0 &&
            std::strstr(errorBuffer, "Content-Length"))
            return QStringLiteral("bad Content-Length");
    }
    const long osErrno = info(CURLINFO_OS_ERRNO);
    switch (code) {
    case CURLE_COULDNT_CONNECT: {
        // Not the server's port: the connection curl tried was the proxy's.
        const QUrl requested(url);
        const int serverPort =
            requested.port(requested.scheme().toLower() == QLatin1String("https") ? 443 : 80);
        const Proxy proxy = proxySetting(requested.scheme().toLower());
        if (!proxy.host.isEmpty() && triedPort == proxy.port && triedPort != serverPort)
            return osErrno == ECONNREFUSED
                       ? QStringLiteral("proxy %1 refused the connection").arg(proxy.hostPort)
                       : QStringLiteral("could not connect through proxy %1").arg(proxy.hostPort);
        if (osErrno == ECONNREFUSED)
            return QStringLiteral("connection refused");
        if (osErrno == ENETUNREACH || osErrno == EHOSTUNREACH)
            return QStringLiteral("network unreachable");
        return QStringLiteral("could not connect");
    }
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("host not found");
    case CURLE_COULDNT_RESOLVE_PROXY: {
        const Proxy proxy = proxySetting(QUrl(url).scheme().toLower());
        return proxy.host.isEmpty() ? QStringLiteral("proxy not found")
                                    : QStringLiteral("proxy %1 not found").arg(proxy.host);
    }
    case CURLE_OPERATION_TIMEDOUT:
        // Before the connection: the connect limit. After it: curl's
        // low-speed check, after a stall time below the speed limit.
        if (!connected || sinceHeard.elapsed() >= qint64(stallSeconds) * 1000 - silenceSlackMs)
            return QStringLiteral("timed out");
        return QStringLiteral("too slow");
    case CURLE_FILESIZE_EXCEEDED:
        return QStringLiteral("response too large");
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
        return QStringLiteral("bad response");
    case CURLE_UNSUPPORTED_PROTOCOL:
        // after connecting: an answer without an HTTP status line, which
        // curl takes for HTTP/0.9 and refuses
        return connected ? QStringLiteral("bad response") : QStringLiteral("unsupported address");
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("bad address");
    case CURLE_PEER_FAILED_VERIFICATION:
        return tlsReason();
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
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
    // The request carries Accept, Accept-Language and Host only: the entries
    // without a value take curl's own headers out.
    curl_slist* list = nullptr;
    for (const char* h : {"Accept: */*", "Accept-Language: en", "User-Agent:", "Expect:",
                          "Connection:", "Proxy-Connection:", "Pragma:"}) {
        curl_slist* longer = curl->slist_append(list, h);
        if (!longer) {
            curl->slist_free_all(list);
            curl->multi_cleanup(m);
            reason = setupFailure(QStringLiteral("out of memory"));
            return false;
        }
        list = longer;
    }
    multi = m;
    requestHeaders = list;
    return true;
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
    NIMB_SET(CURLOPT_ERRORBUFFER, errorBuffer);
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
    NIMB_SET(CURLOPT_CONNECTTIMEOUT_MS, long(connectMs));
    NIMB_SET(CURLOPT_LOW_SPEED_TIME, long(stallSeconds));
    NIMB_SET(CURLOPT_LOW_SPEED_LIMIT, long((minBytesPerStall + stallSeconds - 1) / stallSeconds));
    if (maxBody > 0) // 0 would be no limit at all for curl
        NIMB_SET(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBody));
    if (!caFile.isEmpty()) {
        NIMB_SET(CURLOPT_CAINFO, caFile.constData());
        NIMB_SET(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
#undef NIMB_SET
    return failure;
}

// The client's request headers and `extra` for one transfer. A name or a
// value with a line end in it is refused: it would start a header of its own.
QString HTTPSocket::Private::addHeaders(CURL* e,
                                        const QList<QPair<QByteArray, QByteArray>>& extra) {
    if (extra.isEmpty())
        return QString();
    curl_slist* list = nullptr;
    auto append = [&](const QByteArray& line) {
        curl_slist* longer = curl->slist_append(list, line.constData());
        if (longer)
            list = longer;
        return longer != nullptr;
    };
    bool ok = true;
    for (const curl_slist* h = requestHeaders; h && ok; h = h->next)
        ok = append(QByteArray(h->data));
    for (const auto& [name, value] : extra) {
        if (name.isEmpty() || name.contains('\r') || name.contains('\n') || name.contains(':') ||
            value.contains('\r') || value.contains('\n')) {
            curl->slist_free_all(list);
            return setupFailure(QStringLiteral("bad request header"));
        }
        ok = ok && append(name + ": " + value);
    }
    if (!ok) {
        curl->slist_free_all(list);
        return setupFailure(QStringLiteral("out of memory"));
    }
    transferHeaders = list;
    if (const CURLcode rc = curl->easy_setopt(e, CURLOPT_HTTPHEADER, list); rc != CURLE_OK)
        return setupFailure("CURLOPT_HTTPHEADER", curl->easy_strerror(rc));
    return QString();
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
    if (d->requestHeaders)
        d->curl->slist_free_all(d->requestHeaders);
    delete d;
}

void HTTPSocket::Get(const QString& url,
                     const QList<QPair<QByteArray, QByteArray>>& requestHeaders) {
    d->stop();
    d->url = url;
    d->status = 0;
    d->headers.clear();
    d->contentLength = 0;
    d->body = QByteArray();
    d->headersComplete = false;
    d->headerBytes = 0;
    d->refusal = Refusal::None;
    d->connected = false;
    d->errorBuffer[0] = 0;
    d->triedPort = 0;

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
    failure = d->configure(d->easy, url);
    if (failure.isEmpty())
        failure = d->addHeaders(d->easy, requestHeaders);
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

bool HTTPSocket::isActive() const {
    return d->easy != nullptr || d->failing;
}

void HTTPSocket::setConnectTimeoutMs(int ms) {
    d->connectMs = qMax(1, ms);
}

void HTTPSocket::setStallTimeoutSeconds(int seconds) {
    d->stallSeconds = qBound(1, seconds, maxStallSeconds);
}

int HTTPSocket::stallTimeoutSeconds() const {
    return d->stallSeconds;
}

void HTTPSocket::setMaxBodyBytes(qint64 bytes) {
    d->maxBody = qMax<qint64>(0, bytes);
}

void HTTPSocket::setCaFile(const QString& path) {
    d->caFile = QFile::encodeName(path);
}
