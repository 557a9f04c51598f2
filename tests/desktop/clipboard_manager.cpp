// A small clipboard manager, as desktops run one: it owns CLIPBOARD_MANAGER,
// and when a program that is quitting asks it to (SAVE_TARGETS), it copies
// every format that program offers on the clipboard, takes the clipboard over
// and serves the copies from then on. Each saved format is reported as one
// line "<format> <bytes>" in the file named as the first argument, followed
// by "saved" when the hand-over is complete.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

// Both are set at the start of main, before the first call of a helper below; the helpers rely on
// that.
xcb_connection_t* connection;
xcb_window_t window;

// The 0 asks the server to create the atom if it does not exist yet. Waiting for the reply makes
// this a round trip; without a reply the result is XCB_ATOM_NONE. The caller owns xcb replies and
// has to free them, and free accepts null.
xcb_atom_t atom(const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return result;
}

std::string atom_name(xcb_atom_t value)
{
    xcb_get_atom_name_reply_t* reply =
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, value), nullptr);
    // The name in the reply has no terminating zero, so it is copied by its length.
    std::string name = reply ? std::string(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply)) : "";
    std::free(reply);
    return name;
}

// format is the size of one unit in bits: 8, 16 or 32. It is kept with the type because the copy
// has to be served later exactly as it was received.
struct Saved {
    xcb_atom_t type;
    uint8_t format;
    std::string bytes;
};

// Reads the property from this program's own window and deletes it in the same request, which
// frees it for the next answer. The length limit counts 32-bit units, so 1 << 24 allows 64 MiB. A
// missing property has the type XCB_ATOM_NONE; then out stays untouched.
bool read_property(xcb_atom_t property, Saved& out)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24), nullptr);
    if (!reply || reply->type == XCB_ATOM_NONE) {
        std::free(reply);
        return false;
    }
    out.type = reply->type;
    out.format = reply->format;
    out.bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return true;
}

// Tells a requestor that its answer is ready in the given property, or with XCB_ATOM_NONE that the
// request is refused. Time, selection and target are repeated so that it can match the answer to
// its request. xcb buffers requests, hence the flush.
void notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
{
    xcb_selection_notify_event_t answer{};
    answer.response_type = XCB_SELECTION_NOTIFY;
    answer.time = request.time;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    answer.property = property;
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&answer));
    xcb_flush(connection);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: clipboard_manager REPORT\n");
        return 2;
    }
    connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for.
    if (xcb_connection_has_error(connection))
        return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // The window is never mapped. It exists to own the selections and to receive the converted
    // data as a property.
    window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    const xcb_atom_t manager = atom("CLIPBOARD_MANAGER");
    const xcb_atom_t save_targets = atom("SAVE_TARGETS");
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    const xcb_atom_t targets = atom("TARGETS");
    const xcb_atom_t holder = atom("SATZWERK_TEST_MANAGER");
    xcb_set_selection_owner(connection, window, manager, XCB_CURRENT_TIME);
    xcb_flush(connection);

    std::FILE* report = std::fopen(argv[1], "w");
    if (!report)
        return 1;
    // Line buffering lets a reader of the report see each finished line while this program is
    // still running.
    std::setvbuf(report, nullptr, _IOLBF, 0);

    std::map<xcb_atom_t, Saved> saved;
    std::vector<xcb_atom_t> pending; // formats still to copy, the current one last
    // Kept until the end, because the quitting program gets its answer only after all formats have
    // been copied.
    xcb_selection_request_event_t save_request{};
    bool saving = false;

    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        // The top bit marks events sent by other clients with xcb_send_event, as selection answers
        // are; without the mask they would not be recognised.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
            // A second save request during a running one falls through to the last branch and is
            // refused.
            if (request.selection == manager && request.target == save_targets && !saving) {
                saving = true;
                save_request = request;
                saved.clear();
                // Asks the clipboard's owner for its list of formats. The answer comes as a
                // separate event, and from there each answer triggers the next request.
                xcb_convert_selection(connection, window, clipboard, targets, holder, request.time);
                xcb_flush(connection);
            } else if (request.selection == clipboard && request.target == targets) {
                std::vector<xcb_atom_t> offered{targets};
                for (const auto& [format, copy] : saved)
                    offered.push_back(format);
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                    XCB_ATOM_ATOM, 32, offered.size(), offered.data());
                notify(request, request.property);
            } else if (request.selection == clipboard && saved.count(request.target)) {
                const Saved& copy = saved.at(request.target);
                // The length is given in units, not bytes: 12 bytes of format 32 are 12 / (32 / 8)
                // = 3. The division is sound because only properties that were read successfully
                // get into saved, and their format is not zero.
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property, copy.type,
                                    copy.format, copy.bytes.size() / (copy.format / 8), copy.bytes.data());
                notify(request, request.property);
            } else {
                // A refusal is an answer too; without it the requestor would go on waiting.
                notify(request, XCB_ATOM_NONE);
            }
        } else if (type == XCB_SELECTION_NOTIFY && saving) {
            const auto answer = *reinterpret_cast<xcb_selection_notify_event_t*>(event);
            Saved copy{};
            const bool got = answer.property != XCB_ATOM_NONE && read_property(holder, copy);
            if (answer.target == targets) {
                if (got) {
                    // xcb delivers format 32 data as packed 4-byte values, so 12 bytes hold three
                    // atoms.
                    const auto* formats = reinterpret_cast<const xcb_atom_t*>(copy.bytes.data());
                    for (std::size_t i = 0; i < copy.bytes.size() / sizeof(xcb_atom_t); ++i) {
                        const std::string name = atom_name(formats[i]);
                        // These four names belong to the selection protocol and carry no content
                        // to copy.
                        if (name != "TARGETS" && name != "MULTIPLE" && name != "TIMESTAMP" && name != "SAVE_TARGETS")
                            pending.push_back(formats[i]);
                    }
                }
            } else {
                if (got) {
                    std::fprintf(report, "%s %zu\n", atom_name(answer.target).c_str(), copy.bytes.size());
                    saved[answer.target] = copy;
                }
                // Conversions run one at a time, so the answered format is the last in the list.
                // It is removed even when its owner refused it, or it would be requested forever.
                pending.pop_back();
            }
            if (!pending.empty()) {
                xcb_convert_selection(connection, window, clipboard, pending.back(), holder, save_request.time);
            } else {
                // Ownership is taken only after the last copy, since earlier conversions would
                // otherwise come back to this window. It is taken before the answer goes out,
                // because the quitting program may exit as soon as it has that answer.
                xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
                notify(save_request, save_request.property);
                std::fprintf(report, "saved\n");
                saving = false;
            }
            xcb_flush(connection);
        }
        // Events are allocated for the caller. The branches above work on copies of the request
        // and the answer, so save_request stays valid after this.
        std::free(event);
    }
    return 0;
}
