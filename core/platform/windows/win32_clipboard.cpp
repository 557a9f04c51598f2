#include "core/platform/windows/win32_clipboard.h"

#include "core/platform/cf_html.h"
#include "core/platform/windows/wide_text.h"

#include <windows.h>

#include <cstring>

namespace satzwerk
{
namespace
{

constexpr int open_attempts = 6;
constexpr DWORD wait_between_attempts_ms = 5;

bool open_clipboard(HWND owner)
{
    for (int attempt = 0; attempt < open_attempts; ++attempt) {
        if (attempt > 0)
            Sleep(wait_between_attempts_ms);
        if (OpenClipboard(owner))
            return true;
    }
    return false;
}

// Global memory holding `bytes`; the clipboard owns it once it is set.
HGLOBAL global_copy(const void* bytes, std::size_t size)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size > 0 ? size : 1);
    if (!memory)
        return nullptr;
    void* target = GlobalLock(memory);
    if (!target) {
        GlobalFree(memory);
        return nullptr;
    }
    if (size > 0)
        std::memcpy(target, bytes, size);
    GlobalUnlock(memory);
    return memory;
}

bool set_data(UINT format, HGLOBAL memory)
{
    if (!memory)
        return false;
    if (SetClipboardData(format, memory))
        return true;
    GlobalFree(memory); // still ours when it was not taken
    return false;
}

Outcome put_content(const std::string& text, const std::string* html_fragment)
{
    // Unicode text with its terminating zero, line feeds as given.
    const std::wstring wide = win32::widen(text);
    if (!EmptyClipboard() || !set_data(CF_UNICODETEXT, global_copy(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t))))
        return Outcome::failure(std::string(clipboard_error_prefix) + clipboard_text_failed);
    if (!html_fragment)
        return Outcome::success();

    // The registered name maps to the format number every program shares;
    // without one the text alone stays on the clipboard.
    const UINT html_format = RegisterClipboardFormatW(L"HTML Format");
    if (html_format == 0)
        return Outcome::success();
    const std::string envelope = cf_html_envelope(*html_fragment); // no terminating zero
    SetLastError(ERROR_SUCCESS);
    if (!set_data(html_format, global_copy(envelope.data(), envelope.size()))) {
        const DWORD error = GetLastError();
        return Outcome::failure(clipboard_error_prefix +
                                (error != ERROR_SUCCESS ? win32::error_text(error) : std::string("unknown")));
    }
    return Outcome::success();
}

} // namespace

Win32Clipboard::Win32Clipboard()
    : owner_(CreateWindowExW(0, L"STATIC", L"Satzwerk clipboard", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleW(nullptr), nullptr))
{
}

Win32Clipboard::~Win32Clipboard()
{
    if (owner_)
        DestroyWindow(static_cast<HWND>(owner_));
}

Outcome Win32Clipboard::write(const std::string& text, const std::string* html_fragment)
{
    if (!open_clipboard(static_cast<HWND>(owner_)))
        return Outcome::failure(clipboard_held_text);
    Outcome outcome = put_content(text, html_fragment);
    CloseClipboard();
    return outcome;
}

} // namespace satzwerk
