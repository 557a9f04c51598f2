#pragma once

#include <string>
#include <string_view>

namespace satzwerk
{

// `text` as HTML text content: "&", "<" and ">" escaped.
std::string escape_html(std::string_view text);

} // namespace satzwerk
