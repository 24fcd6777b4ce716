#include "download/responserules.h"

#include <QList>

namespace nimb::http {

namespace {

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
// Every Content-Encoding header counts, and every coding of a list.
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
// number, all of them the same. -1 when none is given.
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

} // namespace

Framing judgeHeaders(int status, const InternetHeaders& headers) {
    Framing f;
    if (!plainContent(headers) || !plainTransfer(headers, f.chunked)) {
        f.refusal = Refusal::Encoding;
        return f;
    }
    if (!f.chunked) {
        f.refusal = announcedLength(headers, f.length);
        if (f.refusal != Refusal::None)
            return f;
    }
    // 204 has no body, nor has a 304 (not a 2xx); the bodies of the other
    // statuses are not taken as the file.
    f.toTheEnd = !f.chunked && f.length < 0 && status >= 200 && status < 300 && status != 204;
    return f;
}

Refusal judgeBody(const Framing& framing, const QByteArray& body) {
    // The cycle files are lines, each with its end, so a body cut inside a
    // line is sure to be short. A cut right at a line end cannot be told
    // from a shorter file by any rule here; what arrives then is whole lines.
    if (framing.toTheEnd && !body.endsWith('\n'))
        return Refusal::LengthUnknown;
    return Refusal::None;
}

QString refusalText(Refusal refusal) {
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
    case Refusal::LengthUnknown:
        return QStringLiteral("transfer incomplete (the server did not give the length)");
    case Refusal::None:
        break;
    }
    return QString();
}

} // namespace nimb::http
