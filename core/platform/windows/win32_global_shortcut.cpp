#include "core/platform/windows/win32_global_shortcut.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace satzwerk
{

struct Win32GlobalShortcut::Channel {
    std::mutex mutex;
    std::condition_variable changed;
    DWORD thread = 0;        // the listening thread, once its message queue exists
    std::uint64_t asked = 0; // assignments asked for and answered, counted
    std::uint64_t answered = 0;
    std::optional<Shortcut> wanted;
    DWORD error = 0; // the answer to the last assignment: 0 or the registration's error
    std::atomic<bool> hold_on{true};
};

namespace
{

constexpr UINT message_assign = WM_APP + 1;
constexpr UINT message_release = WM_APP + 2;
constexpr UINT message_type_again = WM_APP + 3;
constexpr UINT message_unhook = WM_APP + 4;
constexpr int hot_key_id = 1;
constexpr UINT no_repeat = 0x4000; // MOD_NOREPEAT: holding the keys down counts once
// Marks the keys this thread types again, so that its hook lets them pass.
constexpr ULONG_PTR typed_again_mark = 0x5a57'4b48;

// The keys typed after a press, swallowed by a low-level keyboard hook of the
// listening thread. Swallowed keys never reach Windows' own idea of which
// keys are down, so every one is typed again, releases included; only presses
// of the combination itself are left out (they would press it anew).
struct KeyHold {
    HHOOK hook = nullptr;
    UINT_PTR timer = 0;
    bool releasing = false;             // the held keys are being typed again
    std::vector<KBDLLHOOKSTRUCT> typed; // before that
    std::deque<KBDLLHOOKSTRUCT> later;  // swallowed meanwhile, typed after them
    std::size_t in_flight = 0;          // typed again, not yet through the hook
    std::set<DWORD> down;               // keys down, as the hook has seen them
    UINT combination_key = 0;
    UINT combination_modifiers = 0; // MOD_CONTROL, MOD_ALT, MOD_SHIFT, MOD_WIN
};

// The hook procedure gets no parameter of ours: the listening thread's hold.
thread_local KeyHold* current_hold = nullptr;

bool is_down(const KeyHold& hold, std::initializer_list<DWORD> keys)
{
    for (const DWORD key : keys)
        if (hold.down.contains(key))
            return true;
    return false;
}

bool is_combination(const KeyHold& hold, const KBDLLHOOKSTRUCT& key)
{
    if (key.flags & LLKHF_UP || key.vkCode != hold.combination_key)
        return false;
    UINT modifiers = 0;
    if (is_down(hold, {VK_CONTROL, VK_LCONTROL, VK_RCONTROL}))
        modifiers |= MOD_CONTROL;
    if (is_down(hold, {VK_MENU, VK_LMENU, VK_RMENU}))
        modifiers |= MOD_ALT;
    if (is_down(hold, {VK_SHIFT, VK_LSHIFT, VK_RSHIFT}))
        modifiers |= MOD_SHIFT;
    if (is_down(hold, {VK_LWIN, VK_RWIN}))
        modifiers |= MOD_WIN;
    return modifiers == hold.combination_modifiers;
}

void type_again(KeyHold& hold, const std::vector<KBDLLHOOKSTRUCT>& keys)
{
    std::vector<INPUT> inputs;
    for (const KBDLLHOOKSTRUCT& key : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = static_cast<WORD>(key.vkCode);
        input.ki.wScan = static_cast<WORD>(key.scanCode);
        input.ki.dwFlags =
            (key.flags & LLKHF_EXTENDED ? KEYEVENTF_EXTENDEDKEY : 0) | (key.flags & LLKHF_UP ? KEYEVENTF_KEYUP : 0);
        input.ki.dwExtraInfo = typed_again_mark;
        inputs.push_back(input);
    }
    if (inputs.empty())
        return;
    hold.in_flight += inputs.size();
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    hold.in_flight -= inputs.size() - sent; // refused (another program's rights): not coming
}

LRESULT CALLBACK keyboard_hook(int code, WPARAM message, LPARAM data)
{
    KeyHold* hold = current_hold;
    if (code != HC_ACTION || !hold || !hold->hook)
        return CallNextHookEx(nullptr, code, message, data);
    const auto& key = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    if ((key.flags & LLKHF_INJECTED) && key.dwExtraInfo == typed_again_mark) {
        if (hold->in_flight > 0 && --hold->in_flight == 0 && hold->later.empty())
            PostThreadMessageW(GetCurrentThreadId(), message_unhook, 0, 0);
        return CallNextHookEx(nullptr, code, message, data);
    }
    if (hold->releasing) {
        hold->later.push_back(key);
        PostThreadMessageW(GetCurrentThreadId(), message_type_again, 0, 0);
        return 1;
    }
    const bool combination = is_combination(*hold, key);
    if (key.flags & LLKHF_UP)
        hold->down.erase(key.vkCode);
    else
        hold->down.insert(key.vkCode);
    if (!combination)
        hold->typed.push_back(key);
    return 1;
}

void begin_hold(KeyHold& hold, const Shortcut& shortcut, UINT modifiers)
{
    hold.hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook, GetModuleHandleW(nullptr), 0);
    if (!hold.hook)
        return;
    hold.timer = SetTimer(nullptr, 0, static_cast<UINT>(longest_key_hold.count()), nullptr);
    hold.combination_key = shortcut.windows_key;
    hold.combination_modifiers = modifiers & ~no_repeat;
    // The combination is still held down: its keys as Windows sees them now.
    for (const DWORD key : {VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU, VK_LSHIFT, VK_RSHIFT, VK_LWIN, VK_RWIN})
        if (GetAsyncKeyState(static_cast<int>(key)) & 0x8000)
            hold.down.insert(key);
}

void end_hold(KeyHold& hold)
{
    if (hold.hook)
        UnhookWindowsHookEx(hold.hook);
    hold = KeyHold{};
}

// Ends the hold once every key typed again has passed and no later one
// waits; one that does comes with its own message (message_type_again).
void end_hold_when_through(KeyHold& hold)
{
    if (hold.hook && hold.in_flight == 0 && hold.later.empty())
        end_hold(hold);
}

// The held keys go to whatever window is in front now, ahead of any typed
// later: those are swallowed too and typed after them.
void release_hold(KeyHold& hold)
{
    if (!hold.hook || hold.releasing)
        return;
    if (hold.timer)
        KillTimer(nullptr, hold.timer);
    hold.timer = 0;
    hold.releasing = true;
    const std::vector<KBDLLHOOKSTRUCT> typed = std::move(hold.typed);
    hold.typed.clear();
    type_again(hold, typed);
    end_hold_when_through(hold);
}

// Ctrl with Alt gives 0x4000 | 0x0002 | 0x0001 = 0x4003.
UINT win32_modifiers(unsigned modifiers)
{
    UINT mask = no_repeat;
    if (modifiers & Shortcut::Ctrl)
        mask |= MOD_CONTROL;
    if (modifiers & Shortcut::Alt)
        mask |= MOD_ALT;
    if (modifiers & Shortcut::Shift)
        mask |= MOD_SHIFT;
    if (modifiers & Shortcut::Super)
        mask |= MOD_WIN;
    return mask;
}

std::optional<Shortcut> answer(Win32GlobalShortcut::Channel& channel)
{
    std::optional<Shortcut> wanted;
    {
        std::lock_guard lock(channel.mutex);
        wanted = channel.wanted;
    }
    UnregisterHotKey(nullptr, hot_key_id);
    DWORD error = 0;
    if (wanted && !RegisterHotKey(nullptr, hot_key_id, win32_modifiers(wanted->modifiers), wanted->windows_key))
        error = GetLastError() ? GetLastError() : ERROR_HOTKEY_ALREADY_REGISTERED;
    {
        std::lock_guard lock(channel.mutex);
        channel.error = error;
        channel.answered = channel.asked;
    }
    channel.changed.notify_all();
    return error == 0 ? wanted : std::nullopt;
}

void listen(std::shared_ptr<Win32GlobalShortcut::Channel> channel, std::function<void()> pressed)
{
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE); // creates the message queue
    {
        std::lock_guard lock(channel->mutex);
        channel->thread = GetCurrentThreadId();
    }
    channel->changed.notify_all();
    KeyHold hold;
    current_hold = &hold;
    std::optional<Shortcut> registered;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        switch (message.message) {
        case WM_HOTKEY:
            if (message.wParam != hot_key_id)
                break;
            if (registered && !hold.hook && channel->hold_on.load())
                begin_hold(hold, *registered, win32_modifiers(registered->modifiers));
            pressed();
            break;
        case message_assign:
            registered = answer(*channel);
            break;
        case message_release:
            release_hold(hold);
            break;
        case WM_TIMER:
            if (message.hwnd == nullptr && message.wParam == hold.timer)
                release_hold(hold);
            break;
        case message_type_again: {
            const std::vector<KBDLLHOOKSTRUCT> later(hold.later.begin(), hold.later.end());
            hold.later.clear();
            type_again(hold, later);
            end_hold_when_through(hold);
            break;
        }
        case message_unhook:
            end_hold_when_through(hold);
            break;
        }
    }
    end_hold(hold);
    current_hold = nullptr;
}

} // namespace

