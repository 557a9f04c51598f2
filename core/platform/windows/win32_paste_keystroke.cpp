#include "core/platform/windows/win32_paste_keystroke.h"

#include "core/platform/paste_thread.h"

#include <windows.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace satzwerk
{
namespace
{

INPUT key_event(WORD virtual_key, DWORD flags)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtual_key; // scan code, time and extra information 0
    input.ki.dwFlags = flags;
    return input;
}

} // namespace

void win32_activate_window(std::uint64_t window)
{
    SetForegroundWindow(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)));
}

unsigned win32_send_paste_keystroke()
{
    INPUT events[4] = {
        key_event(VK_CONTROL, 0),
        key_event('V', 0),
        key_event('V', KEYEVENTF_KEYUP),
        key_event(VK_CONTROL, KEYEVENTF_KEYUP),
    };
    return SendInput(4, events, sizeof(INPUT));
}

void win32_send_caret_back(std::size_t count)
{
    std::vector<INPUT> events;
    events.reserve(2 * std::min(count, max_caret_keys));
    for (std::size_t i = 0; i < std::min(count, max_caret_keys); ++i) {
        events.push_back(key_event(VK_LEFT, 0));
        events.push_back(key_event(VK_LEFT, KEYEVENTF_KEYUP));
    }
    if (!events.empty())
        SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
}

bool Win32PasteKeystroke::paste_into(std::optional<WindowId> target, std::size_t caret_back, std::function<void()> done)
{
    std::function<void()> activate;
    if (target)
        activate = [window = *target] { win32_activate_window(window); };
    return start_paste_thread(
        std::move(activate),
        [caret_back] {
            win32_send_paste_keystroke();
            if (caret_back == 0)
                return;
            std::this_thread::sleep_for(wait_before_caret_keys);
            win32_send_caret_back(caret_back);
        },
        std::move(done));
}

} // namespace satzwerk
