#pragma once

#include "core/platform/foreground_watcher.h"
#include "core/platform/paste_target.h"

#include <cstdint>
#include <memory>

namespace satzwerk
{

// Follows the X11 desktop's active window (the root window's
// _NET_ACTIVE_WINDOW, announced by the window manager) on a thread of its own
// that runs until the process ends, and remembers the last one the paste
// target rule accepts. Changes arrive as property notifications, so even a
// short visit of another window is seen and nothing wakes up in between.
class X11ForegroundWatcher : public ForegroundWatcher
{
public:
    explicit X11ForegroundWatcher(std::uint64_t own_process) : own_process_(own_process) {}

    bool available() const override { return true; }
    Outcome start() override; // fails when the display cannot be reached
    std::optional<WindowId> target() const override;

private:
    std::uint64_t own_process_;
    std::shared_ptr<PasteTarget> target_ = std::make_shared<PasteTarget>(); // shared with the thread
};

} // namespace satzwerk
