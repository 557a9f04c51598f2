#pragma once

#include "core/paste/paste.h"

// Inserting through Qt's clipboard, which holds the text and the HTML
// (on Windows Qt wraps the HTML in the "HTML Format" envelope). Bringing the
// previous window back and typing the paste keystroke are the platform's.
class ClipboardPaste : public satzwerk::PasteBackend
{
public:
    std::string write_clipboard(const std::string& text, const std::string* html_fragment) override;
    bool start_foreground_watcher() override;
    void paste_into_target() override;
};
