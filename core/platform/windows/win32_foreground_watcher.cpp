#include "core/platform/windows/win32_foreground_watcher.h"

#include "core/platform/windows/wide_text.h"

#include <windows.h>

#include <memory>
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

namespace
{

// What the foreground hook of the watcher's thread feeds: a hook procedure
// gets no context of its own, so the thread keeps it here.
struct WatchContext {
    std::shared_ptr<PasteTarget> target;
    std::uint64_t own_process;
};
thread_local WatchContext* watch_context = nullptr;

void CALLBACK foreground_changed(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD)
{
    if (watch_context)
        watch_context->target->observe(read_foreground_window(), watch_context->own_process);
}

// Windows reports each change of the foreground window at once; a look
// every 200 ms catches what the hook may miss.
void watch(WatchContext context)
{
    watch_context = &context;
    SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, foreground_changed, 0, 0,
                    WINEVENT_OUTOFCONTEXT);
    for (;;) {
        context.target->observe(read_foreground_window(), context.own_process);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

} // namespace

Outcome Win32ForegroundWatcher::start()
{
    try {
        std::thread(watch, WatchContext{target_, own_process_}).detach();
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
