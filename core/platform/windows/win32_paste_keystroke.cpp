#include "core/platform/windows/win32_paste_keystroke.h"

#include "core/platform/keystroke_plan.h"
#include "core/platform/paste_combination.h"
#include "core/platform/paste_thread.h"
#include "core/platform/windows/wide_text.h"

#include <windows.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

namespace satzwerk
{
namespace
{

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds poll_interval{5};

// The modifier keys a user may hold; AltGr arrives as left Ctrl and right Alt.
constexpr std::array<WORD, 8> modifier_keys = {VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL,
                                               VK_LMENU,  VK_RMENU,  VK_LWIN,     VK_RWIN};

HWND as_window(std::uint64_t window)
{
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

// The level is the last sub-authority of the label's SID and grows with privilege, for example
// 0x2000 for medium and 0x3000 for high, so levels compare as numbers. The result is 0 when the
// token can't be queried.
DWORD integrity_level(HANDLE token)
{
    DWORD size = 0;
    // This call is expected to fail; it only fills in the size the buffer needs.
    GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
    if (size == 0)
        return 0;
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size))
        return 0;
    const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
    const UCHAR count = *GetSidSubAuthorityCount(label->Label.Sid);
    return count ? *GetSidSubAuthority(label->Label.Sid, count - 1) : 0;
}

std::optional<DWORD> process_integrity_level(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return std::nullopt;
    const DWORD level = integrity_level(token);
    CloseHandle(token);
    return level;
}

// Succeeds only when the target is in front and wait_before_keystroke has passed since `asked`.
// Success is tested before the time limit, so a target that comes up by the last poll still
// counts. A destroyed window ends the wait at once.
bool wait_until_foreground(HWND target, Clock::time_point asked)
{
    for (;;) {
        const auto waited = Clock::now() - asked;
        if (!IsWindow(target))
            return false;
        if (waited >= wait_before_keystroke && GetForegroundWindow() == target)
            return true;
        if (waited >= longest_activation)
            return false;
        std::this_thread::sleep_for(poll_interval);
    }
}

// A modifier still held would mix with the keys sent: Shift held during Ctrl+V makes Ctrl+Shift+V.
// Returns an empty list once all are up, or those still down when the time runs out.
std::vector<std::uint32_t> wait_for_modifiers()
{
    const auto until = Clock::now() + longest_modifier_wait;
    for (;;) {
        std::vector<std::uint32_t> held;
        // The top bit of GetAsyncKeyState tells that the key is down right now.
        for (WORD key : modifier_keys)
            if (GetAsyncKeyState(key) & 0x8000)
                held.push_back(key);
        if (held.empty() || Clock::now() >= until)
            return held;
        std::this_thread::sleep_for(poll_interval);
    }
}

// A name longer than 127 characters is cut off, and a failed call gives an empty string.
std::string class_of(HWND window)
{
    wchar_t name[128] = {};
    const int units = GetClassNameW(window, name, 128);
    return win32::narrow(std::wstring_view(name, units > 0 ? static_cast<std::size_t>(units) : 0));
}

// These keys share scan codes with others and differ only by the extended flag. Without it, Insert
// and Left would pass for keys of the numeric keypad.
bool is_extended(WORD key)
{
    switch (key) {
    case VK_RCONTROL:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_INSERT:
    case VK_LEFT:
        return true;
    default:
        return false;
    }
}

INPUT key_event(const KeyEvent& event, HKL layout)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(event.key);
    // Programs that read the scan code see the key of the user's layout too.
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyExW(event.key, MAPVK_VK_TO_VSC, layout));
    input.ki.dwFlags = (event.down ? 0 : KEYEVENTF_KEYUP) | (is_extended(input.ki.wVk) ? KEYEVENTF_EXTENDEDKEY : 0);
    return input;
}

void send(const std::vector<KeyEvent>& events, HKL layout)
{
    std::vector<INPUT> inputs;
    for (const KeyEvent& event : events)
        inputs.push_back(key_event(event, layout));
    // One call for the whole batch keeps the user's own key presses from landing between these
    // events.
    if (!inputs.empty())
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

std::uint32_t word_end_key(WordEndKey key)
{
    switch (key) {
    case WordEndKey::space:
        return VK_SPACE;
    case WordEndKey::tab:
        return VK_TAB;
    case WordEndKey::enter:
        return VK_RETURN;
    case WordEndKey::none:
        break;
    }
    return 0;
}

} // namespace

