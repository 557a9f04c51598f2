#pragma once

// A private connection to the X server for one thread, over XCB: requests
// report their errors one by one, so a window that closes while it is being
// read costs nothing but that read. Kept out of Qt's translation units.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace satzwerk::x11
{

class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ok() const { return connection_ && !xcb_connection_has_error(connection_); }
    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return root_; }
    int screen_number() const { return screen_number_; }

    xcb_atom_t atom(std::string_view name) const; // XCB_ATOM_NONE when it cannot be made

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    int screen_number_ = 0;
};

// One request's reply, freed with the object; null when the request failed.
template <typename Reply> struct ReplyPtr {
    Reply* reply = nullptr;
    explicit ReplyPtr(Reply* r) : reply(r) {}
    ~ReplyPtr() { std::free(reply); }
    ReplyPtr(const ReplyPtr&) = delete;
    ReplyPtr& operator=(const ReplyPtr&) = delete;
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

// A property's 32-bit values (windows, atoms, cardinals); none when the
// window or the property is missing or has another format.
std::optional<std::vector<std::uint32_t>> property_values(xcb_connection_t* c, xcb_get_property_cookie_t cookie);
xcb_get_property_cookie_t ask_property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                       std::uint32_t max_values = 64);
// A property's bytes (strings); none when it cannot be read.
std::optional<std::string> property_bytes(xcb_connection_t* c, xcb_get_property_cookie_t cookie);

// The class part of a WM_CLASS property (instance name and class name, each
// ended by a zero byte); empty when it has none.
std::string wm_class_name(const std::string& wm_class);

// The first key code that carries one of the key symbols, in the order
// given; none when the keyboard has no such key.
std::optional<xcb_keycode_t> key_code(xcb_connection_t* c, std::initializer_list<xcb_keysym_t> wanted);

} // namespace satzwerk::x11
