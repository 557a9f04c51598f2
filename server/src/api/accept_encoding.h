#pragma once

#include <string_view>

namespace satzwerk::server
{

// Whether an Accept-Encoding header value lets us answer with gzip: "gzip"
// (or "x-gzip") with a quality above zero, or "*" above zero when gzip is
// not named on its own. Malformed parts are ignored.
bool accepts_gzip(std::string_view accept_encoding);

} // namespace satzwerk::server
