#pragma once

#include "core/base/outcome.h"

#include <string>

namespace satzwerk
{

// The system clipboard. The back-end is the desktop shell's (it needs the GUI
// toolkit's main thread), so it is called on the main thread only.
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    // Puts `text` on the clipboard and, unless `html_fragment` is null, the
    // HTML fragment beside it (on Windows in the "HTML Format" envelope).
    virtual Outcome write(const std::string& text, const std::string* html_fragment) = 0;
};

} // namespace satzwerk
