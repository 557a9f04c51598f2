/*
 * Resolves the libcurl functions at run time and hands them out as one table of pointers. The
 * first call of curl_library() runs load(), which opens the library, looks up each name and does
 * the global set-up; later calls get the same pointer back. The table is returned only when all of
 * these steps succeeded.
 */
#include "core/sync/curl_library.h"

#include <dlfcn.h>

namespace satzwerk
{
namespace
{

template <typename Function> bool take(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const CurlLibrary* load()
{
    // The soname the build links against; the library is never unloaded.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    static CurlLibrary curl;
    decltype(&curl_global_init) global_init = nullptr;
    const bool complete =
        take(library, "curl_global_init", global_init) && take(library, "curl_easy_init", curl.easy_init) &&
        take(library, "curl_easy_cleanup", curl.easy_cleanup) && take(library, "curl_easy_setopt", curl.easy_setopt) &&
        take(library, "curl_easy_getinfo", curl.easy_getinfo) &&
        take(library, "curl_easy_perform", curl.easy_perform) &&
        take(library, "curl_slist_append", curl.slist_append) &&
        take(library, "curl_slist_free_all", curl.slist_free_all) && take(library, "curl_url", curl.url) &&
        take(library, "curl_url_cleanup", curl.url_cleanup) && take(library, "curl_url_set", curl.url_set) &&
        take(library, "curl_url_get", curl.url_get) && take(library, "curl_free", curl.free);
    // Tested in this order, global_init is called only once its lookup has succeeded.
    if (!complete || global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return nullptr;
    return &curl;
}

} // namespace

const CurlLibrary* curl_library()
{
    // The result is kept even when it is nullptr, so a failed load is not tried again.
    static const CurlLibrary* const loaded = load();
    return loaded;
}

} // namespace satzwerk
