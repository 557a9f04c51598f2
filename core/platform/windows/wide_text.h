#pragma once

#include <string>
#include <string_view>

namespace satzwerk::win32
{

// UTF-8 to UTF-16 and back; invalid input becomes U+FFFD.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's description of an error code, without the trailing line end.
std::string error_text(unsigned long code);

} // namespace satzwerk::win32
