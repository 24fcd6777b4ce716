// A library that says it is libcurl 7.88.1 built without the response
// header functions (CURL_DISABLE_HEADERS_API): it has every function the
// HTTP client resolves, and curl_easy_header answers every call as such a
// build does. The client refuses it before it calls anything else, so the
// other functions only fail.
#include <curl/curl.h>

extern "C" {

curl_version_info_data* curl_version_info(CURLversion) {
    static char version[] = "7.88.1";
    static curl_version_info_data info = [] {
        curl_version_info_data d{};
        d.age = CURLVERSION_ELEVENTH;
        d.version = version;
        d.version_num = 0x075801;
        return d;
    }();
    return &info;
}

CURLHcode curl_easy_header(CURL*, const char*, size_t, unsigned int, int, curl_header**) {
    return CURLHE_NOT_BUILT_IN;
}
curl_header* curl_easy_nextheader(CURL*, unsigned int, int, curl_header*) {
    return nullptr;
}

CURLcode curl_global_init(long) {
    return CURLE_FAILED_INIT;
}
CURLM* curl_multi_init() {
    return nullptr;
}
CURLMcode curl_multi_setopt(CURLM*, CURLMoption, ...) {
    return CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_add_handle(CURLM*, CURL*) {
    return CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_remove_handle(CURLM*, CURL*) {
    return CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_socket_action(CURLM*, curl_socket_t, int, int*) {
    return CURLM_BAD_HANDLE;
}
CURLMsg* curl_multi_info_read(CURLM*, int*) {
    return nullptr;
}
const char* curl_multi_strerror(CURLMcode) {
    return "not a real libcurl";
}
CURLMcode curl_multi_cleanup(CURLM*) {
    return CURLM_BAD_HANDLE;
}
CURL* curl_easy_init() {
    return nullptr;
}
CURLcode curl_easy_setopt(CURL*, CURLoption, ...) {
    return CURLE_FAILED_INIT;
}
CURLcode curl_easy_getinfo(CURL*, CURLINFO, ...) {
    return CURLE_FAILED_INIT;
}
const char* curl_easy_strerror(CURLcode) {
    return "not a real libcurl";
}
void curl_easy_cleanup(CURL*) {}
curl_slist* curl_slist_append(curl_slist*, const char*) {
    return nullptr;
}
void curl_slist_free_all(curl_slist*) {}
}
