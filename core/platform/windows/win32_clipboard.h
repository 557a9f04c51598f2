#pragma once

#include "core/platform/clipboard.h"

#include <string>

namespace satzwerk
{

// The Windows clipboard: the text as CF_UNICODETEXT and, when given, the HTML
// fragment in the "HTML Format" envelope beside it. The failure texts are the
// English ones the page shows unchanged. Owns a hidden message-only window
// (the clipboard needs an owner), so it is made and used on one thread.
class Win32Clipboard : public Clipboard
{
public:
    Win32Clipboard();
    ~Win32Clipboard() override;
    Win32Clipboard(const Win32Clipboard&) = delete;
    Win32Clipboard& operator=(const Win32Clipboard&) = delete;

    Outcome write(const std::string& text, const std::string* html_fragment) override;

private:
    void* owner_ = nullptr; // HWND
};

inline constexpr const char* clipboard_held_text =
    "The native clipboard is not accessible due to being held by another party.";
inline constexpr const char* clipboard_error_prefix = "Unknown error while interacting with the clipboard: ";
inline constexpr const char* clipboard_text_failed = "Could not place the specified text to the clipboard";

} // namespace satzwerk
