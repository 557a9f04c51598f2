#pragma once

#include "core/platform/foreground_watcher.h"
#include "core/platform/paste_target.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace satzwerk
{

// The foreground window as Windows reports it: its handle, the owning
// process and its class name (GetClassNameW into 128 units; empty when it
// cannot be read).
ForegroundWindow read_foreground_window();

// Follows the foreground window on a thread of its own that runs until the
// process ends (told of each change by Windows, and looking every 200 ms as
// well), and remembers the last one the paste target rule accepts (never a
// window of `own_process`, nor one of the six shell classes). So the target
// is the right one even when the user switches application and presses the
// picker's shortcut at once.
class Win32ForegroundWatcher : public ForegroundWatcher
{
public:
    explicit Win32ForegroundWatcher(std::uint64_t own_process) : own_process_(own_process) {}

    bool available() const override { return true; }
    Outcome start() override; // fails when no thread can be started

    // The remembered window (an HWND); none before the first foreign window.
    std::optional<WindowId> target() const override;

private:
    std::uint64_t own_process_;
    std::shared_ptr<PasteTarget> target_ = std::make_shared<PasteTarget>(); // shared with the thread
};

} // namespace satzwerk
