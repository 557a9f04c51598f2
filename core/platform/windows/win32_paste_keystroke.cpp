#include "core/platform/windows/win32_paste_keystroke.h"

#include "core/platform/paste_thread.h"

#include <windows.h>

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

bool Win32PasteKeystroke::paste_into(std::optional<WindowId> target, std::function<void()> done)
{
    std::function<void()> activate;
    if (target)
        activate = [window = *target] { win32_activate_window(window); };
    return start_paste_thread(
        std::move(activate), [] { win32_send_paste_keystroke(); }, std::move(done));
}

} // namespace satzwerk
