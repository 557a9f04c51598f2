#include "core/platform/windows/win32_typed_keys.h"

#include "core/platform/windows/wide_text.h"

#include <utility>

namespace satzwerk::win32
{
namespace
{

constexpr UINT keep_keyboard_state = 0x4;

// The combining mark for the spacing accents dead keys report.
wchar_t combining_mark(wchar_t accent)
{
    if (accent >= 0x0300 && accent <= 0x036f)
        return accent;
    switch (accent) {
    case L'`':
        return 0x0300;
    case 0x00b4: // ´
    case L'\'':  // the international layouts' dead apostrophe
        return 0x0301;
    case L'^':
    case 0x02c6:
        return 0x0302;
    case L'~':
    case 0x02dc:
        return 0x0303;
    case 0x00af: // ¯
        return 0x0304;
    case 0x02d8: // ˘
        return 0x0306;
    case 0x02d9: // ˙
        return 0x0307;
    case 0x00a8: // ¨
    case L'"':
        return 0x0308;
    case 0x00b0: // °
    case 0x02da: // ˚
        return 0x030a;
    case 0x02dd: // ˝
        return 0x030b;
    case 0x02c7: // ˇ
        return 0x030c;
    case 0x00b8: // ¸
        return 0x0327;
    case 0x02db: // ˛
        return 0x0328;
    }
    return 0;
}

bool is_modifier(DWORD key)
{
    switch (key) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
        return true;
    }
    return false;
}

TypedInput reset()
{
    return TypedInput{TypedInput::Kind::reset, {}, 0, false};
}

// What a key wrote as text, or a reset where it wrote nothing or a control
// character (Escape, Ctrl+letter): Enter writes a line break.
TypedInput written(const std::wstring& text)
{
    if (text.empty())
        return reset();
    if (text == L"\r")
        return TypedInput{TypedInput::Kind::text, "\n", 0, false};
    for (wchar_t c : text)
        if ((c < 0x20 && c != L'\t') || c == 0x7f)
            return reset();
    return TypedInput{TypedInput::Kind::text, narrow(text), 0, false};
}

} // namespace

std::wstring compose_dead_key(wchar_t accent, std::wstring_view next)
{
    if (next == L" " || next == std::wstring_view(&accent, 1))
        return std::wstring(1, accent);
    // The keyboard state Windows keeps for the application may already hold
    // the accent when the application translated it first; ToUnicodeEx then
    // reports the finished result.
    if (next.size() == 2 && next.front() == accent)
        return std::wstring(next);
    const wchar_t mark = combining_mark(accent);
    if (mark && next.size() == 1) {
        wchar_t parts[4] = {};
        if (NormalizeString(NormalizationD, next.data(), 1, parts, 4) == 2 && parts[1] == mark)
            return std::wstring(next);
        const wchar_t decomposed[2] = {next.front(), mark};
        wchar_t composed[4] = {};
        if (NormalizeString(NormalizationC, decomposed, 2, composed, 4) == 1)
            return std::wstring(1, composed[0]);
    }
    std::wstring both(1, accent);
    both += next;
    return both;
}

Win32TypedKeys::Win32TypedKeys(bool caps_lock_on) : caps_lock_on_(caps_lock_on)
{
    state_[VK_CAPITAL] = caps_lock_on ? 0x01 : 0;
}

void Win32TypedKeys::follow_modifier(const KeyEvent& event)
{
    const DWORD key = event.virtual_key;
    // Held down, Caps Lock repeats: the lock turns over once per press.
    if (key == VK_CAPITAL && event.down && !down_[VK_CAPITAL])
        caps_lock_on_ = !caps_lock_on_;
    down_[key] = event.down;
    // The hook names the left or the right key (SendInput may name neither);
    // ToUnicodeEx looks at the generic one.
    for (const auto& [generic, left, right] :
         {std::array<int, 3>{VK_SHIFT, VK_LSHIFT, VK_RSHIFT}, std::array<int, 3>{VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
          std::array<int, 3>{VK_MENU, VK_LMENU, VK_RMENU}}) {
        state_[left] = down_[left] ? 0x80 : 0;
        state_[right] = down_[right] ? 0x80 : 0;
        state_[generic] = down_[generic] || down_[left] || down_[right] ? 0x80 : 0;
    }
    state_[VK_LWIN] = down_[VK_LWIN] ? 0x80 : 0;
    state_[VK_RWIN] = down_[VK_RWIN] ? 0x80 : 0;
    state_[VK_CAPITAL] = static_cast<BYTE>((caps_lock_on_ ? 0x01 : 0) | (down_[VK_CAPITAL] ? 0x80 : 0));
}

std::optional<TypedInput> Win32TypedKeys::key(const KeyEvent& event, HKL layout)
{
    if (is_modifier(event.virtual_key)) {
        follow_modifier(event);
        return std::nullopt;
    }
    if (!event.down)
        return std::nullopt;
    // A character sent as such (SendInput with KEYEVENTF_UNICODE).
    if (event.virtual_key == VK_PACKET)
        return written(std::wstring(1, static_cast<wchar_t>(event.scan_code)));

    const bool ctrl = held(VK_CONTROL);
    const bool alt = held(VK_MENU);
    // Ctrl and Alt together are AltGr, which writes characters; either
    // alone, or the Windows key, makes a shortcut.
    const bool shortcut = held(VK_LWIN) || held(VK_RWIN) || ctrl != alt;
    if (shortcut || (accent_ && event.virtual_key == VK_BACK)) {
        accent_.reset();
        return reset();
    }
    if (event.virtual_key == VK_BACK)
        return TypedInput{TypedInput::Kind::backspace, {}, 0, false};

    wchar_t buffer[8] = {};
    const int count =
        ToUnicodeEx(event.virtual_key, event.scan_code, state_.data(), buffer, 8, keep_keyboard_state, layout);
    if (count < 0) { // a dead key
        if (std::exchange(accent_, buffer[0]))
            return reset(); // two accents in a row: not worth guessing
        return std::nullopt;
    }
    std::wstring text(buffer, static_cast<std::size_t>(count));
    if (ctrl && alt && text.empty())
        return reset();
    if (const std::optional<wchar_t> accent = std::exchange(accent_, std::nullopt)) {
        if (text.empty())
            return reset();
        return written(compose_dead_key(*accent, text));
    }
    return written(text);
}

} // namespace satzwerk::win32
