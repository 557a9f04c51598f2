#pragma once

#include "core/platform/autostart.h"

#include <mutex>

namespace satzwerk::fake
{

// Start at login as a flag; `broken` makes every operation fail.
class FakeAutostart : public Autostart
{
public:
    Outcome enable() override;
    Outcome disable() override;
    std::optional<bool> is_enabled() override;

    bool on() const;
    void set(bool on);
    void set_broken(bool broken);
    int switches() const; // enable and disable calls, failed ones included

private:
    Outcome switch_to(bool on);

    mutable std::mutex mutex_;
    bool on_ = false;
    bool broken_ = false;
    int switches_ = 0;
};

} // namespace satzwerk::fake
