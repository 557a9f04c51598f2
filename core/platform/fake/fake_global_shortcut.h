#pragma once

#include "core/platform/global_shortcut.h"

#include <mutex>
#include <set>
#include <string>

namespace satzwerk::fake
{

// A desktop where other programs may hold combinations (`taken`, as text);
// press() plays the user pressing the assigned one.
class FakeGlobalShortcut : public GlobalShortcut
{
public:
    bool available() const override { return true; }
    Outcome start(std::function<void()> pressed) override;
    Outcome assign(const std::optional<Shortcut>& shortcut) override;

    void take_elsewhere(const std::string& text);
    std::optional<std::string> assigned() const; // as text
    int assignments() const;
    bool press(); // false when nothing is assigned or nobody listens

private:
    mutable std::mutex mutex_;
    std::function<void()> pressed_;
    std::set<std::string> taken_;
    std::optional<std::string> assigned_;
    int assignments_ = 0;
};

} // namespace satzwerk::fake
