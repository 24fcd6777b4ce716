// libcurl, loaded at the first transfer rather than with the program: a run
// that downloads nothing maps none of libcurl's libraries (TLS, Kerberos,
// LDAP, ... 26 in all) and runs none of their constructors. The functions the
// HTTP client calls are resolved into one table; nothing else in the program
// calls libcurl.
#pragma once

#include <curl/curl.h>

#include <string>

namespace nimb::curl {

// The oldest libcurl the HTTP client works with: 7.85.0 brought
// CURLOPT_PROTOCOLS_STR (and 7.84.0 the response headers' functions,
// curl_easy_header and curl_easy_nextheader). The version is the loaded library's own
// (curl_version_info), not that of the headers the program was built with.
constexpr unsigned kMinimumVersion = 0x075500;
constexpr const char* kMinimumVersionText = "7.85";

// The libcurl functions the HTTP client uses, with the library's own types,
// and the loaded library's version.
struct Api {
    decltype(&curl_version_info) version_info;
    decltype(&curl_global_init) global_init;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_setopt) multi_setopt;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_socket_action) multi_socket_action;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_strerror) multi_strerror;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_header) easy_header;
    decltype(&curl_easy_nextheader) easy_nextheader;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;

    // 0xXXYYZZ for version XX.YY.ZZ, as LIBCURL_VERSION_NUM; and as text ("7.88.1").
    unsigned versionNum = 0;
    std::string version;
};

// The library loaded and initialised (curl_global_init), at the first call of
// the process; later calls return the same table. nullptr when it cannot be
// used, with the reason for the user in *error: "cannot load the HTTP library
// (libcurl.so.4: cannot open shared object file: No such file or directory)",
// "the HTTP library is too old (7.74.0; 7.85 or newer needed)", or
// "cannot load the HTTP library (libcurl.so.4: built without the response
// header functions)" for a build whose curl_easy_header is a stub. A library
// that is too old is not initialised. Thread-safe.
const Api* api(std::string* error = nullptr);

// The library name api() loads: "libcurl.so.4", the soname of every libcurl
// with the current programming interface.
const char* libraryName();

// Makes the next api() call load `library` (a soname or a path) instead, and
// forgets a table loaded before. Only for tests of a library that cannot be
// loaded or is too old; the tables handed out before stay valid.
void useLibrary(const std::string& library);

} // namespace nimb::curl
