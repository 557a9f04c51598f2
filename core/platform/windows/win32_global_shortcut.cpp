/*
 * A detached thread owns one system-wide hot key, and callers reach it through a shared Channel.
 * start() launches the thread and waits until it can receive messages. assign() stores the wanted
 * combination under the mutex, posts a message and sleeps until the thread has written back the
 * result. Presses and assignments arrive in the same message loop, so they are handled one after
 * another.
 */
#include "core/platform/windows/win32_global_shortcut.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace satzwerk
{

// Both the object and the detached thread hold this by shared_ptr, so it outlives whichever goes
// first. The mutex guards all the plain fields.
struct Win32GlobalShortcut::Channel {
    std::mutex mutex;
    std::condition_variable changed;
    DWORD thread = 0;        // the listening thread, once its message queue exists
    std::uint64_t asked = 0; // assignments asked for and answered, counted
    std::uint64_t answered = 0;
    std::optional<Shortcut> wanted;
    DWORD error = 0; // the answer to the last assignment: 0 or the registration's error
};

namespace
{

constexpr UINT message_assign = WM_APP + 1;
constexpr int hot_key_id = 1;
constexpr UINT no_repeat = 0x4000; // MOD_NOREPEAT: holding the keys down counts once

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

// Has to run on the listening thread, because a hot key without a window belongs to the thread
// that registers it. Windows is called without holding the mutex.
void answer(Win32GlobalShortcut::Channel& channel)
{
    std::optional<Shortcut> wanted;
    {
        std::lock_guard lock(channel.mutex);
        wanted = channel.wanted;
    }
    // The id is reused, so the old registration goes first. For an empty `wanted` this is the
    // whole job; after a refusal no hot key is left.
    UnregisterHotKey(nullptr, hot_key_id);
    DWORD error = 0;
    // The fallback keeps a failure without an error code from being stored as 0, which means
    // success.
    if (wanted && !RegisterHotKey(nullptr, hot_key_id, win32_modifiers(wanted->modifiers), wanted->windows_key))
        error = GetLastError() ? GetLastError() : ERROR_HOTKEY_ALREADY_REGISTERED;
    {
        std::lock_guard lock(channel.mutex);
        channel.error = error;
        channel.answered = channel.asked;
    }
    channel.changed.notify_all();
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
    // WM_QUIT (0) and an error (-1) both end the loop. `pressed` runs on this thread, so an
    // assign() made meanwhile waits until it returns.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_HOTKEY && message.wParam == hot_key_id)
            pressed();
        else if (message.message == message_assign)
            answer(*channel);
    }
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

} // namespace satzwerk