std::optional<std::uint16_t> win32_virtual_key_for(wchar_t character, std::uintptr_t layout)
{
    const auto unshifted = [character](HKL hkl) -> std::optional<std::uint16_t> {
        // The low byte is the key, the high byte the shift state. On a US layout 'v' gives 0x0056
        // and is accepted, while 'V' gives 0x0156 and is turned down because it needs Shift.
        const SHORT scan = VkKeyScanExW(character, hkl);
        if (scan == -1 || (scan & 0xff00) != 0)
            return std::nullopt;
        return static_cast<std::uint16_t>(scan & 0xff);
    };
    if (auto key = unshifted(reinterpret_cast<HKL>(layout)))
        return key;
    // Reached for instance with a Cyrillic layout, which has no 'v'. At most 64 installed layouts
    // are looked at.
    std::array<HKL, 64> installed{};
    const int count = GetKeyboardLayoutList(static_cast<int>(installed.size()), installed.data());
    for (int n = 0; n < count; ++n)
        if (auto key = unshifted(installed[n]))
            return key;
    return std::nullopt;
}

bool win32_is_above_us(std::uint64_t window)
{
    DWORD process_id = 0;
    GetWindowThreadProcessId(as_window(window), &process_id);
    if (process_id == 0)
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    // A process that refuses even this limited query counts as above us; other errors, such as a
    // process that has just ended, do not.
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    const std::optional<DWORD> theirs = process_integrity_level(process);
    CloseHandle(process);
    const std::optional<DWORD> ours = process_integrity_level(GetCurrentProcess());
    return theirs && ours && *theirs > *ours;
}

PasteResult win32_paste(std::optional<std::uint64_t> target_id, const PasteKeys& keys, const PasteCancel& cancel)
{
    if (!target_id || *target_id == 0)
        return PasteResult::not_activated;
    const HWND target = as_window(*target_id);
    if (!IsWindow(target))
        return PasteResult::not_activated;
    if (win32_is_above_us(*target_id))
        return PasteResult::target_elevated;
    const Clock::time_point asked = Clock::now();
    if (IsIconic(target))
        ShowWindow(target, SW_RESTORE);
    SetForegroundWindow(target);

    const PasteCombination combination = paste_combination_for(class_of(target), WindowSystem::windows);
    if (combination == PasteCombination::none)
        return PasteResult::no_paste_key;
    const HKL layout = GetKeyboardLayout(GetWindowThreadProcessId(target, nullptr));
    std::vector<std::uint32_t> modifiers;
    std::uint32_t key = VK_INSERT;
    if (combination == PasteCombination::shift_insert) {
        modifiers = {VK_LSHIFT};
    } else {
        const std::optional<std::uint16_t> v = win32_virtual_key_for(L'v', reinterpret_cast<std::uintptr_t>(layout));
        key = v.value_or('V');
        modifiers = {VK_LCONTROL};
        if (combination == PasteCombination::ctrl_shift_v)
            modifiers.push_back(VK_LSHIFT);
        if (combination == PasteCombination::ctrl_alt_v)
            modifiers.push_back(VK_LMENU);
    }

    if (!wait_until_foreground(target, asked))
        return PasteResult::not_activated;
    const std::vector<std::uint32_t> held = wait_for_modifiers();
    if (GetForegroundWindow() != target || (cancel && cancel->load()))
        return PasteResult::not_activated;
    const std::uint32_t word_end = word_end_key(keys.word_end);
    const KeystrokePlan plan = keystroke_plan(held, modifiers, key,
                                              KeysAround{.backspace = VK_BACK,
                                                         .erase_before = keys.erase_before,
                                                         .word_end = word_end,
                                                         .left = VK_LEFT,
                                                         .caret_back = keys.caret_back});
    send(plan.paste, layout);
    if (!plan.caret.empty()) {
        std::this_thread::sleep_for(wait_before_caret_keys);
        const bool still_target = GetForegroundWindow() == target && !(cancel && cancel->load());
        send(still_target ? plan.caret : without_key(without_key(plan.caret, VK_LEFT), word_end), layout);
    }
    std::this_thread::sleep_for(wait_after_keystroke);
    return PasteResult::pasted;
}

bool Win32PasteKeystroke::paste_into(std::optional<WindowId> target, const PasteKeys& keys, PasteCancel cancel,
                                     std::function<void(PasteResult)> done)
{
    return start_paste_thread([target, keys, cancel] { return win32_paste(target, keys, cancel); }, std::move(done));
}

} // namespace satzwerk
