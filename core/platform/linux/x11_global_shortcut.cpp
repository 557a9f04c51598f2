#include "core/platform/linux/x11_global_shortcut.h"

#include "core/platform/linux/x11_connection.h"
#include "core/platform/linux/x11_key_hold.h"

#include <array>
#include <system_error>
#include <thread>

namespace satzwerk
{
namespace
{

constexpr xcb_keysym_t keysym_num_lock = 0xff7f;
constexpr std::uint8_t error_bad_access = 10; // the combination is grabbed by another client

// The modifier bit that Num Lock sets (Mod2 on most keyboards, but the
// keyboard map decides).
std::uint16_t num_lock_mask(xcb_connection_t* c)
{
    const std::optional<xcb_keycode_t> num_lock = x11::key_code(c, {keysym_num_lock});
    x11::ReplyPtr map(xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    // Without the key or the map, the usual Mod2 is assumed.
    if (!num_lock || !map)
        return XCB_MOD_MASK_2;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.reply);
    const int per_modifier = map->keycodes_per_modifier;
    // The map has eight rows: Shift, Lock, Control and Mod1 to Mod5. Num Lock found in row 4 gives
    // 1 << 4 = 16, which is Mod2.
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int n = 0; n < per_modifier; ++n)
            if (codes[modifier * per_modifier + n] == *num_lock)
                return static_cast<std::uint16_t>(1u << modifier);
    return XCB_MOD_MASK_2;
}

// Alt and Super are taken as Mod1 and Mod4 by convention; unlike Num Lock they are not looked up
// in the keyboard map.
std::uint16_t x11_modifiers(unsigned modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & Shortcut::Ctrl)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Shortcut::Alt)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Shortcut::Shift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Shortcut::Super)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// A message to the listening thread through its mailbox window: what to do
// with the held keys, and for which hold (0: the current one).
void post(const x11::Connection& x, xcb_window_t mailbox, HeldKeys where, std::uint32_t generation)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = mailbox;
    message.type = XCB_ATOM_INTEGER;
    message.data.data32[0] = where == HeldKeys::to_focus ? 0 : 1;
    message.data.data32[1] = generation;
    xcb_send_event(x.get(), 0, mailbox, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(x.get());
}

// Hands the keys back once the hold has lasted `longest_key_hold`, whatever
// the rest of the program is doing; without a thread for that nothing is held.
void watch_hold(const std::shared_ptr<x11::Connection>& x, xcb_window_t mailbox, x11::KeyHold& hold)
{
    try {
        std::thread([x, mailbox, generation = hold.generation()] {
            std::this_thread::sleep_for(longest_key_hold);
            post(*x, mailbox, HeldKeys::hand_back, generation);
        }).detach();
    } catch (const std::system_error&) {
        hold.hand_back([](const x11::TypedKey&) { return false; });
    }
}

void listen(std::shared_ptr<x11::Connection> x, std::shared_ptr<GrabbedCombination> wanted,
            std::shared_ptr<std::atomic<bool>> hold_on, xcb_window_t mailbox, std::function<void()> pressed)
{
    xcb_connection_t* c = x->get();
    x11::KeyHold hold(*x);
    const auto is_combination = [&wanted](const x11::TypedKey& key) {
        return GrabbedCombination::matches(wanted->packed.load(), key.key, key.state);
    };
    // Held down, a key repeats as a release and a press with the same time
    // stamp; only the first press counts.
    xcb_timestamp_t last_release = XCB_CURRENT_TIME;
    xcb_keycode_t released_key = 0;
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const auto type = event->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            const std::uint32_t generation = message->data.data32[1];
            if (message->window == mailbox && hold.holding() && (generation == 0 || generation == hold.generation())) {
                if (message->data.data32[0] == 0)
                    hold.release_to_focus(is_combination);
                else
                    hold.hand_back(is_combination);
            }
        } else if (type == XCB_KEY_RELEASE) {
            const auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
            last_release = release->time;
            released_key = release->detail;
            if (hold.holding())
                hold.note({false, release->detail, release->state, release->time});
        } else if (type == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
            const x11::TypedKey key{true, press->detail, press->state, press->time};
            const bool repeat = press->time == last_release && press->detail == released_key;
            if (hold.holding()) {
                if (!is_combination(key))
                    hold.note(key);
            } else {
                const bool pressed_now = !repeat && is_combination(key);
                if (pressed_now && hold_on->load() && hold.begin())
                    watch_hold(x, mailbox, hold);
                // The combination's grab stops the keyboard on each press
                // until this thread has decided (see assign()).
                xcb_allow_events(c, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
                xcb_flush(c);
                if (pressed_now)
                    pressed();
            }
        }
        std::free(event);
    }
    // The connection to the display is gone; the program ends with it.
}

} // namespace

