#pragma once

#include "core/paste/paste.h"

// Inserting on an X11 desktop. The clipboard holds text/plain and text/html.
class X11Paste : public satzwerk::PasteBackend
{
public:
    std::string write_clipboard(const std::string& text, const std::string* html_fragment) override;
    bool start_foreground_watcher() override;
    void paste_into_target() override;
};
