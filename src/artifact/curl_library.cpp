/*
 * Opens libcurl at run time, binds a fixed set of its functions into a CurlLibrary table of
 * function pointers and runs its global initialisation, once per process. load returns the table
 * with a success flag and the first failure message. curlLibrary keeps that result in a
 * function-local static, so every caller shares one table and one outcome. A failure is never
 * retried.
 */
#include "artifact/curl_library.hpp"

#include <dlfcn.h>

namespace artifact::detail {
namespace {

// The soname of the libcurl 7.x/8.x ABI the headers describe.
constexpr const char* kSoname = "libcurl.so.4";

// On a missing symbol this writes the message and leaves slot untouched.
template <typename F>
bool bind(void* handle, const char* name, F& slot, std::string& error) {
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        error = std::string(kSoname) + " has no " + name;
        return false;
    }
    slot = reinterpret_cast<F>(symbol);
    return true;
}

struct Loaded {
    CurlLibrary table{};
    bool ok = false;
    std::string error;
};

Loaded load() {
    Loaded l;
    // RTLD_NOW resolves the library's own symbols at open, so an incomplete install fails here
    // rather than at a later call.
    void* h = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = dlerror();
        l.error = std::string("cannot load ") + kSoname + (why ? std::string(": ") + why : std::string());
        return l;
    }
    CurlLibrary& t = l.table;
    // The && chain stops at the first missing function, so error names only that one and later
    // slots stay null.
    l.ok = bind(h, "curl_global_init", t.globalInit, l.error) &&
           bind(h, "curl_easy_init", t.easyInit, l.error) &&
           bind(h, "curl_easy_cleanup", t.easyCleanup, l.error) &&
           bind(h, "curl_easy_setopt", t.easySetopt, l.error) &&
           bind(h, "curl_easy_getinfo", t.easyGetinfo, l.error) &&
           bind(h, "curl_easy_strerror", t.easyStrerror, l.error) &&
           bind(h, "curl_slist_append", t.slistAppend, l.error) &&
           bind(h, "curl_slist_free_all", t.slistFreeAll, l.error) &&
           bind(h, "curl_multi_init", t.multiInit, l.error) &&
           bind(h, "curl_multi_cleanup", t.multiCleanup, l.error) &&
           bind(h, "curl_multi_setopt", t.multiSetopt, l.error) &&
           bind(h, "curl_multi_add_handle", t.multiAddHandle, l.error) &&
           bind(h, "curl_multi_remove_handle", t.multiRemoveHandle, l.error) &&
           bind(h, "curl_multi_perform", t.multiPerform, l.error) &&
           bind(h, "curl_multi_info_read", t.multiInfoRead, l.error) &&
           bind(h, "curl_multi_poll", t.multiPoll, l.error) &&
           bind(h, "curl_multi_wakeup", t.multiWakeup, l.error);
    if (!l.ok) return l;  // the handle stays open: nothing else would use it anyway
    // This runs only after every function is bound, because the error text needs easyStrerror.
    if (const CURLcode rc = t.globalInit(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
        l.ok = false;
        l.error = std::string("libcurl's global initialisation failed: ") + t.easyStrerror(rc);
    }
    return l;
}

}  // namespace

const CurlLibrary* curlLibrary(std::string* error) {
    static const Loaded loaded = load();  // thread-safe, once
    // error may be null, and then the caller gets only nullptr.
    if (!loaded.ok) {
        if (error) *error = loaded.error;
        return nullptr;
    }
    return &loaded.table;
}

}  // namespace artifact::detail
