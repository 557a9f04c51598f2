#pragma once

#include "core/platform/autostart.h"
#include "core/platform/foreground_watcher.h"
#include "core/platform/global_shortcut.h"
#include "core/platform/paste_keystroke.h"
#include "core/platform/typing_observer.h"

#include <string>

namespace satzwerk::platform
{

// Stand-ins for a facility this build or this machine does not have. They
// say so: every request fails and available() is false.

class UnavailableAutostart : public Autostart
{
public:
    explicit UnavailableAutostart(std::string reason) : reason_(std::move(reason)) {}
    Outcome enable() override { return Outcome::failure(reason_); }
    Outcome disable() override { return Outcome::failure(reason_); }
    // Nothing means the state is unknown, which differs from a plain no.
    std::optional<bool> is_enabled() override { return std::nullopt; }

private:
    std::string reason_;
};

class UnavailableForegroundWatcher : public ForegroundWatcher
{
public:
    bool available() const override { return false; }
    Outcome start() override
    {
        return Outcome::failure("Das aktive Fenster kann auf diesem System nicht ermittelt werden.");
    }
    std::optional<WindowId> target() const override { return std::nullopt; }
};

class UnavailablePasteKeystroke : public PasteKeystroke
{
public:
    bool available() const override { return false; }
    bool paste_into(std::optional<WindowId>, const PasteKeys&, PasteCancel, std::function<void(PasteResult)>) override
    {
        return false;
    }
};

class UnavailableGlobalShortcut : public GlobalShortcut
{
public:
    bool available() const override { return false; }
    Outcome start(std::function<void()>) override { return Outcome::failure(reason); }
    Outcome assign(const std::optional<Shortcut>&) override { return Outcome::failure(reason); }
    void hold_keys_after_press(bool) override {}
    void release_held_keys(HeldKeys) override {} // there are no presses

    static constexpr const char* reason = "Auf diesem Desktop kann Satzwerk keine globalen Tastenkürzel belegen.";
};

class UnavailableTypingObserver : public TypingObserver
{
public:
    explicit UnavailableTypingObserver(std::string reason) : reason_(std::move(reason)) {}
    bool available() const override { return false; }
    Outcome start(std::function<void(const TypedInput&)>) override { return Outcome::failure(reason_); }
    void stop() override {}

private:
    std::string reason_;
};

} // namespace satzwerk::platform
