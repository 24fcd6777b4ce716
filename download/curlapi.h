// libcurl, loaded at the first transfer rather than with the program: a run
// that downloads nothing maps none of libcurl's libraries (TLS, Kerberos,
// LDAP, ... 26 in all) and runs none of their constructors. The functions the
// HTTP client calls are resolved into one table; nothing else in the program
// calls libcurl.
#pragma once

#include <curl/curl.h>

#include <string>

namespace nimb::curl {

// The libcurl functions the HTTP client uses, with the library's own types.
struct Api {
    decltype(&curl_global_init) global_init;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_setopt) multi_setopt;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_socket_action) multi_socket_action;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
};

// The library loaded and initialised (curl_global_init), at the first call of
// the process; later calls return the same table. nullptr when it cannot be
// loaded, with the reason in *error ("libcurl.so.4: cannot open shared
// object file: No such file or directory"). Thread-safe.
const Api* api(std::string* error = nullptr);

// The library name api() loads: "libcurl.so.4", the soname of every libcurl
// with the current programming interface.
const char* libraryName();

// Makes the next api() call load `library` (a soname or a path) instead, and
// forgets a table loaded before. Only for tests of a library that cannot be
// loaded; the tables handed out before stay valid.
void useLibrary(const std::string& library);

} // namespace nimb::curl
