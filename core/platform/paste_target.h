#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace satzwerk
{

// What a platform reports about the window in the foreground. Each back-end
// fills what its desktop knows: Windows the owning process and the window
// class, X11 also the window's types and whether it is the system tray.
struct ForegroundWindow {
    std::uint64_t handle = 0;              // 0: no foreground window
    std::optional<std::uint64_t> process;  // none: the window does not say which process owns it
    std::string class_name;                // empty when it cannot be read
    std::vector<std::string> window_types; // X11 _NET_WM_WINDOW_TYPE atom names, in the window's order
    bool system_tray = false;              // the window holds the desktop's system tray
};

// True when the window may become the paste target: a window of another
// process that is not one of the desktop's shell surfaces (taskbar, tray,
// panels, menus, notifications, Start and search).
bool is_paste_target(const ForegroundWindow& window, std::uint64_t own_process);

// The last window of another application that was in the foreground. Written
// by the foreground watcher, read by the paste thread; never cleared.
class PasteTarget
{
public:
    // Takes the window as the new target when the rule accepts it.
    void observe(const ForegroundWindow& window, std::uint64_t own_process)
    {
        if (is_paste_target(window, own_process))
            handle_.exchange(window.handle, std::memory_order_seq_cst);
    }

    std::uint64_t load() const { return handle_.load(std::memory_order_seq_cst); } // 0: none yet

private:
    std::atomic<std::uint64_t> handle_{0};
};

} // namespace satzwerk
