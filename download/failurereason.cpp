#include "download/failurereason.h"

#include "download/responserules.h"

#include <QByteArray>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace nimb::http {

namespace {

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

QString tlsReason(long verifyResult) {
    switch (verifyResult) {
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

} // namespace

QString failureReason(const FailedTransfer& t) {
    const CURLcode code = t.code;
    if (t.connected && !t.headersComplete) {
        // curl keeps a header line in a buffer of at most 100 KiB
        // (CURL_MAX_HTTP_HEADER); a longer line fails to be added to it, as
        // "Out of memory" up to 8.5 and as CURLE_TOO_LARGE from 8.6 on. Only
        // that buffer grows while the headers come in.
        if (code == CURLE_OUT_OF_MEMORY ||
            (int(code) == curleTooLarge && t.curlVersion >= tooLargeSince))
            return refusalText(Refusal::HeadersTooLarge);
        // A Content-Length that is no number at all (-1, abc) is refused by
        // curl itself before the header reaches the header callback.
        if (code == CURLE_WEIRD_SERVER_REPLY && t.status != 0 && t.errorText &&
            std::strstr(t.errorText, "Content-Length"))
            return refusalText(Refusal::BadLength);
    }
    const long osErrno = t.osErrno;
    switch (code) {
    case CURLE_COULDNT_CONNECT: {
        // Not the server's port: the connection curl tried was the proxy's.
        const QUrl requested(t.url);
        const int serverPort =
            requested.port(requested.scheme().toLower() == QLatin1String("https") ? 443 : 80);
        const Proxy proxy = proxySetting(requested.scheme().toLower());
        if (!proxy.host.isEmpty() && t.triedPort == proxy.port && t.triedPort != serverPort)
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
        const Proxy proxy = proxySetting(QUrl(t.url).scheme().toLower());
        return proxy.host.isEmpty() ? QStringLiteral("proxy not found")
                                    : QStringLiteral("proxy %1 not found").arg(proxy.host);
    }
    case CURLE_OPERATION_TIMEDOUT:
        // Before the connection: the connect limit. After it: curl's
        // low-speed check, after a stall time below the speed limit.
        if (!t.connected || t.silent)
            return QStringLiteral("timed out");
        return QStringLiteral("too slow");
    case CURLE_FILESIZE_EXCEEDED:
        return refusalText(Refusal::BodyTooLarge);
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
        return t.connected ? QStringLiteral("bad response") : QStringLiteral("unsupported address");
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("bad address");
    case CURLE_PEER_FAILED_VERIFICATION:
        return tlsReason(t.verifyResult);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("TLS failure");
    default:
        return t.curlText;
    }
}

} // namespace nimb::http