Win32GlobalShortcut::Win32GlobalShortcut() : channel_(std::make_shared<Channel>()) {}
Win32GlobalShortcut::~Win32GlobalShortcut() = default;

Outcome Win32GlobalShortcut::start(std::function<void()> pressed)
{
    try {
        std::thread(listen, channel_, std::move(pressed)).detach();
    } catch (const std::system_error&) {
        return Outcome::failure("Das Tastenkürzel kann nicht überwacht werden.");
    }
    std::unique_lock lock(channel_->mutex);
    // The predicate also covers a thread that was ready before this wait began.
    if (!channel_->changed.wait_for(lock, std::chrono::seconds(5), [this] { return channel_->thread != 0; }))
        return Outcome::failure("Das Tastenkürzel kann nicht überwacht werden.");
    return Outcome::success();
}

Outcome Win32GlobalShortcut::assign(const std::optional<Shortcut>& shortcut)
{
    std::unique_lock lock(channel_->mutex);
    if (channel_->thread == 0)
        return Outcome::failure("Das Tastenkürzel kann nicht überwacht werden.");
    channel_->wanted = shortcut;
    // If `asked` was 2, the ticket is 3 and the wait below ends once `answered` reaches 3. That
    // wait releases the mutex, which answer() needs.
    const std::uint64_t ticket = ++channel_->asked;
    if (!PostThreadMessageW(channel_->thread, message_assign, 0, 0))
        return Outcome::failure("Das Tastenkürzel kann nicht überwacht werden.");
    if (!channel_->changed.wait_for(lock, std::chrono::seconds(5), [&] { return channel_->answered >= ticket; }))
        return Outcome::failure("Windows hat nicht rechtzeitig auf das Tastenkürzel geantwortet.");
    if (channel_->error == 0)
        return Outcome::success();
    if (channel_->error == ERROR_HOTKEY_ALREADY_REGISTERED)
        return Outcome::failure(shortcut_taken_text);
    return Outcome::failure("Windows hat das Tastenkürzel abgelehnt (Fehler " + std::to_string(channel_->error) + ").");
}

void Win32GlobalShortcut::hold_keys_after_press(bool on)
{
    channel_->hold_on.store(on);
}

void Win32GlobalShortcut::release_held_keys(HeldKeys)
{
    // Both ways are the same here: typed again into the window in front.
    DWORD thread;
    {
        std::lock_guard lock(channel_->mutex);
        thread = channel_->thread;
    }
    if (thread != 0)
        PostThreadMessageW(thread, message_release, 0, 0);
}

} // namespace satzwerk
