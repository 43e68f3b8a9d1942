/*
 * Answers questions about a display by asking the X server directly. Each query opens its own
 * connection, reads what it needs and disconnects on return, so calls share no state and can come
 * in any order. Most queries take a window list that the window manager keeps on the root window
 * and match windows by title; the viewable query walks the window tree instead and so needs no
 * manager. A display that cannot be reached gives an empty result or -1. Input goes another way: a
 * child process is started with its DISPLAY replaced.
 */
#include "testing/x_desktop.h"

#include <spawn.h>
#include <sys/wait.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

extern char** environ;

namespace quil::test {

namespace {

using Connection = std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)>;
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)>;

// The 0 makes the server create an atom it does not know yet. A property no program ever set
// therefore reads as empty later, and only a missing reply gives NONE.
xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr), free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The length 1024 counts 32-bit units, so at most 4096 bytes come back and a longer value is cut.
// When the property is absent or has another type, the reply exists but its value is empty;
// callers have to check the length as well as the pointer.
PropertyReply Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    return PropertyReply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr),
                         free);
}

std::vector<xcb_window_t> Windows(xcb_connection_t* c, const char* rootProperty)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    PropertyReply reply = Property(c, screen->root, Atom(c, rootProperty), XCB_ATOM_WINDOW);
    if (!reply) return {};
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    // A window id takes 4 bytes: a 12-byte value gives 3 windows. An absent property has length 0
    // and gives an empty list.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<xcb_window_t>(ids, ids + count);
}

// Prefers the UTF-8 name and falls back to the older WM_NAME. The bytes carry no terminating zero,
// so the string is built from the reported length.
std::string Title(xcb_connection_t* c, xcb_window_t window)
{
    // Both pairs must have the same type for the loop's list to be deduced, hence the casts on the
    // predefined atoms.
    for (const auto& [name, type] : {std::pair{Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING")},
                                     std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
        PropertyReply reply = Property(c, window, name, type);
        if (reply && xcb_get_property_value_length(reply.get()) > 0)
            return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                               static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }
    return {};
}

// xcb_connect returns an object even when it fails, and that object must be disconnected too.
// Callers test xcb_connection_has_error before using it, not for null.
Connection Connect(const std::string& display)
{
    return Connection(xcb_connect(display.c_str(), nullptr), xcb_disconnect);
}

}  // namespace

std::vector<std::string> StackingTitles(const std::string& display)
{
    Connection c = Connect(display);
    if (xcb_connection_has_error(c.get())) return {};
    std::vector<std::string> titles;
    // A managed window without a title still adds an empty string, so the positions match the
    // stacking order.
    for (xcb_window_t w : Windows(c.get(), "_NET_CLIENT_LIST_STACKING")) titles.push_back(Title(c.get(), w));
    return titles;
}

namespace {

// The titled windows at or under `window` that are viewable; a titled
// window ends the walk (its children are its own parts).
void CollectViewable(xcb_connection_t* c, xcb_window_t window, std::vector<std::string>& titles)
{
    std::unique_ptr<xcb_query_tree_reply_t, void (*)(void*)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), free);
    // A window can go away between being listed and being asked about; it then adds nothing and
    // the walk goes on.
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, void (*)(void*)> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr), free);
        // The server reports VIEWABLE only when the window and all its ancestors are mapped, so an
        // unmapped branch can be skipped whole.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        const std::string title = Title(c, children[i]);
        // A window manager usually puts a client inside a frame of its own. With an untitled frame
        // around a client titled "A", the walk passes through the frame and adds "A" once.
        if (!title.empty())
            titles.push_back(title);
        else
            CollectViewable(c, children[i], titles);
    }
}

}  // namespace

std::vector<std::string> ViewableTitles(const std::string& display)
{
    Connection c = Connect(display);
    if (xcb_connection_has_error(c.get())) return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
    std::vector<std::string> titles;
    CollectViewable(c.get(), screen->root, titles);
    return titles;
}

std::string ActiveWindowTitle(const std::string& display)
{
    Connection c = Connect(display);
    if (xcb_connection_has_error(c.get())) return {};
    const std::vector<xcb_window_t> active = Windows(c.get(), "_NET_ACTIVE_WINDOW");
    // No active window can show in two ways: the property is absent or empty, or it holds the id
    // NONE.
    if (active.empty() || active[0] == xcb_window_t(XCB_WINDOW_NONE)) return {};
    return Title(c.get(), active[0]);
}

std::vector<std::uint32_t> WindowPixels(const std::string& display, const std::string& title, int x, int y, int width,
                                        int height)
{
    Connection c = Connect(display);
    if (xcb_connection_has_error(c.get())) return {};
    for (xcb_window_t w : Windows(c.get(), "_NET_CLIENT_LIST_STACKING")) {
        // When several windows share the title, the lowest in the stacking order is used. If its
        // pixels cannot be read, the result is empty; the others are not tried.
        if (Title(c.get(), w) != title) continue;
        // x and y count from the window's own corner. The server refuses a window that is not
        // viewable, which arrives here as a null image.
        std::unique_ptr<xcb_get_image_reply_t, void (*)(void*)> image(
            xcb_get_image_reply(c.get(),
                                xcb_get_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, w, static_cast<int16_t>(x),
                                              static_cast<int16_t>(y), static_cast<uint16_t>(width),
                                              static_cast<uint16_t>(height), ~0u),
                                nullptr),
            free);
        // A 24-bit screen keeps a pixel in 32 bits.
        if (!image || xcb_get_image_data_length(image.get()) != width * height * 4) return {};
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
        std::vector<std::uint32_t> pixels(data, data + width * height);
        // The top byte of a 24-bit pixel has no defined meaning. Clearing it turns 0xFF102030 into
        // 0x102030, so tests can compare plain colours.
        for (auto& p : pixels) p &= 0xFFFFFFu;
        return pixels;
    }
    return {};
}

int WindowProcess(const std::string& display, const std::string& title)
{
    Connection c = Connect(display);
    if (xcb_connection_has_error(c.get())) return -1;
    for (xcb_window_t w : Windows(c.get(), "_NET_CLIENT_LIST_STACKING")) {
        if (Title(c.get(), w) != title) continue;
        PropertyReply reply = Property(c.get(), w, Atom(c.get(), "_NET_WM_PID"), XCB_ATOM_CARDINAL);
        // One CARDINAL is 4 bytes. A client that did not set the property gives length 0, and so
        // -1.
        if (!reply || xcb_get_property_value_length(reply.get()) != 4) return -1;
        return static_cast<int>(*static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())));
    }
    return -1;
}

bool Xdotool(const std::string& display, const std::vector<std::string>& args)
{
    std::vector<std::string> environment;
    // The inherited DISPLAY has to go, since with two entries the child could find the old one
    // first. The comparison includes the equals sign, so other variables that merely begin with
    // DISPLAY are kept.
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0) environment.emplace_back(*entry);
    environment.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    // The pointers lead into the strings of `environment`, so they are taken only after the last
    // push_back; growing the vector later would leave them dangling. The same holds for `words`
    // and `argv` below.
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{"xdotool"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    // A child ended by a signal has no exit status and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quil::test
