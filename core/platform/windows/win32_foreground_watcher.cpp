#include "core/platform/windows/win32_foreground_watcher.h"

#include "core/platform/windows/wide_text.h"

#include <windows.h>

#include <chrono>
#include <system_error>
#include <thread>

namespace satzwerk
{

ForegroundWindow read_foreground_window()
{
    ForegroundWindow window;
    HWND handle = GetForegroundWindow();
    if (!handle)
        return window;
    window.handle = reinterpret_cast<std::uintptr_t>(handle);
    DWORD process = 0;
    GetWindowThreadProcessId(handle, &process);
    window.process = process; // 0 when the window is gone: never a target

    wchar_t name[128] = {};
    const int units = GetClassNameW(handle, name, 128);
    window.class_name = win32::narrow(std::wstring_view(name, units > 0 ? static_cast<std::size_t>(units) : 0));
    return window;
}

Outcome Win32ForegroundWatcher::start()
{
    try {
        std::thread([target = target_, own = own_process_] {
            for (;;) {
                target->observe(read_foreground_window(), own);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }).detach();
        return Outcome::success();
    } catch (const std::system_error&) {
        return Outcome::failure("Die Überwachung des aktiven Fensters konnte nicht gestartet werden.");
    }
}

std::optional<WindowId> Win32ForegroundWatcher::target() const
{
    if (const std::uintptr_t window = target_->load())
        return window;
    return std::nullopt;
}

} // namespace satzwerk
