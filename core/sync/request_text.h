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

} // namespace satzwerk