X11GlobalShortcut::X11GlobalShortcut() = default;
X11GlobalShortcut::~X11GlobalShortcut() = default;

Outcome X11GlobalShortcut::start(std::function<void()> pressed)
{
    auto x = std::make_shared<x11::Connection>();
    if (!x->ok() || x->root() == XCB_WINDOW_NONE)
        return Outcome::failure("Die Verbindung zum X-Server ist nicht möglich.");
    // A window of our own that takes the messages to the listening thread.
    const xcb_window_t mailbox = xcb_generate_id(x->get());
    xcb_create_window(x->get(), 0, mailbox, x->root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      0, nullptr);
    xcb_flush(x->get());
    try {
        std::thread(listen, x, wanted_, hold_on_, mailbox, std::move(pressed)).detach();
    } catch (const std::system_error&) {
        return Outcome::failure("Das Tastenkürzel kann nicht überwacht werden.");
    }
    x_ = std::move(x);
    mailbox_ = mailbox;
    return Outcome::success();
}

void X11GlobalShortcut::hold_keys_after_press(bool on)
{
    hold_on_->store(on);
}

void X11GlobalShortcut::release_held_keys(HeldKeys where)
{
    if (x_)
        post(*x_, mailbox_, where, 0);
}

// Needs a connection. An ungrab has to name the same key code and modifiers as its grab, which is
// why `grabs_` keeps the pairs.
void X11GlobalShortcut::release_grabs()
{
    for (const Grab& grab : grabs_)
        xcb_ungrab_key(x_->get(), grab.key_code, x_->root(), grab.modifiers);
    grabs_.clear();
    // Key code 0 matches nothing, so presses still in the queue no longer call back.
    wanted_->packed.store(0);
    // Ungrabs have no reply to wait for and would otherwise stay in the output buffer.
    xcb_flush(x_->get());
}

Outcome X11GlobalShortcut::assign(const std::optional<Shortcut>& shortcut)
{
    if (!x_)
        return Outcome::failure("Die Verbindung zum X-Server ist nicht möglich.");
    release_grabs();
    if (!shortcut)
        return Outcome::success();
    xcb_connection_t* c = x_->get();
    const std::optional<xcb_keycode_t> code = x11::key_code(c, {shortcut->x11_keysym});
    if (!code)
        return Outcome::failure("Die Taste " + shortcut->key + " gibt es auf dieser Tastatur nicht.");
    const std::uint16_t modifiers = x11_modifiers(shortcut->modifiers);
    const std::uint16_t num_lock = num_lock_mask(c);
    // Synchronous: the server keeps the keys typed after the press back
    // until the listening thread has taken the keyboard for them (or let it
    // go), so none slips past before the window can take it.
    const std::array<std::uint16_t, 4> locks{0, XCB_MOD_MASK_LOCK, num_lock,
                                             static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num_lock)};
    std::array<xcb_void_cookie_t, 4> cookies{};
    for (std::size_t n = 0; n < locks.size(); ++n)
        cookies[n] = xcb_grab_key_checked(c, 0, x_->root(), static_cast<std::uint16_t>(modifiers | locks[n]), *code,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
    std::uint8_t refused = 0;
    for (std::size_t n = 0; n < locks.size(); ++n) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookies[n])) {
            refused = error->error_code;
            std::free(error);
        } else {
            grabs_.push_back({*code, static_cast<std::uint16_t>(modifiers | locks[n])});
        }
    }
    if (refused == 0) {
        wanted_->packed.store(
            GrabbedCombination::pack(*code, modifiers, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num_lock)));
        return Outcome::success();
    }
    release_grabs();
    if (refused == error_bad_access)
        return Outcome::failure(shortcut_taken_text);
    return Outcome::failure("Der X-Server hat das Tastenkürzel abgelehnt.");
}

} // namespace satzwerk
