#include "core/platform/windows/win32_typing_observer.h"

#include "core/platform/windows/win32_typed_keys.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <system_error>
#include <vector>

namespace satzwerk
{

namespace
{

struct HookEvent {
    bool click = false; // a mouse button; otherwise `key`
    win32::KeyEvent key;
};

} // namespace

struct Win32TypingObserver::Queue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<HookEvent> events;
    bool stopping = false;
    DWORD hook_thread = 0;

    void push(const HookEvent& event)
    {
        {
            std::lock_guard lock(mutex);
            events.push_back(event);
        }
        arrived.notify_one();
    }
};

namespace
{

// The hook procedures get no pointer to their object: this is the queue of
// the hook thread, set by that thread before it installs its hooks and
// cleared after it has removed them.
thread_local Win32TypingObserver::Queue* hooked_queue = nullptr;

LRESULT CALLBACK keyboard_hook(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION && hooked_queue) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        hooked_queue->push(HookEvent{false, {key->vkCode, key->scanCode, down}});
    }
    return CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK mouse_hook(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION && hooked_queue &&
        (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
         message == WM_XBUTTONDOWN))
        hooked_queue->push(HookEvent{true, {}});
    return CallNextHookEx(nullptr, code, message, data);
}

void run_hooks(std::shared_ptr<Win32TypingObserver::Queue> queue, std::promise<bool> installed)
{
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE); // creates the message queue
    hooked_queue = queue.get();
    HINSTANCE module = GetModuleHandleW(nullptr);
    HHOOK keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook, module, 0);
    HHOOK mouse = keyboard ? SetWindowsHookExW(WH_MOUSE_LL, mouse_hook, module, 0) : nullptr;
    if (!keyboard || !mouse) {
        if (keyboard)
            UnhookWindowsHookEx(keyboard);
        hooked_queue = nullptr;
        installed.set_value(false);
        return;
    }
    queue->hook_thread = GetCurrentThreadId();
    installed.set_value(true);
    // The hooks are called from this loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    }
    UnhookWindowsHookEx(mouse);
    UnhookWindowsHookEx(keyboard);
    hooked_queue = nullptr;
}

// The version Windows itself reports: GetVersionEx answers what the
// program's manifest claims to know.
bool translates_without_touching_dead_keys()
{
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto get_version =
        ntdll ? reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion"))) : nullptr;
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!get_version || get_version(&version) != 0)
        return false;
    return version.dwMajorVersion > 10 || (version.dwMajorVersion == 10 && version.dwBuildNumber >= 14393);
}

constexpr const char* too_old_text = "Kürzel beim Tippen ersetzt Satzwerk erst ab Windows 10 (Version 1607).";

struct Foreground {
    WindowId window = 0;
    bool own = false;
    HKL layout = nullptr;
};

Foreground foreground(unsigned long own_process)
{
    Foreground now;
    HWND window = GetForegroundWindow();
    DWORD process = 0;
    const DWORD thread = window ? GetWindowThreadProcessId(window, &process) : 0;
    now.window = reinterpret_cast<WindowId>(window);
    now.own = window && process == own_process;
    now.layout = GetKeyboardLayout(thread);
    return now;
}

void work(std::shared_ptr<Win32TypingObserver::Queue> queue, unsigned long own_process,
          std::function<void(const TypedInput&)> typed)
{
    win32::Win32TypedKeys keys((GetKeyState(VK_CAPITAL) & 1) != 0);
    std::deque<HookEvent> batch;
    for (;;) {
        {
            std::unique_lock lock(queue->mutex);
            queue->arrived.wait(lock, [&] { return queue->stopping || !queue->events.empty(); });
            if (queue->stopping)
                return;
            batch.swap(queue->events);
        }
        for (const HookEvent& event : batch) {
            const Foreground now = foreground(own_process);
            std::optional<TypedInput> input =
                event.click ? TypedInput{TypedInput::Kind::reset, {}, 0, false} : keys.key(event.key, now.layout);
            if (!input)
                continue;
            input->window = now.window;
            input->own_window = now.own;
            typed(*input);
        }
        batch.clear();
    }
}

} // namespace

Win32TypingObserver::Win32TypingObserver(unsigned long own_process) : own_process_(own_process) {}

bool Win32TypingObserver::available() const
{
    return translates_without_touching_dead_keys();
}

Win32TypingObserver::~Win32TypingObserver()
{
    stop();
}

Outcome Win32TypingObserver::start(std::function<void(const TypedInput&)> typed)
{
    if (queue_)
        return Outcome::failure("Die Beobachtung der Tastatur läuft bereits.");
    if (!available())
        return Outcome::failure(too_old_text);
    auto queue = std::make_shared<Queue>();
    std::promise<bool> installed;
    std::future<bool> answer = installed.get_future();
    try {
        hooks_ = std::thread(run_hooks, queue, std::move(installed));
    } catch (const std::system_error&) {
        return Outcome::failure("Die Beobachtung der Tastatur konnte nicht gestartet werden.");
    }
    if (!answer.get()) {
        hooks_.join();
        return Outcome::failure("Windows lässt die Beobachtung der Tastatur nicht zu.");
    }
    try {
        worker_ = std::thread(work, queue, own_process_, std::move(typed));
    } catch (const std::system_error&) {
        PostThreadMessageW(queue->hook_thread, WM_QUIT, 0, 0);
        hooks_.join();
        return Outcome::failure("Die Beobachtung der Tastatur konnte nicht gestartet werden.");
    }
    queue_ = std::move(queue);
    return Outcome::success();
}

void Win32TypingObserver::stop()
{
    if (!queue_)
        return;
    PostThreadMessageW(queue_->hook_thread, WM_QUIT, 0, 0);
    hooks_.join();
    {
        std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
    }
    queue_->arrived.notify_one();
    worker_.join();
    queue_.reset();
}

} // namespace satzwerk
