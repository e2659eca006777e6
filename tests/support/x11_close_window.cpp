// Asks a top-level window to close the way a window manager's close button does: a
// WM_DELETE_WINDOW client message. Usage: x11_close_window <title substring>
// Exits 0 when a matching window was asked, 1 when none was found.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

std::string window_title(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t utf8_name,
                         xcb_atom_t utf8) {
    // The UTF-8 name is tried first and the WM_NAME string second. The first non-empty one wins,
    // and a window with neither gives an empty title.
    const std::pair<xcb_atom_t, xcb_atom_t> names[] = {{utf8_name, utf8},
                                                       {XCB_ATOM_WM_NAME, XCB_ATOM_STRING}};
    for (auto [property, type] : names) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr);
        if (reply == nullptr) continue;
        std::string title(static_cast<const char*>(xcb_get_property_value(reply)),
                          static_cast<size_t>(xcb_get_property_value_length(reply)));
        // The reply is freed only after its bytes are copied into title.
        std::free(reply);
        if (!title.empty()) return title;
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: x11_close_window <title substring>\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t delete_window = atom(connection, "WM_DELETE_WINDOW");
    const xcb_atom_t utf8_name = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");

    // Only the root window's direct children are searched.
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
    int asked = 0;
    if (tree != nullptr) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            // An empty pattern is found in every title, even an empty one, so it asks every window
            // to close.
            if (window_title(connection, children[i], utf8_name, utf8).find(argv[1]) == std::string::npos)
                continue;
            // A 32-bit WM_PROTOCOLS client message, with WM_DELETE_WINDOW in its first word and a
            // time stamp in its second, as the close request is laid out.
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = children[i];
            event.type = protocols;
            event.data.data32[0] = delete_window;
            event.data.data32[1] = XCB_CURRENT_TIME;
            // With an empty event mask the event goes to the client that created the window.
            xcb_send_event(connection, 0, children[i], XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&event));
            ++asked;
        }
        std::free(tree);
    }
    // The flush sends the queued requests to the server before the connection closes.
    xcb_flush(connection);
    xcb_disconnect(connection);
    return asked > 0 ? 0 : 1;
}
