#include "core/platform/linux/x11_typing_events.h"

// The XKB header of XCB names a member `explicit`, which C++ reserves.
#define explicit explicit_member
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xinput.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>

namespace satzwerk::x11
{
namespace
{

constexpr std::uint16_t required_map_parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                             XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                             XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                             XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
constexpr std::uint16_t state_parts = XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH |
                                      XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE |
                                      XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;

// XKB's notifications share one event code and tell their kind in the
// second byte.
struct XkbAnyEvent {
    std::uint8_t response_type;
    std::uint8_t xkb_type;
};

KeyboardState state_of(xkb_state* s)
{
    return KeyboardState{
        xkb_state_serialize_mods(s, XKB_STATE_MODS_DEPRESSED),
        xkb_state_serialize_mods(s, XKB_STATE_MODS_LATCHED),
        xkb_state_serialize_mods(s, XKB_STATE_MODS_LOCKED),
        static_cast<std::int32_t>(xkb_state_serialize_layout(s, XKB_STATE_LAYOUT_DEPRESSED)),
        static_cast<std::int32_t>(xkb_state_serialize_layout(s, XKB_STATE_LAYOUT_LATCHED)),
        static_cast<std::int32_t>(xkb_state_serialize_layout(s, XKB_STATE_LAYOUT_LOCKED)),
    };
}

// Buttons 4 to 7 are the wheel: scrolling leaves the text cursor where it is.
bool moves_the_cursor(std::uint32_t button)
{
    return button < 4 || button > 7;
}

} // namespace

Outcome check_typing_extensions(Connection& x)
{
    if (!x.ok() || x.root() == XCB_WINDOW_NONE)
        return Outcome::failure("Die Verbindung zum X-Server ist nicht möglich.");
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(x.get(), &xcb_input_id);
    const char* missing = "Der X-Server bietet die Erweiterung XInput 2.1 nicht an, mit der Satzwerk Kürzel beim "
                          "Tippen erkennt.";
    if (!input || !input->present)
        return Outcome::failure(missing);
    // Raw events reach the root window during grabs only from version 2.1 on.
    ReplyPtr version(xcb_input_xi_query_version_reply(x.get(), xcb_input_xi_query_version(x.get(), 2, 2), nullptr));
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1))
        return Outcome::failure(missing);
    if (!xkb_x11_setup_xkb_extension(x.get(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return Outcome::failure("Der X-Server bietet die Erweiterung XKB nicht an, mit der Satzwerk Kürzel beim Tippen "
                                "erkennt.");
    return Outcome::success();
}

TypingEvents::TypingEvents(Connection& x, std::uint64_t own_process, std::function<void(const TypedInput&)> typed)
    : x_(x), own_process_(own_process), typed_(std::move(typed))
{
}

TypingEvents::~TypingEvents() = default;

Outcome TypingEvents::listen()
{
    if (Outcome checked = check_typing_extensions(x_); !checked.ok())
        return checked;
    xcb_connection_t* c = x_.get();
    input_opcode_ = xcb_get_extension_data(c, &xcb_input_id)->major_opcode;
    device_ = read_device_keymap(c);
    if (!device_)
        return Outcome::failure("Die Tastaturbelegung des X-Servers kann nicht gelesen werden.");
    compose_.reset(compose_table_for_locale(device_->context.get()));
    keys_ = std::make_unique<XkbTypedKeys>(device_->keymap.get(), compose_.get());
    keys_->use_state(state_of(device_->state.get()));

    const auto device = static_cast<xcb_xkb_device_spec_t>(device_->device);
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = state_parts;
    details.stateDetails = state_parts;
    const std::uint16_t kinds =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    xcb_xkb_select_events_aux(c, device, kinds, 0, kinds, required_map_parts, required_map_parts, &details);
    if (ReplyPtr controls(xcb_xkb_get_controls_reply(c, xcb_xkb_get_controls(c, device), nullptr)); controls)
        repeat_delay_ms_ = std::max<std::uint32_t>(controls->repeatDelay, 100);

    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } raw{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
          XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
              XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    xcb_input_xi_select_events(c, x_.root(), 1, &raw.head);

    active_atom_ = x_.atom("_NET_ACTIVE_WINDOW");
    pid_atom_ = x_.atom("_NET_WM_PID");
    // Other parts of the program may listen on the root window with their
    // own connections; the mask here is this connection's alone.
    const std::uint32_t root_events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, x_.root(), XCB_CW_EVENT_MASK, &root_events);
    follow_active_window();
    xcb_flush(c);
    return Outcome::success();
}

void TypingEvents::handle(const xcb_generic_event_t* event)
{
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_GE_GENERIC) {
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (generic->extension != input_opcode_)
            return;
        const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
        switch (generic->event_type) {
        case XCB_INPUT_RAW_KEY_PRESS:
            key_pressed(raw->detail, raw->time);
            break;
        case XCB_INPUT_RAW_KEY_RELEASE:
            key_released(raw->detail, raw->time);
            break;
        case XCB_INPUT_RAW_BUTTON_PRESS:
            if (moves_the_cursor(raw->detail))
                hand_on(TypedInput{TypedInput::Kind::reset, {}, 0, false});
            break;
        }
    } else if (device_ && type == device_->first_xkb_event) {
        keyboard_event(event);
    } else if (type == XCB_PROPERTY_NOTIFY) {
        if (reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == active_atom_)
            follow_active_window();
    }
}

