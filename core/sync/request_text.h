#pragma once

#include <string>
#include <string_view>

namespace satzwerk
{

// Whether `value` may be sent as an HTTP header value: no control
// characters other than the tab.
bool is_valid_header_value(std::string_view value);

// The address as a URL parser puts it on the wire: in the query, bytes that
// may not stand there raw (blanks, quotes, angle brackets, control and
// non-ASCII bytes) are percent-encoded; a "#" starts the fragment, which is
// never sent. Everything else is left as it is.
std::string wire_url(std::string_view address);

// Whether the address names its scheme, and that scheme is "http" or "https"
// (in any case): an address without one is never guessed at.
bool has_web_scheme(std::string_view address);

// Whether `host` (as the HTTP client parsed it from the address, IPv6 in
// brackets or not) is this machine: "localhost", 127.0.0.0/8 or ::1.
bool is_loopback_host(std::string_view host);

// The bearer token travels in clear over plain http only to this machine.
bool may_send_token(bool https, std::string_view host);

} // namespace satzwerk
