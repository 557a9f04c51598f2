#include "core/platform/linux/x11_paste_keystroke.h"

#include "core/platform/linux/x11_connection.h"
#include "core/platform/paste_thread.h"

#include <xcb/xtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <thread>

namespace satzwerk
{
namespace
{

constexpr xcb_keysym_t keysym_control_l = 0xffe3;
constexpr xcb_keysym_t keysym_v = 0x0076;
constexpr xcb_keysym_t keysym_capital_v = 0x0056;
constexpr xcb_keysym_t keysym_left = 0xff51;
constexpr xcb_keysym_t keysym_kp_left = 0xff96;
constexpr std::uint32_t source_pager = 2; // _NET_ACTIVE_WINDOW: a request on the user's behalf

// The server's current time: the stamp of a property change on a window of our own.
xcb_timestamp_t server_time(const x11::Connection& x)
{
    xcb_connection_t* c = x.get();
    const xcb_window_t clock = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, 0, clock, x.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(c, XCB_PROP_MODE_APPEND, clock, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const bool stamp = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                           reinterpret_cast<xcb_property_notify_event_t*>(event)->window == clock;
        if (stamp)
            time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        std::free(event);
        if (stamp)
            break;
    }
    xcb_destroy_window(c, clock);
    return time;
}

} // namespace

void x11_activate_window(std::uint64_t window)
{
    x11::Connection x;
    if (!x.ok() || window == 0 || window > UINT32_MAX)
        return;
    xcb_connection_t* c = x.get();
    const auto target = static_cast<xcb_window_t>(window);

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = target;
    message.type = x.atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = source_pager;
    message.data.data32[1] = server_time(x);
    message.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(c, 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));

    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, target, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // A round trip, so the requests have reached the server before the connection closes.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void x11_send_paste_keystroke()
{
    x11::Connection x;
    if (!x.ok())
        return;
    xcb_connection_t* c = x.get();
    const std::optional<xcb_keycode_t> control = x11::key_code(c, {keysym_control_l});
    const std::optional<xcb_keycode_t> v = x11::key_code(c, {keysym_v, keysym_capital_v});
    if (!control || !v)
        return;
    const xcb_window_t root = x.root();
    xcb_test_fake_input(c, XCB_KEY_PRESS, *control, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_PRESS, *v, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, *v, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, *control, XCB_CURRENT_TIME, root, 0, 0, 0);
    // A round trip: the server has handled the four events when it answers.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void x11_send_caret_back(std::size_t count)
{
    x11::Connection x;
    if (!x.ok() || count == 0)
        return;
    xcb_connection_t* c = x.get();
    const std::optional<xcb_keycode_t> left = x11::key_code(c, {keysym_left, keysym_kp_left});
    if (!left)
        return;
    const xcb_window_t root = x.root();
    for (std::size_t i = 0; i < std::min(count, max_caret_keys); ++i) {
        xcb_test_fake_input(c, XCB_KEY_PRESS, *left, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, *left, XCB_CURRENT_TIME, root, 0, 0, 0);
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

bool X11PasteKeystroke::paste_into(std::optional<WindowId> target, std::size_t caret_back, std::function<void()> done)
{
    std::function<void()> activate;
    if (target)
        activate = [window = *target] { x11_activate_window(window); };
    return start_paste_thread(
        std::move(activate),
        [caret_back] {
            x11_send_paste_keystroke();
            if (caret_back == 0)
                return;
            std::this_thread::sleep_for(wait_before_caret_keys);
            x11_send_caret_back(caret_back);
        },
        std::move(done));
}

} // namespace satzwerk
