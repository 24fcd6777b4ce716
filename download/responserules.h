// The client's rules for a response: which bodies it takes as the server's
// text, where it takes a body to end, and the words of its refusals. Pure
// functions of the headers and the body, apart from the transfer.
#pragma once

#include "download/internetheaders.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace nimb::http {

// Why the client itself gave a transfer up.
enum class Refusal {
    None,
    BodyTooLarge,
    HeadersTooLarge,
    Encoding,          // a body encoded in a way the client does not take
    BadLength,         // a Content-Length that is not one decimal number
    ConflictingLength, // Content-Lengths that disagree
    LengthUnknown,     // a body without a length that does not end at a line end
};

// What the headers of a final (not 1xx) response say about its body.
struct Framing {
    Refusal refusal = Refusal::None; // Encoding, BadLength or ConflictingLength
    qint64 length = -1;              // the Content-Length; -1 when none counts
    bool chunked = false;            // the chunks tell where it ends
    // Only the connection's end ends it, and the body is one the caller
    // uses (a 2xx status that has a body): a cut connection looks the same
    // as a complete body.
    bool toTheEnd = false;
};

// The verdict on the headers of a response with `status`: a Content-Encoding
// other than identity or a transfer coding other than chunked alone is
// refused (curl is not asked to decode them), and so is a Content-Length
// that is not one decimal number or disagrees with itself (a repeated header,
// or a list that a proxy joined); beside chunks it plays no part.
Framing judgeHeaders(int status, const InternetHeaders& headers);

// The verdict on a whole body that arrived as `framing` says: one read to
// the connection's end counts as complete only when it ends at a line end.
Refusal judgeBody(const Framing& framing, const QByteArray& body);

// The reason for the user: "unexpected content encoding", "transfer
// incomplete (the server did not give the length)", ...; empty for None.
QString refusalText(Refusal refusal);

} // namespace nimb::http
