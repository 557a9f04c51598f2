#include "core/shell/clipboard_handover.h"

#ifdef _WIN32

// Windows keeps what was written to the clipboard after the writer ends.
void hand_clipboard_to_manager() {}

#else

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace
{

// A manager copies every format; a large one takes a moment.
constexpr int handover_limit_ms = 3000;

xcb_atom_t atom_named(xcb_connection_t* connection, std::string_view name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

xcb_window_t selection_owner(xcb_connection_t* connection, xcb_atom_t selection)
{
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
    std::free(reply);
    return owner;
}

// Ends the loop when the manager's answer to our request arrives. Qt serves
// the manager's own requests for the formats meanwhile, as it does any time.
class ManagerAnswer : public QAbstractNativeEventFilter
{
public:
    ManagerAnswer(xcb_window_t requestor, QEventLoop& loop) : requestor_(requestor), loop_(loop) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
            return false;
        if (reinterpret_cast<const xcb_selection_notify_event_t*>(event)->requestor != requestor_)
            return false;
        loop_.quit();
        return true;
    }

private:
    xcb_window_t requestor_;
    QEventLoop& loop_;
};

} // namespace

void hand_clipboard_to_manager()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->ownsClipboard())
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_atom_t manager = atom_named(connection, "CLIPBOARD_MANAGER");
    const xcb_atom_t save_targets = atom_named(connection, "SAVE_TARGETS");
    if (manager == XCB_ATOM_NONE || save_targets == XCB_ATOM_NONE ||
        selection_owner(connection, manager) == XCB_WINDOW_NONE)
        return;

    // The manager's answer comes to a window of ours; an unmapped one is enough.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t requestor = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, requestor, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // No property: the manager keeps every format we offer.
    xcb_convert_selection(connection, requestor, manager, save_targets, XCB_ATOM_NONE, XCB_CURRENT_TIME);
    xcb_flush(connection);

    QEventLoop loop;
    ManagerAnswer answer(requestor, loop);
    QAbstractEventDispatcher::instance()->installNativeEventFilter(&answer);
    QTimer::singleShot(handover_limit_ms, &loop, &QEventLoop::quit);
    loop.exec();
    QAbstractEventDispatcher::instance()->removeNativeEventFilter(&answer);

    xcb_destroy_window(connection, requestor);
    xcb_flush(connection);
}

#endif
