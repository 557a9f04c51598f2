/*
 * Opens an XCB connection with its root window and offers the reads built on it. Property reads
 * come in two halves: ask_property sends the request, and property_values or property_bytes later
 * collects the reply by its cookie, so that several requests can share one round trip to the
 * server.
 */
#include "core/platform/linux/x11_connection.h"

namespace satzwerk::x11
{

Connection::Connection()
{
    // xcb_connect reports failure through an error state, not a null pointer, and even a failed
    // connection has to be disconnected. The root then stays XCB_WINDOW_NONE; callers have to
    // check ok().
    connection_ = xcb_connect(nullptr, &screen_number_);
    if (xcb_connection_has_error(connection_))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Walks to the default screen of the display. If the list ends earlier, `rem` is 0 and no root
    // is set.
    for (int i = 0; i < screen_number_ && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (screens.rem)
        root_ = screens.data->root;
}

Connection::~Connection()
{
    if (connection_)
        xcb_disconnect(connection_);
}

xcb_atom_t Connection::atom(std::string_view name) const
{
    // The 0 lets the server create a missing atom, so the name can be compared later even if no
    // client has used it yet.
    ReplyPtr reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_get_property_cookie_t ask_property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                       std::uint32_t max_values)
{
    // The length counts 32-bit units for byte properties too: 256 allows 1024 bytes, and anything
    // longer is cut off.
    return xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, max_values);
}

std::optional<std::vector<std::uint32_t>> property_values(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    ReplyPtr reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32)
        return std::nullopt;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.reply));
    // The length is in bytes here, so 8 bytes are two values.
    const int count = xcb_get_property_value_length(reply.reply) / 4;
    return std::vector<std::uint32_t>(values, values + count);
}

std::optional<std::string> property_bytes(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    ReplyPtr reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8)
        return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.reply));
    return std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.reply)));
}

std::string wm_class_name(const std::string& wm_class)
{
    // For "app\0App\0" the first zero is at 3, the rest is "App\0", and cutting at its zero leaves
    // "App".
    const std::size_t end_of_instance = wm_class.find('\0');
    if (end_of_instance == std::string::npos)
        return {};
    std::string name = wm_class.substr(end_of_instance + 1);
    if (std::size_t end = name.find('\0'); end != std::string::npos)
        name.resize(end);
    return name;
}

// The first key code that carries one of the key symbols, in the order given.
std::optional<xcb_keycode_t> key_code(xcb_connection_t* c, std::initializer_list<xcb_keysym_t> wanted)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    ReplyPtr map(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr));
    if (!map)
        return std::nullopt;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map.reply);
    const int per_code = map->keysyms_per_keycode;
    // The symbols form the outermost loop, so an earlier wanted symbol wins even when a later one
    // sits on a lower key code. The table holds one row per code: with first code 8 and 4 columns,
    // index 9 is row 2, column 1, and gives code 10.
    for (xcb_keysym_t symbol : wanted)
        for (int code = 0; code < count; ++code)
            for (int column = 0; column < per_code; ++column)
                if (symbols[code * per_code + column] == symbol)
                    return static_cast<xcb_keycode_t>(first + code);
    return std::nullopt;
}

} // namespace satzwerk::x11
