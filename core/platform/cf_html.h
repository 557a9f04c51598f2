#pragma once

#include <string>
#include <string_view>

namespace satzwerk
{

// Wraps a UTF-8 HTML fragment in the envelope of the Windows "HTML Format"
// clipboard format, version 0.9: a header of byte offsets (ten digits each)
// followed by a small document around the fragment, lines ended by CR LF,
// no terminating zero. Offsets count UTF-8 bytes from the start of the data.
std::string cf_html_envelope(std::string_view fragment);

} // namespace satzwerk
