#pragma once

#include "core/platform/global_shortcut.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace satzwerk
{

namespace x11
{
class Connection;
}

// The combination as a passive key grab on the root window, on a display
// connection of its own. A thread waits there for the grabbed presses until
// the process ends. Each combination is grabbed four times, with and without
// Caps Lock and Num Lock, since X11 tells those locks apart from the other
// modifiers.
class X11GlobalShortcut : public GlobalShortcut
{
public:
    X11GlobalShortcut();
    ~X11GlobalShortcut() override;

    bool available() const override { return true; }
    Outcome start(std::function<void()> pressed) override;
    Outcome assign(const std::optional<Shortcut>& shortcut) override;

private:
    struct Grab {
        std::uint8_t key_code;
        std::uint16_t modifiers;
    };

    void release_grabs();

    std::shared_ptr<x11::Connection> x_; // shared with the listening thread
    std::vector<Grab> grabs_;
};

} // namespace satzwerk
