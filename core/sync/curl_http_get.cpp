#include "core/sync/http_get.h"

#include "core/sync/curl_library.h"
#include "core/sync/request_text.h"

#include <algorithm>
#include <memory>

namespace satzwerk
{
namespace
{

// Only called once `system_http_get` has found the library loaded.
const CurlLibrary& curl()
{
    return *curl_library();
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl().easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl().url_cleanup(url); }
};
struct TextDeleter {
    void operator()(char* text) const { curl().free(text); }
};

// The address as libcurl will use it, or nothing when it may not be asked:
// no explicit http or https scheme, or the token would go in clear to
// another machine. libcurl's own parse decides the host, so the check and
// the connection can never disagree about it.
std::unique_ptr<CURLU, UrlDeleter> checked_url(const std::string& address)
{
    if (!has_web_scheme(address))
        return nullptr;
    std::unique_ptr<CURLU, UrlDeleter> url(curl().url());
    if (!url || curl().url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
        return nullptr;
    char* raw_scheme = nullptr;
    char* raw_host = nullptr;
    curl().url_get(url.get(), CURLUPART_SCHEME, &raw_scheme, 0);
    curl().url_get(url.get(), CURLUPART_HOST, &raw_host, 0);
    const std::unique_ptr<char, TextDeleter> scheme(raw_scheme);
    const std::unique_ptr<char, TextDeleter> host(raw_host);
    if (!scheme || !host)
        return nullptr;
    const std::string_view scheme_text(scheme.get());
    if (scheme_text != "http" && scheme_text != "https")
        return nullptr;
    if (!may_send_token(scheme_text == "https", host.get()))
        return nullptr;
    return url;
}

constexpr curl_off_t kMaxReserve = 64 * 1024 * 1024;

struct Transfer {
    CURL* handle = nullptr;
    std::size_t expected_size = 0;
    std::size_t body_limit = 0;
    std::size_t received = 0;
    TextFeed* feed = nullptr; // the body goes there instead when set
    std::string body;
    bool refused_body = false; // stopped after the headers of an answer other than 200
};

long response_code(CURL* handle)
{
    long code = 0;
    curl().easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// Ends the transfer right after the headers when the answer is not a 200:
// such a body is never read.
size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    const bool end_of_headers = (length == 2 && data[0] == '\r' && data[1] == '\n') || (length == 1 && data[0] == '\n');
    if (end_of_headers) {
        const long code = response_code(transfer->handle);
        if (code >= 200 && code != 200) {
            transfer->refused_body = true;
            return 0;
        }
        // Room for the body at once, so a large library is not copied as the
        // buffer grows: the announced length (of a compressed body, only
        // what arrives) or the caller's guess, whichever is larger. Pages of
        // the room left unused are never touched.
        curl_off_t announced = -1;
        if (code == 200 && !transfer->feed) {
            if (curl().easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK)
                announced = -1;
            const auto room = std::max<curl_off_t>(announced, static_cast<curl_off_t>(transfer->expected_size));
            if (room > 0)
                transfer->body.reserve(static_cast<std::size_t>(std::min(room, kMaxReserve)));
        }
    }
    return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    if (response_code(transfer->handle) != 200) {
        transfer->refused_body = true;
        return 0;
    }
    transfer->received += size * count;
    if (transfer->received > transfer->body_limit)
        return 0; // ends the transfer; the body counts as cut off
    if (transfer->feed)
        transfer->feed->append(std::string_view(data, size * count));
    else
        transfer->body.append(data, size * count);
    return size * count;
}

} // namespace

HttpResult system_http_get(const HttpRequest& request)
{
    HttpResult result;
    if (!curl_library()) {
        result.kind = HttpResult::Kind::NoClient;
        return result;
    }
    std::unique_ptr<CURL, EasyDeleter> handle(curl().easy_init());
    if (!handle) {
        result.kind = HttpResult::Kind::NoClient;
        return result;
    }
    if (!is_valid_header_value(request.bearer_token))
        return result; // NoAnswer: the token cannot be sent

    std::unique_ptr<curl_slist, ListDeleter> headers(
        curl().slist_append(nullptr, ("Authorization: Bearer " + request.bearer_token).c_str()));
    if (!headers) {
        result.kind = HttpResult::Kind::NoClient;
        return result;
    }

    const std::unique_ptr<CURLU, UrlDeleter> url = checked_url(wire_url(request.url));
    if (!url)
        return result; // NoAnswer: the address is refused

    Transfer transfer;
    transfer.handle = handle.get();
    transfer.expected_size = request.expected_size;
    transfer.body_limit = request.body_limit;
    transfer.feed = request.body_feed;
    CURL* h = handle.get();
    curl().easy_setopt(h, CURLOPT_CURLU, url.get());
    curl().easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl().easy_setopt(h, CURLOPT_ACCEPT_ENCODING, ""); // every coding libcurl can decode, gzip among them
    curl().easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl().easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count()));
    curl().easy_setopt(h, CURLOPT_NOSIGNAL, 1L); // runs on a worker thread
    curl().easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl().easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl().easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl().easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    const CURLcode outcome = curl().easy_perform(h);
    const long status = response_code(h);
    if (transfer.refused_body || (outcome == CURLE_OK && status != 200)) {
        result.kind = HttpResult::Kind::Answer;
        result.status = status;
    } else if (status == 200) {
        // A 200 whose body was cut off (time limit, broken connection) still
        // counts as an answer, but one that cannot be read.
        result.kind = HttpResult::Kind::Answer;
        result.status = status;
        result.body_complete = outcome == CURLE_OK;
        if (result.body_complete)
            result.body = std::move(transfer.body);
    }
    return result;
}

void prepare_http_client()
{
    (void)curl_library();
}

} // namespace satzwerk
