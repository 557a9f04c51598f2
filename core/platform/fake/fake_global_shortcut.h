#pragma once

#include "core/platform/global_shortcut.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace satzwerk::fake
{

// A desktop where other programs may hold combinations (`taken`, as text);
// press() plays the user pressing the assigned one; it holds the keys typed
// next while holding is on, until they are released.
class FakeGlobalShortcut : public GlobalShortcut
{
public:
    bool available() const override { return true; }
    Outcome start(std::function<void()> pressed) override;
    Outcome assign(const std::optional<Shortcut>& shortcut) override;
    void hold_keys_after_press(bool on) override;
    void release_held_keys(HeldKeys where) override;

    void take_elsewhere(const std::string& text);
    std::optional<std::string> assigned() const; // as text
    int assignments() const;
    bool press(); // false when nothing is assigned or nobody listens
    bool holding() const;
    bool holds_after_press() const;
    std::vector<HeldKeys> releases() const; // of keys held, in order

private:
    mutable std::mutex mutex_;
    std::function<void()> pressed_;
    std::set<std::string> taken_;
    std::optional<std::string> assigned_;
    int assignments_ = 0;
    bool hold_on_ = true;
    bool holding_ = false;
    std::vector<HeldKeys> releases_;
};

} // namespace satzwerk::fake
