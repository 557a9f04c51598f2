/*
 * Holds one assigned combination as text and the callback to run when it is pressed. An assignment
 * fails if a test has marked the same text as taken.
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
    // The old combination is dropped first, so after a failed assignment none is left, and press()
    // answers false.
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
        // The callback is copied and run after the lock is released, since it may call back into
        // this object and the mutex cannot be locked twice by one thread.
        pressed = pressed_;
    }
    pressed();
    return true;
}

} // namespace satzwerk::fake
