#pragma once

#include <curl/curl.h>

namespace satzwerk
{

// The libcurl functions the HTTP client calls. The library is loaded when
// it is first asked for, on the synchronisation thread: the program starts
// without mapping libcurl and the libraries it pulls in.
struct CurlLibrary {
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_url) url;
    decltype(&curl_url_cleanup) url_cleanup;
    decltype(&curl_url_set) url_set;
    decltype(&curl_url_get) url_get;
    decltype(&curl_free) free;
};

// libcurl, loaded and globally set up once; nullptr when it is not
// installed or lacks a function. Safe to call from any thread.
const CurlLibrary* curl_library();

} // namespace satzwerk
