#include "core/platform/linux/x11_key_hold.h"

#include "core/platform/linux/x11_connection.h"

#include <xcb/xtest.h>

#include <cstdlib>
#include <set>

namespace satzwerk::x11
{
namespace
{

// Which of the keys typed while held go on: each press, and a release only
// when its press was held too (not those of the combination itself).
std::vector<TypedKey> keys_to_pass_on(const std::vector<TypedKey>& typed)
{
    std::vector<TypedKey> kept;
    std::set<xcb_keycode_t> down;
    for (const TypedKey& key : typed) {
        if (key.press)
            down.insert(key.key);
        else if (down.erase(key.key) == 0)
            continue;
        kept.push_back(key);
    }
    return kept;
}

} // namespace

bool KeyHold::begin()
{
    xcb_connection_t* c = x_.get();
    const ReplyPtr grabbed(xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, x_.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    if (!grabbed || grabbed->status != XCB_GRAB_STATUS_SUCCESS)
        return false;
    holding_ = true;
    ++generation_;
    typed_.clear();
    return true;
}

void KeyHold::stop_keyboard_and_collect(const std::function<bool(const TypedKey&)>& is_combination)
{
    xcb_connection_t* c = x_.get();
    // A synchronous grab: from here on the server keeps every key back until
    // the grab ends. All typed before it are ahead of the reply.
    std::free(xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, x_.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c)) {
        const auto type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            const TypedKey typed{type == XCB_KEY_PRESS, key->detail, key->state, key->time};
            if (!(typed.press && is_combination(typed)))
                typed_.push_back(typed);
        }
        std::free(event); // a message for the listener is moot now
    }
}

void KeyHold::release_to_focus(const std::function<bool(const TypedKey&)>& is_combination)
{
    stop_keyboard_and_collect(is_combination);
    xcb_connection_t* c = x_.get();
    const ReplyPtr focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const xcb_window_t window = focus ? focus->focus : xcb_window_t{XCB_WINDOW_NONE};
    if (window == XCB_WINDOW_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT) {
        type_again();
        return;
    }
    // Sent events carry the state they were typed with, so the window reads
    // them as typed whatever is held down now; with no event mask they go to
    // the program that made the window.
    for (const TypedKey& key : keys_to_pass_on(typed_)) {
        xcb_key_press_event_t event{};
        event.response_type = key.press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        event.detail = key.key;
        event.time = key.time;
        event.root = x_.root();
        event.event = window;
        event.child = XCB_WINDOW_NONE;
        event.state = key.state;
        event.same_screen = 1;
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    }
    end();
}

void KeyHold::hand_back(const std::function<bool(const TypedKey&)>& is_combination)
{
    stop_keyboard_and_collect(is_combination);
    type_again();
}

void KeyHold::type_again()
{
    xcb_connection_t* c = x_.get();
    // They queue behind the keys the server kept back since the grab above
    // (a key typed within that round trip comes first), and all go on once
    // the grab ends.
    for (const TypedKey& key : keys_to_pass_on(typed_))
        xcb_test_fake_input(c, key.press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, key.key, XCB_CURRENT_TIME, x_.root(), 0, 0,
                            0);
    end();
}

void KeyHold::end()
{
    xcb_connection_t* c = x_.get();
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_flush(c);
    typed_.clear();
    holding_ = false;
}

} // namespace satzwerk::x11
