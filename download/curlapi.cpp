#include "download/curlapi.h"

#include "base/sanitizers.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <vector>

namespace nimb::curl {

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

constexpr int kDeepBind = nimb::kSanitized ? 0 : RTLD_DEEPBIND;

struct State {
    std::mutex mutex;
    std::string library = kLibrary;
    bool tried = false;
    const Api* api = nullptr;
    // Every table loaded, kept to the end of the process: a client may still
    // hold one after useLibrary, or be destroyed after static objects are.
    std::vector<std::unique_ptr<Api>> tables;
    std::string error;
};

// Never destroyed, for the same reason.
State& state() {
    static State* const s = new State;
    return *s;
}

std::string lastDlError(const char* fallback) {
    const char* e = ::dlerror();
    return e ? std::string(e) : std::string(fallback);
}

// Resolves `name` into `slot`; false (with the reason) when it is missing.
template <typename F> bool resolve(void* handle, const char* name, F& slot, std::string& error) {
    ::dlerror();
    void* symbol = ::dlsym(handle, name);
    if (!symbol) {
        error = lastDlError(name);
        return false;
    }
    slot = reinterpret_cast<F>(symbol);
    return true;
}

std::string cannotLoad(const std::string& why) {
    return "cannot load the HTTP library (" + why + ")";
}

std::unique_ptr<Api> load(const std::string& library, std::string& error) {
    // RTLD_LOCAL: libcurl's symbols serve only this table. RTLD_LAZY, as
    // for a linked library: binding every symbol of libcurl and its 25
    // libraries up front (RTLD_NOW) took longer than a whole download of
    // 1 MB. The functions of the table are resolved here all the same. The
    // library is never closed: its dependencies (OpenSSL) do not support
    // unloading.
    //
    // RTLD_DEEPBIND: the symbols libcurl and its libraries ask for are looked
    // up among those libraries first, before the program's own and Qt's
    // (where almost none of them is): 3.5 ms instead of 4.2 ms for the load
    // in a program with Qt Core. Not with the sanitizers, whose replacements
    // of malloc and the like must serve every library.
    void* handle = ::dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL | kDeepBind);
    if (!handle) {
        error = cannotLoad(lastDlError("cannot open the library"));
        return nullptr;
    }
    auto table = std::make_unique<Api>();
    Api& a = *table;
    // The version first: a library too old for the client's options is
    // refused before anything else of it is used.
    std::string why;
    if (!resolve(handle, "curl_version_info", a.version_info, why)) {
        error = cannotLoad(why);
        return nullptr;
    }
    const curl_version_info_data* info = a.version_info(CURLVERSION_NOW);
    if (!info || !info->version) {
        error = cannotLoad(library + ": no version information");
        return nullptr;
    }
    a.versionNum = info->version_num;
    a.version = info->version;
    if (a.versionNum < kMinimumVersion) {
        error = "the HTTP library is too old (" + a.version + "; " + kMinimumVersionText +
                " or newer needed)";
        return nullptr;
    }
    const bool complete = resolve(handle, "curl_global_init", a.global_init, why) &&
                          resolve(handle, "curl_multi_init", a.multi_init, why) &&
                          resolve(handle, "curl_multi_setopt", a.multi_setopt, why) &&
                          resolve(handle, "curl_multi_add_handle", a.multi_add_handle, why) &&
                          resolve(handle, "curl_multi_remove_handle", a.multi_remove_handle, why) &&
                          resolve(handle, "curl_multi_socket_action", a.multi_socket_action, why) &&
                          resolve(handle, "curl_multi_info_read", a.multi_info_read, why) &&
                          resolve(handle, "curl_multi_strerror", a.multi_strerror, why) &&
                          resolve(handle, "curl_multi_cleanup", a.multi_cleanup, why) &&
                          resolve(handle, "curl_easy_init", a.easy_init, why) &&
                          resolve(handle, "curl_easy_setopt", a.easy_setopt, why) &&
                          resolve(handle, "curl_easy_getinfo", a.easy_getinfo, why) &&
                          resolve(handle, "curl_easy_strerror", a.easy_strerror, why) &&
                          resolve(handle, "curl_easy_cleanup", a.easy_cleanup, why) &&
                          resolve(handle, "curl_easy_header", a.easy_header, why) &&
                          resolve(handle, "curl_easy_nextheader", a.easy_nextheader, why) &&
                          resolve(handle, "curl_slist_append", a.slist_append, why) &&
                          resolve(handle, "curl_slist_free_all", a.slist_free_all, why);
    if (!complete) {
        error = cannotLoad(why);
        return nullptr;
    }
    // A libcurl built without its header functions (CURL_DISABLE_HEADERS_API)
    // still has them, as stubs that answer every call so; the real ones
    // refuse a call without a handle as a bad argument.
    curl_header* none = nullptr;
    if (a.easy_header(nullptr, "Content-Length", 0, CURLH_HEADER, -1, &none) ==
        CURLHE_NOT_BUILT_IN) {
        error = cannotLoad(library + ": built without the response header functions");
        return nullptr;
    }
    if (const CURLcode code = a.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        error = cannotLoad(library + ": initialisation failed (" + a.easy_strerror(code) + ")");
        return nullptr;
    }
    return table;
}

} // namespace

const Api* api(std::string* error) {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.tried) {
        s.tried = true;
        s.error.clear();
        if (std::unique_ptr<Api> table = load(s.library, s.error)) {
            s.api = table.get();
            s.tables.push_back(std::move(table));
        } else {
            s.api = nullptr;
        }
    }
    if (!s.api && error)
        *error = s.error;
    return s.api;
}

const char* libraryName() {
    return kLibrary;
}

void useLibrary(const std::string& library) {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.library = library;
    s.tried = false;
    s.api = nullptr;
}

} // namespace nimb::curl
