#include "core/sync/http_get.h"

#include "core/sync/request_text.h"

#include <curl/curl.h>

#include <memory>

namespace satzwerk
{
namespace
{

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Transfer {
    CURL* handle = nullptr;
    std::string body;
    bool refused_body = false; // stopped after the headers of an answer other than 200
};

long response_code(CURL* handle)
{
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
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
    transfer->body.append(data, size * count);
    return size * count;
}

} // namespace

HttpResult curl_http_get(const HttpRequest& request)
{
    HttpResult result;
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) {
        result.kind = HttpResult::Kind::NoClient;
        return result;
    }
    if (!is_valid_header_value(request.bearer_token))
        return result; // NoAnswer: the token cannot be sent

    std::unique_ptr<curl_slist, ListDeleter> headers(
        curl_slist_append(nullptr, ("Authorization: Bearer " + request.bearer_token).c_str()));
    if (!headers) {
        result.kind = HttpResult::Kind::NoClient;
        return result;
    }

    Transfer transfer;
    transfer.handle = handle.get();
    const std::string url = wire_url(request.url);
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count()));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L); // runs on a worker thread
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    const CURLcode outcome = curl_easy_perform(h);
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

} // namespace satzwerk
