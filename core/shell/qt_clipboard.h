#pragma once

#include "core/platform/clipboard.h"

// The platform clipboard through Qt, which holds the text and the HTML
// (on Windows Qt wraps the HTML in the "HTML Format" envelope). It lives in
// the shell because Qt's clipboard works on Qt's main thread only.
class QtClipboard : public satzwerk::Clipboard
{
public:
    satzwerk::Outcome write(const std::string& text, const std::string* html_fragment) override;
};
