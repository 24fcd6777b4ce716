// A library that says it is libcurl 7.74.0, older than the HTTP client
// works with. The client asks the loaded library for its version before it
// uses any other function, so this is all it has.
#include <curl/curl.h>

extern "C" curl_version_info_data* curl_version_info(CURLversion) {
    static char version[] = "7.74.0";
    static curl_version_info_data info = [] {
        curl_version_info_data d{};
        d.age = CURLVERSION_EIGHTH; // what 7.74 fills in
        d.version = version;
        d.version_num = 0x074a00;
        return d;
    }();
    return &info;
}
