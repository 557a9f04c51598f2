#pragma once

#include "core/platform/typing_observer.h"

#include <memory>
#include <thread>

namespace satzwerk
{

// Watches the keyboard through low-level hooks (WH_KEYBOARD_LL and, for
// clicks, WH_MOUSE_LL) on a thread of their own with a message loop. Windows
// holds every key until the hooks return, and removes a hook that is slow, so
// the hook procedures only copy the event into a queue and return; a worker
// thread turns the events into characters (win32_typed_keys.h) and hands
// them on.
class Win32TypingObserver : public TypingObserver
{
public:
    explicit Win32TypingObserver(unsigned long own_process);
    ~Win32TypingObserver() override;

    // Windows before 10 version 1607 has no way to translate a key without
    // taking a dead key from the user's application.
    bool available() const override;
    Outcome start(std::function<void(const TypedInput&)> typed) override;
    void stop() override;

    struct Queue; // between the hook procedures and the worker

private:
    unsigned long own_process_;
    std::shared_ptr<Queue> queue_;
    std::thread hooks_;
    std::thread worker_;
};

} // namespace satzwerk
