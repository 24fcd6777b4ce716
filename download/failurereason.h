// The reason for the user when curl ended a transfer with an error:
// "connection refused", "proxy 127.0.0.1:3128 refused the connection",
// "timed out" or "too slow", "certificate expired", ... (README.md, "The
// cycle server", lists them). A function of what the client saw of the
// transfer, and of the proxy settings in the environment, which it names.
#pragma once

#include <curl/curl.h>

#include <QString>

namespace nimb::http {

// What the client knows of a transfer that curl ended with an error.
struct FailedTransfer {
    CURLcode code = CURLE_OK;
    unsigned curlVersion = 0;     // of the loaded libcurl, as LIBCURL_VERSION_NUM
    QString curlText;             // curl's words for code (curl_easy_strerror)
    const char* errorText = "";   // curl's error buffer for the transfer
    QString url;                  // as requested
    long osErrno = 0;             // CURLINFO_OS_ERRNO
    long verifyResult = 0;        // CURLINFO_SSL_VERIFYRESULT
    int triedPort = 0;            // of the last connection curl tried
    bool connected = false;       // TLS and a proxy's tunnel included
    bool headersComplete = false; // of the final response
    int status = 0;               // a status line arrived (0: none)
    bool silent = false;          // nothing heard from the server for a stall time
};

QString failureReason(const FailedTransfer& t);

} // namespace nimb::http
