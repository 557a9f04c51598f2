// The test's hand on the keyboard state of the display:
//   xkb_state lock GROUP   locks the layout group (0 for the first layout)
//   xkb_state group        prints the effective layout group
//   xkb_state down KEYCODE exits 0 when the key is down, 1 when not
//   xkb_state tap KEYCODE  presses and releases the key as it is (xdotool
//                          would switch to the first layout for it)

#include <xcb/xcb.h>
#define explicit explicit_member // a member name in XCB's XKB header
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: xkb_state lock GROUP | group | down KEYCODE | tap KEYCODE\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    std::free(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
    int code = 0;
    if (std::strcmp(argv[1], "lock") == 0 && argc > 2) {
        xcb_void_cookie_t done = xcb_xkb_latch_lock_state_checked(
            c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, static_cast<std::uint8_t>(std::atoi(argv[2])), 0, 0, 0);
        if (xcb_generic_error_t* error = xcb_request_check(c, done)) {
            std::free(error);
            code = 1;
        }
    } else if (std::strcmp(argv[1], "group") == 0) {
        xcb_xkb_get_state_reply_t* state =
            xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr);
        if (!state)
            code = 1;
        else
            std::printf("%d\n", state->group);
        std::free(state);
    } else if (std::strcmp(argv[1], "down") == 0 && argc > 2) {
        const int key = std::atoi(argv[2]);
        xcb_query_keymap_reply_t* keys = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
        code = keys && key > 0 && key < 256 && (keys->keys[key / 8] & (1u << (key % 8))) ? 0 : 1;
        std::free(keys);
    } else if (std::strcmp(argv[1], "tap") == 0 && argc > 2) {
        const auto key = static_cast<std::uint8_t>(std::atoi(argv[2]));
        xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // both handled
    } else {
        code = 2;
    }
    xcb_disconnect(c);
    return code;
}
