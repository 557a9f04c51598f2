#pragma once

#include "core/platform/global_shortcut.h"

#include <memory>

namespace satzwerk
{

// The combination as a hot key of a thread of our own (RegisterHotKey
// without a window): Windows posts WM_HOTKEY to the thread that registered
// it, so that thread owns the registration and waits for the presses in its
// message loop until the process ends. assign() hands the combination over
// and waits for the answer. After a press, a low-level keyboard hook of the
// same thread swallows and keeps the keys typed next until they are let go;
// they are then typed again (SendInput).
class Win32GlobalShortcut : public GlobalShortcut
{
public:
    Win32GlobalShortcut();
    ~Win32GlobalShortcut() override;

    bool available() const override { return true; }
    Outcome start(std::function<void()> pressed) override;
    Outcome assign(const std::optional<Shortcut>& shortcut) override;
    void hold_keys_after_press(bool on) override;
    void release_held_keys(HeldKeys where) override;

    struct Channel; // between assign() and the thread

private:
    std::shared_ptr<Channel> channel_;
};

} // namespace satzwerk
