#include "core/platform/linux/x11_foreground_watcher.h"

#include "core/platform/linux/x11_connection.h"

#include <map>
#include <memory>
#include <system_error>
#include <thread>

namespace satzwerk
{
namespace
{

// Turns the active window's properties into a ForegroundWindow. It keeps a reference to the
// connection, which must outlive it, and its name cache has no lock, so it belongs to one thread.
class ActiveWindowReader
{
public:
    // The atoms are looked up once here, so that a read needs no further round trips for them. The
    // tray's selection is named after the screen: _NET_SYSTEM_TRAY_S0 for screen 0.
    explicit ActiveWindowReader(x11::Connection& x)
        : x_(x), active_(x.atom("_NET_ACTIVE_WINDOW")), pid_(x.atom("_NET_WM_PID")),
          type_(x.atom("_NET_WM_WINDOW_TYPE")),
          tray_selection_(x.atom("_NET_SYSTEM_TRAY_S" + std::to_string(x.screen_number())))
    {
    }

    xcb_atom_t active_atom() const { return active_; }

    // The active window as the paste target rule sees it; handle 0 when none.
    ForegroundWindow read()
    {
        xcb_connection_t* c = x_.get();
        ForegroundWindow window;
        std::optional<std::vector<std::uint32_t>> active =
            x11::property_values(c, x11::ask_property(c, x_.root(), active_, 1));
        if (!active || active->empty() || active->front() == XCB_WINDOW_NONE)
            return window;
        const xcb_window_t id = active->front();
        window.handle = id;

        // Ask everything at once, then collect the answers.
        const auto pid_cookie = x11::ask_property(c, id, pid_, 1);
        const auto class_cookie = x11::ask_property(c, id, XCB_ATOM_WM_CLASS, 256);
        const auto type_cookie = x11::ask_property(c, id, type_, 16);
        const auto tray_cookie = xcb_get_selection_owner(c, tray_selection_);

        // The window may have closed meanwhile or may lack a property. That field then keeps its
        // default, and the others are still filled in.
        if (auto pid = x11::property_values(c, pid_cookie); pid && !pid->empty())
            window.process = pid->front();
        if (auto wm_class = x11::property_bytes(c, class_cookie))
            window.class_name = x11::wm_class_name(*wm_class);
        if (auto types = x11::property_values(c, type_cookie))
            for (std::uint32_t type : *types)
                window.window_types.push_back(atom_name(type));
        x11::ReplyPtr tray(xcb_get_selection_owner_reply(c, tray_cookie, nullptr));
        window.system_tray = tray && tray->owner != XCB_WINDOW_NONE && is_self_or_ancestor(id, tray->owner);
        return window;
    }

private:
    std::string atom_name(xcb_atom_t atom)
    {
        if (auto known = names_.find(atom); known != names_.end())
            return known->second;
        // Costs a round trip per atom not seen before. A failed lookup returns an empty name and
        // is not cached, so the next read tries again.
        x11::ReplyPtr reply(xcb_get_atom_name_reply(x_.get(), xcb_get_atom_name(x_.get(), atom), nullptr));
        if (!reply)
            return {};
        std::string name(xcb_get_atom_name_name(reply.reply), xcb_get_atom_name_name_length(reply.reply));
        names_.emplace(atom, name);
        return name;
    }

    // The tray's selection window may be the active window itself or sit inside it.
    bool is_self_or_ancestor(xcb_window_t candidate, xcb_window_t window)
    {
        // Climbs from `window` towards the root, one round trip per step. If the tray's window
        // sits directly in the active one, the first comparison fails, the parent is fetched and
        // the second matches. The limit of 32 bounds the climb.
        for (int depth = 0; depth < 32 && window != XCB_WINDOW_NONE && window != x_.root(); ++depth) {
            if (window == candidate)
                return true;
            x11::ReplyPtr tree(xcb_query_tree_reply(x_.get(), xcb_query_tree(x_.get(), window), nullptr));
            if (!tree)
                return false;
            window = tree->parent;
        }
        return false;
    }

    x11::Connection& x_;
    xcb_atom_t active_;
    xcb_atom_t pid_;
    xcb_atom_t type_;
    xcb_atom_t tray_selection_;
    std::map<xcb_atom_t, std::string> names_; // atom names never change while the server runs
};

void watch(std::unique_ptr<x11::Connection> x, std::shared_ptr<PasteTarget> target, std::uint64_t own_process)
{
    ActiveWindowReader reader(*x);
    // Notifications tell only of changes, so the window active at the start has to be read here.
    // The subscription was sent before this thread began; a change in between waits in the event
    // queue.
    target->observe(reader.read(), own_process);
    while (xcb_generic_event_t* event = xcb_wait_for_event(x->get())) {
        // The top bit of response_type marks events sent by other clients and is masked out. The
        // root window reports its other properties as well, hence the comparison of atoms.
        const bool active_changed = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                                    reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == reader.active_atom();
        // The event belongs to this loop; what is needed from it has been read by now.
        std::free(event);
        if (active_changed)
            target->observe(reader.read(), own_process);
    }
    // The connection to the display is gone; the program ends with it.
}

} // namespace

Outcome X11ForegroundWatcher::start()
{
    auto x = std::make_unique<x11::Connection>();
    if (!x->ok() || x->root() == XCB_WINDOW_NONE)
        return Outcome::failure("Die Verbindung zum X-Server ist nicht möglich.");
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Only the event mask is changed, and it applies to this connection alone; other clients keep
    // their own masks on the root window.
    xcb_change_window_attributes(x->get(), x->root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x->get());
    try {
        // The thread becomes the connection's only owner and gets its own share of the
        // PasteTarget, which therefore stays alive even if the watcher is destroyed first.
        std::thread(watch, std::move(x), target_, own_process_).detach();
    } catch (const std::system_error&) {
        return Outcome::failure("Die Überwachung des aktiven Fensters konnte nicht gestartet werden.");
    }
    return Outcome::success();
}

std::optional<WindowId> X11ForegroundWatcher::target() const
{
    // Asked at the moment of an insert: the watching thread may not have
    // taken a change of the active window made a moment ago (on a busy
    // machine it can be late by tens of milliseconds), so the window that is
    // active now is looked at once more, on a connection of its own.
    if (x11::Connection x; x.ok() && x.root() != XCB_WINDOW_NONE) {
        ActiveWindowReader reader(x);
        target_->observe(reader.read(), own_process_);
    }
    if (const WindowId window = target_->load())
        return window;
    return std::nullopt;
}

} // namespace satzwerk
