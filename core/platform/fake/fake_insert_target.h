#pragma once

#include "core/platform/foreground_watcher.h"
#include "core/platform/paste_keystroke.h"

#include <mutex>
#include <vector>

namespace satzwerk::fake
{

// A watcher that has always seen one foreign window, kFakeTarget.
inline constexpr WindowId kFakeTarget = 0x2a;

class FakeForegroundWatcher : public ForegroundWatcher
{
public:
    bool available() const override { return true; }
    Outcome start() override;
    std::optional<WindowId> target() const override;

    bool started() const;
    void set_fails(bool fails); // start() then fails

private:
    mutable std::mutex mutex_;
    bool started_ = false;
    bool fails_ = false;
};

// Records the windows pasted into.
class FakePasteKeystroke : public PasteKeystroke
{
public:
    bool available() const override { return true; }
    void paste_into(WindowId target) override;

    int pastes() const;
    std::vector<WindowId> targets() const;

private:
    mutable std::mutex mutex_;
    std::vector<WindowId> targets_;
};

} // namespace satzwerk::fake