void TypingEvents::key_pressed(std::uint32_t key, std::uint32_t time)
{
    if (key > 255)
        return;
    std::optional<TypedInput> typed = keys_->press(key);
    if (!typed)
        return;
    pressed_at_[key] = typed->kind == TypedInput::Kind::reset ? 0 : std::max<std::uint32_t>(time, 1);
    hand_on(std::move(*typed));
}

void TypingEvents::key_released(std::uint32_t key, std::uint32_t time)
{
    if (key > 255 || pressed_at_[key] == 0)
        return;
    const std::uint32_t held = time - pressed_at_[key];
    pressed_at_[key] = 0;
    if (held >= repeat_delay_ms_)
        hand_on(TypedInput{TypedInput::Kind::reset, {}, 0, false});
}

void TypingEvents::keyboard_event(const xcb_generic_event_t* event)
{
    const auto* any = reinterpret_cast<const XkbAnyEvent*>(event);
    switch (any->xkb_type) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
        if (reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t*>(event)->changed & XCB_XKB_NKN_DETAIL_KEYCODES)
            reread_keymap();
        break;
    case XCB_XKB_MAP_NOTIFY:
        reread_keymap();
        break;
    case XCB_XKB_STATE_NOTIFY: {
        const auto* s = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
        keys_->use_state(
            KeyboardState{s->baseMods, s->latchedMods, s->lockedMods, s->baseGroup, s->latchedGroup, s->lockedGroup});
        break;
    }
    }
}

void TypingEvents::reread_keymap()
{
    xcb_connection_t* c = x_.get();
    std::unique_ptr<xkb_keymap, XkbFree> keymap(
        xkb_x11_keymap_new_from_device(device_->context.get(), c, device_->device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap)
        return; // keep the map we had
    std::unique_ptr<xkb_state, XkbFree> state(xkb_x11_state_new_from_device(keymap.get(), c, device_->device));
    if (!state)
        return;
    keys_->use_keymap(keymap.get());
    keys_->use_state(state_of(state.get()));
    device_->keymap = std::move(keymap);
    device_->state = std::move(state);
}

void TypingEvents::follow_active_window()
{
    xcb_connection_t* c = x_.get();
    window_ = 0;
    own_window_ = false;
    const std::optional<std::vector<std::uint32_t>> active =
        property_values(c, ask_property(c, x_.root(), active_atom_, 1));
    if (!active || active->empty() || active->front() == XCB_WINDOW_NONE)
        return;
    window_ = active->front();
    if (auto pid = property_values(c, ask_property(c, active->front(), pid_atom_, 1)); pid && !pid->empty())
        own_window_ = pid->front() == own_process_;
}

void TypingEvents::hand_on(TypedInput input)
{
    input.window = window_;
    input.own_window = own_window_;
    typed_(input);
}

} // namespace satzwerk::x11
