#include "core/sync/http_get.h"

#include "core/platform/windows/wide_text.h"
#include "core/sync/request_text.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace satzwerk
{
namespace
{

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxReserve = 64 * 1024 * 1024;

struct HandleCloser {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::optional<std::wstring> widen(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int units =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (units <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
    return wide;
}

// WinHTTP limits each step (resolve, connect, send, receive) on its own; the
// one limit for the whole request is kept by giving every step only the time
// that is left.
class Deadline
{
public:
    explicit Deadline(std::chrono::milliseconds limit) : end_(Clock::now() + limit) {}

    // False when the time is up.
    bool limit_next_step(HINTERNET handle) const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
        if (left <= 0)
            return false;
        const int ms = left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left);
        // The wait for the answer's headers has a limit of its own.
        DWORD headers_ms = static_cast<DWORD>(ms);
        return WinHttpSetTimeouts(handle, ms, ms, ms, ms) &&
               WinHttpSetOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headers_ms, sizeof headers_ms);
    }

private:
    Clock::time_point end_;
};

std::optional<DWORD> number_header(HINTERNET request, DWORD query)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (!WinHttpQueryHeaders(request, query | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX, &value, &size,
                             WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    return value;
}

// Reads the whole body, into `feed` piece by piece when there is one; false
// when it was cut off (time limit, broken connection, more than `limit`
// bytes, fewer bytes than Content-Length announced).
bool read_body(HINTERNET request, const Deadline& deadline, std::size_t limit, std::string& body, TextFeed* feed)
{
    std::size_t received = 0;
    for (;;) {
        if (!deadline.limit_next_step(request))
            return false;
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available))
            return false;
        if (available == 0)
            break;
        const std::size_t start = body.size();
        body.resize(start + available);
        DWORD got = 0;
        if (!WinHttpReadData(request, body.data() + start, available, &got))
            return false;
        body.resize(start + got);
        received += got;
        if (received > limit)
            return false;
        if (feed) {
            feed->append(body);
            body.clear();
        }
        if (got == 0)
            break;
    }
    // WinHTTP may end a shortened body like a complete one.
    wchar_t length_text[32] = {};
    DWORD size = sizeof length_text;
    if (WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length_text, &size,
                            WINHTTP_NO_HEADER_INDEX)) {
        const std::string announced = win32::narrow(length_text);
        if (announced != std::to_string(received))
            return false;
    }
    return true;
}

} // namespace

HttpResult system_http_get(const HttpRequest& request)
{
    HttpResult result; // NoAnswer until a status line arrived
    const Deadline deadline(request.time_limit);
    if (!is_valid_header_value(request.bearer_token))
        return result;

    const std::string address = wire_url(request.url);
    const std::optional<std::wstring> wide_address = widen(address);
    if (!has_web_scheme(address) || !wide_address)
        return result;
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide_address->c_str(), static_cast<DWORD>(wide_address->size()), 0, &parts))
        return result;
    const bool https = parts.nScheme == INTERNET_SCHEME_HTTPS;
    if ((!https && parts.nScheme != INTERNET_SCHEME_HTTP) || parts.dwHostNameLength == 0)
        return result;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    if (!may_send_token(https, win32::narrow(host)))
        return result;
    std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.empty())
        target = L"/";

    // A fresh session per call: nothing is kept between passes.
    Handle session(WinHttpOpen(L"Satzwerk", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) // before Windows 8.1: the proxy settings of WinHTTP itself
        session.reset(WinHttpOpen(L"Satzwerk", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        result.kind = HttpResult::Kind::NoClient;
        return result;
    }
    Handle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection)
        return result;
    Handle call(WinHttpOpenRequest(connection.get(), L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES, https ? WINHTTP_FLAG_SECURE : 0));
    if (!call)
        return result;
    DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
    WinHttpSetOption(call.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);

    // The token passes byte for byte: each byte becomes the UTF-16 unit of
    // the same value, which WinHTTP narrows back.
    std::wstring header = L"Authorization: Bearer ";
    for (unsigned char c : request.bearer_token)
        header += static_cast<wchar_t>(c);
    if (!WinHttpAddRequestHeaders(call.get(), header.c_str(), static_cast<DWORD>(header.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD))
        return result;

    if (!deadline.limit_next_step(call.get()) ||
        !WinHttpSendRequest(call.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !deadline.limit_next_step(call.get()) || !WinHttpReceiveResponse(call.get(), nullptr))
        return result;
    const std::optional<DWORD> status = number_header(call.get(), WINHTTP_QUERY_STATUS_CODE);
    if (!status)
        return result;

    result.kind = HttpResult::Kind::Answer;
    result.status = static_cast<long>(*status);
    if (result.status != 200)
        return result; // such a body is never read
    std::string body;
    if (!request.body_feed)
        body.reserve(std::min<std::size_t>(request.expected_size, kMaxReserve)); // not copied as it grows
    result.body_complete = read_body(call.get(), deadline, request.body_limit, body, request.body_feed);
    if (result.body_complete)
        result.body = std::move(body);
    return result;
}

void prepare_http_client()
{
    // WinHTTP needs no global set-up.
}

} // namespace satzwerk
