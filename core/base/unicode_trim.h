#pragma once

#include <string_view>

namespace satzwerk
{

// `text` without Unicode white space (White_Space property) at either end.
// Invalid UTF-8 is never trimmed.
std::string_view trim_unicode_space(std::string_view text);

} // namespace satzwerk
