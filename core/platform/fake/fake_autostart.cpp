/*
 * Plays start at login with a flag behind a mutex. Enabling and disabling share one path that
 * counts the call and then fails if the fake is set broken.
 */
#include "core/platform/fake/fake_autostart.h"

namespace satzwerk::fake
{

Outcome FakeAutostart::switch_to(bool on)
{
    std::lock_guard lock(mutex_);
    // Counted before the failure check, so failed attempts show up too.
    ++switches_;
    if (broken_)
        return Outcome::failure("Autostart nicht verfügbar");
    on_ = on;
    return Outcome::success();
}

Outcome FakeAutostart::enable()
{
    return switch_to(true);
}

Outcome FakeAutostart::disable()
{
    return switch_to(false);
}

std::optional<bool> FakeAutostart::is_enabled()
{
    std::lock_guard lock(mutex_);
    if (broken_)
        return std::nullopt;
    return on_;
}

bool FakeAutostart::on() const
{
    std::lock_guard lock(mutex_);
    return on_;
}

void FakeAutostart::set(bool on)
{
    std::lock_guard lock(mutex_);
    // Changes the state directly: it is not counted as a switch and works even while broken.
    on_ = on;
}

void FakeAutostart::set_broken(bool broken)
{
    std::lock_guard lock(mutex_);
    broken_ = broken;
}

int FakeAutostart::switches() const
{
    std::lock_guard lock(mutex_);
    return switches_;
}

} // namespace satzwerk::fake
