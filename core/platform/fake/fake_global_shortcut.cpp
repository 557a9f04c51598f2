/*
 * Plays a global shortcut in memory, with one mutex over all its state. A successful assign stores
 * the combination as text, press() then runs the callback given to start(), and a press while
 * holding is switched on begins a hold that lasts until release_held_keys.
 */
#include "core/platform/fake/fake_global_shortcut.h"

namespace satzwerk::fake
{

Outcome FakeGlobalShortcut::start(std::function<void()> pressed)
{
    std::lock_guard lock(mutex_);
    pressed_ = std::move(pressed);
    return Outcome::success();
}

Outcome FakeGlobalShortcut::assign(const std::optional<Shortcut>& shortcut)
{
    std::lock_guard lock(mutex_);
    ++assignments_;
    // The old combination goes first, so a null or taken shortcut leaves nothing assigned; the
    // attempt is counted either way.
    assigned_.reset();
    if (!shortcut)
        return Outcome::success();
    const std::string text = shortcut_text(*shortcut);
    if (taken_.contains(text))
        return Outcome::failure(shortcut_taken_text);
    assigned_ = text;
    return Outcome::success();
}

void FakeGlobalShortcut::take_elsewhere(const std::string& text)
{
    std::lock_guard lock(mutex_);
    taken_.insert(text);
}

std::optional<std::string> FakeGlobalShortcut::assigned() const
{
    std::lock_guard lock(mutex_);
    return assigned_;
}

int FakeGlobalShortcut::assignments() const
{
    std::lock_guard lock(mutex_);
    return assignments_;
}

bool FakeGlobalShortcut::press()
{
    std::function<void()> pressed;
    {
        std::lock_guard lock(mutex_);
        if (!assigned_ || !pressed_)
            return false;
        // Copied so that it runs after the lock is gone: the callback may call back into this
        // object, and the mutex is not recursive.
        pressed = pressed_;
        holding_ = holding_ || hold_on_;
    }
    pressed();
    return true;
}

void FakeGlobalShortcut::hold_keys_after_press(bool on)
{
    std::lock_guard lock(mutex_);
    hold_on_ = on;
}

void FakeGlobalShortcut::release_held_keys(HeldKeys where)
{
    std::lock_guard lock(mutex_);
    // A release with nothing held leaves no record.
    if (holding_)
        releases_.push_back(where);
    holding_ = false;
}

bool FakeGlobalShortcut::holding() const
{
    std::lock_guard lock(mutex_);
    return holding_;
}

bool FakeGlobalShortcut::holds_after_press() const
{
    std::lock_guard lock(mutex_);
    return hold_on_;
}

std::vector<HeldKeys> FakeGlobalShortcut::releases() const
{
    std::lock_guard lock(mutex_);
    return releases_;
}

} // namespace satzwerk::fake
