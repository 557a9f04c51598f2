#include "core/platform/linux/x11_typing_observer.h"

#include "core/platform/linux/x11_connection.h"
#include "core/platform/linux/x11_typing_events.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace satzwerk
{
namespace
{

// Until the connection breaks or `wake` is signalled.
void watch(x11::Connection& x, x11::TypingEvents& events, int wake)
{
    xcb_connection_t* c = x.get();
    pollfd waits[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            events.handle(event);
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            return;
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            return;
        if (waits[1].revents)
            return;
    }
}

} // namespace

X11TypingObserver::X11TypingObserver(std::uint64_t own_process)
    : own_process_(own_process), connection_(std::make_unique<x11::Connection>())
{
    if (Outcome checked = x11::check_typing_extensions(*connection_); !checked.ok())
        unavailable_reason_ = checked.error();
}

X11TypingObserver::~X11TypingObserver()
{
    stop();
}

Outcome X11TypingObserver::start(std::function<void(const TypedInput&)> typed)
{
    if (!available())
        return Outcome::failure(unavailable_reason_);
    if (thread_.joinable())
        return Outcome::failure("Die Beobachtung der Tastatur läuft bereits.");
    if (!connection_)
        connection_ = std::make_unique<x11::Connection>();
    auto events = std::make_unique<x11::TypingEvents>(*connection_, own_process_, std::move(typed));
    if (Outcome listening = events->listen(); !listening.ok())
        return listening;
    wake_ = eventfd(0, EFD_CLOEXEC);
    if (wake_ < 0)
        return Outcome::failure("Die Beobachtung der Tastatur konnte nicht gestartet werden.");
    try {
        thread_ = std::thread([this, events = std::move(events)] { watch(*connection_, *events, wake_); });
    } catch (const std::system_error&) {
        close(wake_);
        wake_ = -1;
        return Outcome::failure("Die Beobachtung der Tastatur konnte nicht gestartet werden.");
    }
    return Outcome::success();
}

void X11TypingObserver::stop()
{
    if (!thread_.joinable())
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
    thread_.join();
    close(wake_);
    wake_ = -1;
    // The server keeps sending what was asked for: a fresh start needs a
    // fresh connection.
    connection_.reset();
}

} // namespace satzwerk
