// Another program that holds a key combination: grabs Ctrl+Alt+Space on the
// root window (with and without Num Lock and Caps Lock), prints "grabbed" and
// waits until it is ended.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main()
{
    // xcb_connect never returns null; a failure shows only in the error test.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1), nullptr);
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t space = 0;
    // The table has keysyms_per_keycode entries for each key, starting at min_keycode, and only
    // the first, unshifted one is compared. With min_keycode 8, row 57 is keycode 65.
    for (int code = 0; code <= setup->max_keycode - setup->min_keycode && !space; ++code)
        if (symbols[code * map->keysyms_per_keycode] == 0x20)
            space = static_cast<xcb_keycode_t>(setup->min_keycode + code);
    std::free(map);
    const uint16_t modifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    // A grab matches the modifier state exactly, so with Num Lock on the plain combination alone
    // would go unheld.
    const uint16_t lock_variants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    for (uint16_t locks : lock_variants) {
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_grab_key_checked(c, 0, root, modifiers | locks, space, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error) {
            std::fprintf(stderr, "grab refused\n");
            return 1;
        }
    }
    std::printf("grabbed\n");
    // A piped stdout is buffered, and a reader waiting for the word would otherwise not see it.
    std::fflush(stdout);
    // The server drops the grabs when the connection closes, so the process has to stay.
    pause();
}
