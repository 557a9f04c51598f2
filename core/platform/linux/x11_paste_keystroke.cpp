#include "core/platform/linux/x11_paste_keystroke.h"

#include "core/platform/keystroke_plan.h"
#include "core/platform/linux/x11_connection.h"
#include "core/platform/linux/x11_keyboard.h"
#include "core/platform/paste_combination.h"
#include "core/platform/paste_thread.h"

#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <chrono>
#include <thread>

namespace satzwerk
{
namespace
{

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t source_pager = 2; // _NET_ACTIVE_WINDOW: a request on the user's behalf
constexpr std::chrono::milliseconds poll_interval{5};
// After a spare key got its symbol, the clients read the changed map first.
constexpr std::chrono::milliseconds remap_settle{60};

// The server's current time: the stamp of a property change on a window of our own.
xcb_timestamp_t server_time(const x11::Connection& x)
{
    xcb_connection_t* c = x.get();
    const xcb_window_t clock = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, 0, clock, x.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &mask);
    // Appending zero bytes leaves the property's content alone but still makes the server send a
    // PropertyNotify, which carries its timestamp. The window is never mapped, so nothing shows on
    // screen.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, clock, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    // Other events that arrive meanwhile are dropped. A broken connection makes the wait return
    // null, and the time then stays XCB_CURRENT_TIME.
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        // The top bit only marks events sent by another client, so it is masked off before the
        // type is compared.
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

void round_trip(xcb_connection_t* c)
{
    // The server handles one connection's requests in order, so this reply means that those sent
    // before it are done. Its content does not matter and is freed at once.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void activate(const x11::Connection& x, xcb_window_t target)
{
    xcb_connection_t* c = x.get();
    xcb_client_message_event_t message{};
    // The message goes to the root window with both substructure masks because that is where a
    // window manager listens for such requests; `window` names the one to activate.
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = target;
    message.type = x.atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = source_pager;
    // A real server time lets the window manager weigh the request against the user's latest
    // input.
    message.data.data32[1] = server_time(x);
    message.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(c, 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, target, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c);
}

bool exists(xcb_connection_t* c, xcb_window_t window)
{
    // The server answers with an error instead of a reply once the window is gone, which leaves
    // the pointer null.
    return bool(x11::ReplyPtr(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr)));
}

bool is_active(const x11::Connection& x, xcb_atom_t active_atom, xcb_window_t window)
{
    xcb_connection_t* c = x.get();
    const auto active = x11::property_values(c, x11::ask_property(c, x.root(), active_atom, 1));
    return active && !active->empty() && active->front() == window;
}

// Until the window manager reports the target active, and at least the
// pause that lets it take the focus; false when it closed or never came.
bool wait_until_active(const x11::Connection& x, xcb_window_t target, Clock::time_point asked)
{
    const xcb_atom_t active_atom = x.atom("_NET_ACTIVE_WINDOW");
    for (;;) {
        const auto waited = Clock::now() - asked;
        if (!exists(x.get(), target))
            return false;
        // Tested before the time limit, so a target found active on the last turn still counts.
        // One that is active after 20 ms waits on until 180 ms have passed; one still inactive at
        // 1000 ms gives up.
        if (waited >= wait_before_keystroke && is_active(x, active_atom, target))
            return true;
        if (waited >= longest_activation)
            return false;
        std::this_thread::sleep_for(poll_interval);
    }
}

std::string window_class(xcb_connection_t* c, xcb_window_t window)
{
    const auto wm_class = x11::property_bytes(c, x11::ask_property(c, window, XCB_ATOM_WM_CLASS, 256));
    // A window without a class gives an empty string, which matches no terminal and so ends up as
    // Ctrl+V.
    return wm_class ? x11::wm_class_name(*wm_class) : std::string();
}

struct Combination {
    std::vector<std::uint32_t> modifiers; // key symbols
    std::uint32_t key;
};

Combination symbols_of(PasteCombination combination)
{
    switch (combination) {
    case PasteCombination::ctrl_shift_v:
        return {{XKB_KEY_Control_L, XKB_KEY_Shift_L}, XKB_KEY_v};
    case PasteCombination::shift_insert:
        return {{XKB_KEY_Shift_L}, XKB_KEY_Insert};
    case PasteCombination::ctrl_alt_v:
        return {{XKB_KEY_Control_L, XKB_KEY_Alt_L}, XKB_KEY_v};
    // Covers ctrl_v. `none` would land here as well, so the caller has to return before asking for
    // its symbols.
    default:
        return {{XKB_KEY_Control_L}, XKB_KEY_v};
    }
}

// Waits a moment for the user to let go of modifier keys; those still down
// are released for the keystroke and pressed again after it.
std::vector<std::uint32_t> wait_for_modifiers(xcb_connection_t* c, const x11::Keyboard& keyboard)
{
    const auto until = Clock::now() + longest_modifier_wait;
    for (;;) {
        std::vector<xcb_keycode_t> held = x11::held_modifier_keys(c, keyboard);
        // Read at least once, so with no modifier down there is no delay. After 300 ms the keys
        // still held are returned for the plan to deal with.
        if (held.empty() || Clock::now() >= until)
            return {held.begin(), held.end()};
        std::this_thread::sleep_for(poll_interval);
    }
}

void send(xcb_connection_t* c, xcb_window_t root, const std::vector<KeyEvent>& events)
{
    for (const KeyEvent& event : events)
        xcb_test_fake_input(c, event.down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, static_cast<xcb_keycode_t>(event.key),
                            XCB_CURRENT_TIME, root, 0, 0, 0);
    // A round trip: the server has handled the events when it answers.
    round_trip(c);
}

std::uint32_t word_end_symbol(WordEndKey key)
{
    switch (key) {
    case WordEndKey::space:
        return XKB_KEY_space;
    case WordEndKey::tab:
        return XKB_KEY_Tab;
    case WordEndKey::enter:
        return XKB_KEY_Return;
    case WordEndKey::none:
        break;
    }
    return 0;
}

// The key that types `symbol` without any modifier in the layout the user
// types with (some layouts carry BackSpace or Return on a letter key's
// higher levels as well).
std::optional<std::uint32_t> plain_key(const x11::Keyboard& keyboard, std::uint32_t symbol)
{
    const std::optional<KeyChoice> key = choose_key(keyboard.keymap, keyboard.active_group, symbol);
    if (!key || key->remap || key->group != keyboard.active_group)
        return std::nullopt;
    return key->key_code;
}

} // namespace

PasteResult x11_paste(std::optional<std::uint64_t> target_id, const PasteKeys& keys, const PasteCancel& cancel)
{
    if (!target_id || *target_id == 0 || *target_id > UINT32_MAX)
        return PasteResult::not_activated;
    x11::Connection x;
    if (!x.ok())
        return PasteResult::not_activated;
    xcb_connection_t* c = x.get();
    const auto target = static_cast<xcb_window_t>(*target_id);
    const Clock::time_point asked = Clock::now();
    activate(x, target);

    // Read while the window manager brings the target forward.
    const PasteCombination combination = paste_combination_for(window_class(c, target), WindowSystem::x11);
    if (combination == PasteCombination::none)
        return PasteResult::no_paste_key;
    const std::optional<x11::Keyboard> keyboard = x11::read_keyboard(c);
    if (!keyboard)
        return PasteResult::not_activated;
    const Combination symbols = symbols_of(combination);
    std::vector<std::uint32_t> modifiers;
    for (std::uint32_t symbol : symbols.modifiers) {
        const auto key = choose_key(keyboard->keymap, keyboard->active_group, symbol);
        if (!key || key->remap)
            return PasteResult::not_activated;
        modifiers.push_back(key->key_code);
    }
    const std::optional<KeyChoice> key = choose_key(keyboard->keymap, keyboard->active_group, symbols.key);
    if (!key)
        return PasteResult::not_activated;
    const std::optional<xcb_keycode_t> left = x11::key_code(c, {XKB_KEY_Left, XKB_KEY_KP_Left});
    // Without Backspace the abbreviation could not be taken back: better no snippet than both.
    const std::optional<std::uint32_t> backspace = plain_key(*keyboard, XKB_KEY_BackSpace);
    if (keys.erase_before > 0 && !backspace)
        return PasteResult::not_activated;
    std::optional<std::uint32_t> word_end;
    if (const std::uint32_t symbol = word_end_symbol(keys.word_end))
        word_end = plain_key(*keyboard, symbol);

    if (!wait_until_active(x, target, asked))
        return PasteResult::not_activated;
    const std::vector<std::uint32_t> held = wait_for_modifiers(c, *keyboard);
    const xcb_atom_t active_atom = x.atom("_NET_ACTIVE_WINDOW");
    if (!is_active(x, active_atom, target) || (cancel && cancel->load()))
        return PasteResult::not_activated;
    const KeystrokePlan plan = keystroke_plan(held, modifiers, key->key_code,
                                              KeysAround{.backspace = backspace.value_or(0),
                                                         .erase_before = keys.erase_before,
                                                         .word_end = word_end.value_or(0),
                                                         .left = left.value_or(0),
                                                         .caret_back = left ? keys.caret_back : 0});

    const bool other_group = key->group != keyboard->active_group;
    if (other_group)
        x11::lock_group(c, key->group);
    if (key->remap) {
        x11::map_spare_key(c, static_cast<xcb_keycode_t>(key->key_code), XKB_KEY_v, XKB_KEY_V);
        round_trip(c);
        std::this_thread::sleep_for(remap_settle);
    }
    send(c, x.root(), plan.paste);
    if (other_group)
        x11::lock_group(c, keyboard->locked_group);
    if (!plan.caret.empty()) {
        std::this_thread::sleep_for(wait_before_caret_keys);
        const bool still_target = is_active(x, active_atom, target) && !(cancel && cancel->load());
        send(c, x.root(),
             still_target ? plan.caret : without_key(without_key(plan.caret, left.value_or(0)), word_end.value_or(0)));
    }
    std::this_thread::sleep_for(wait_after_keystroke);
    if (key->remap)
        x11::map_spare_key(c, static_cast<xcb_keycode_t>(key->key_code), 0, 0);
    round_trip(c);
    return PasteResult::pasted;
}

bool X11PasteKeystroke::paste_into(std::optional<WindowId> target, const PasteKeys& keys, PasteCancel cancel,
                                   std::function<void(PasteResult)> done)
{
    return start_paste_thread([target, keys, cancel] { return x11_paste(target, keys, cancel); }, std::move(done));
}

} // namespace satzwerk
