// libcurl, opened when the first artifact client is made rather than at
// program start: its own dependencies (TLS, HTTP/2, IDN, LDAP, Kerberos ...)
// are some thirty shared libraries, and loading them took more time than a
// whole decode_barcode call, paid by every run that never talks to the store.
#pragma once

#include <curl/curl.h>

#include <string>

namespace artifact::detail {

struct CurlLibrary {
    CURLcode (*globalInit)(long flags);
    CURL* (*easyInit)();
    void (*easyCleanup)(CURL*);
    CURLcode (*easySetopt)(CURL*, CURLoption, ...);
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
    const char* (*easyStrerror)(CURLcode);
    curl_slist* (*slistAppend)(curl_slist*, const char*);
    void (*slistFreeAll)(curl_slist*);
    CURLM* (*multiInit)();
    CURLMcode (*multiCleanup)(CURLM*);
    CURLMcode (*multiSetopt)(CURLM*, CURLMoption, ...);
    CURLMcode (*multiAddHandle)(CURLM*, CURL*);
    CURLMcode (*multiRemoveHandle)(CURLM*, CURL*);
    CURLMcode (*multiPerform)(CURLM*, int*);
    CURLMsg* (*multiInfoRead)(CURLM*, int*);
    CURLMcode (*multiPoll)(CURLM*, curl_waitfd[], unsigned, int, int*);
    CURLMcode (*multiWakeup)(CURLM*);
};

// Opens libcurl once (and calls its global initialisation); every later call
// returns the same table. nullptr when the library or one of its functions
// is missing, with the reason in *error.
const CurlLibrary* curlLibrary(std::string* error);

}  // namespace artifact::detail
