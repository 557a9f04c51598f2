#pragma once

#include "http/http_types.h"

#include <cstddef>
#include <string>

namespace satzwerk::server
{

// Replaces out with the status line and header lines of an HTTP/1.1 answer,
// ending with the blank line: the answer's own lines, Content-Length (never
// for 1xx, 204 and 304, which have no body) and Connection: close when the
// connection ends after it.
void write_response_head(std::string& out, const HttpResponse& response, std::size_t body_size, bool keep_alive);

} // namespace satzwerk::server
