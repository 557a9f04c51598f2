#include "core/platform/fake/fake_insert_target.h"

namespace satzwerk::fake
{

Outcome FakeForegroundWatcher::start()
{
    std::lock_guard lock(mutex_);
    started_ = !fails_;
    if (fails_)
        return Outcome::failure("Beobachter gestört");
    return Outcome::success();
}

std::optional<WindowId> FakeForegroundWatcher::target() const
{
    return kFakeTarget;
}

bool FakeForegroundWatcher::started() const
{
    std::lock_guard lock(mutex_);
    return started_;
}

void FakeForegroundWatcher::set_fails(bool fails)
{
    std::lock_guard lock(mutex_);
    fails_ = fails;
}

void FakePasteKeystroke::paste_into(WindowId target)
{
    std::lock_guard lock(mutex_);
    targets_.push_back(target);
}

int FakePasteKeystroke::pastes() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(targets_.size());
}

std::vector<WindowId> FakePasteKeystroke::targets() const
{
    std::lock_guard lock(mutex_);
    return targets_;
}

} // namespace satzwerk::fake
