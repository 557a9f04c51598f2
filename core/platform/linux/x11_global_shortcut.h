#pragma once

#include "core/platform/global_shortcut.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace satzwerk
{

namespace x11
{
class Connection;
}

// The assigned combination as the listening thread compares it: the key
// code, the modifier bits, and the lock bits (Caps Lock, Num Lock) that
// do not matter. Key code 0: none assigned.
struct GrabbedCombination {
    std::atomic<std::uint32_t> packed{0};

    static std::uint32_t pack(std::uint8_t key_code, std::uint16_t modifiers, std::uint16_t locks)
    {
        return std::uint32_t{key_code} | (std::uint32_t{modifiers & 0xffu} << 8) | (std::uint32_t{locks & 0xffu} << 16);
    }
    // True when a key press through the grab is the combination itself,
    // not another key delivered while the combination is held.
    static bool matches(std::uint32_t packed, std::uint8_t key_code, std::uint16_t state)
    {
        const auto key = static_cast<std::uint8_t>(packed & 0xffu);
        const auto modifiers = static_cast<std::uint16_t>((packed >> 8) & 0xffu);
        const auto locks = static_cast<std::uint16_t>((packed >> 16) & 0xffu);
        return key != 0 && key == key_code && (state & 0xffu & ~locks) == modifiers;
    }
};

// The combination as a passive key grab on the root window, on a display
// connection of its own. A thread waits there for the grabbed presses until
// the process ends. Each combination is grabbed four times, with and without
// Caps Lock and Num Lock, since X11 tells those locks apart from the other
// modifiers. After a press that thread grabs the whole keyboard and keeps
// what is typed (see x11_key_hold.h) until it is told where it goes, through
// messages to a window of its own.
class X11GlobalShortcut : public GlobalShortcut
{
public:
    X11GlobalShortcut();
    ~X11GlobalShortcut() override;

    bool available() const override { return true; }
    Outcome start(std::function<void()> pressed) override;
    Outcome assign(const std::optional<Shortcut>& shortcut) override;
    void hold_keys_after_press(bool on) override;
    void release_held_keys(HeldKeys where) override;

private:
    struct Grab {
        std::uint8_t key_code;
        std::uint16_t modifiers;
    };

    void release_grabs();

    std::shared_ptr<x11::Connection> x_; // shared with the listening thread
    std::shared_ptr<GrabbedCombination> wanted_ = std::make_shared<GrabbedCombination>();    // likewise
    std::shared_ptr<std::atomic<bool>> hold_on_ = std::make_shared<std::atomic<bool>>(true); // likewise
    std::uint32_t mailbox_ = 0;                                                              // the thread's window
    std::vector<Grab> grabs_;
};

} // namespace satzwerk
