#pragma once

#include "core/platform/typing_observer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace satzwerk
{

namespace x11
{
class Connection;
}

// Watches the keyboard of the X11 desktop on a connection and a thread of
// its own (see x11_typing_events.h for what it listens to). Whether the
// server allows it is asked once, when the observer is made.
class X11TypingObserver : public TypingObserver
{
public:
    explicit X11TypingObserver(std::uint64_t own_process);
    ~X11TypingObserver() override;

    bool available() const override { return unavailable_reason_.empty(); }
    Outcome start(std::function<void(const TypedInput&)> typed) override;
    void stop() override;

private:
    std::uint64_t own_process_;
    std::unique_ptr<x11::Connection> connection_;
    std::string unavailable_reason_;
    int wake_ = -1; // an eventfd that ends the thread's wait
    std::thread thread_;
};

} // namespace satzwerk
