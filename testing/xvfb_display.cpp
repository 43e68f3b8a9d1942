#include "testing/xvfb_display.h"

#include "testing/spawned_report.h"
#include "testing/wait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern char** environ;

namespace quil::test {

namespace {

// Whether a window manager runs on `display`: the EWMH check window it
// names on the root window.
bool ManagerRuns(const std::string& display)
{
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(xcb_connect(display.c_str(), nullptr),
                                                                              xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    static constexpr char kName[] = "_NET_SUPPORTING_WM_CHECK";
    std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> atom(
        xcb_intern_atom_reply(connection.get(), xcb_intern_atom(connection.get(), 1, sizeof kName - 1, kName), nullptr),
        free);
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)> property(
        xcb_get_property_reply(connection.get(),
                               xcb_get_property(connection.get(), 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        free);
    return property && xcb_get_property_value_length(property.get()) == 4;
}

// A display number no server holds: neither its lock file nor its socket
// (the file or the abstract one, which clients try first) exists. A server
// that lost its lock file still answers on its abstract socket, and a
// server of ours numbered like it would never be reached.
std::string FreeDisplayNumber()
{
    std::ifstream table("/proc/net/unix");
    const std::string sockets((std::istreambuf_iterator<char>(table)), std::istreambuf_iterator<char>());
    // Programs starting displays at the same moment each begin at a number
    // of their own, so they do not pick the same free one.
    const int first = static_cast<int>(::getpid() % 800);
    for (int i = 0; i < 800; ++i) {
        const std::string number = std::to_string(100 + (first + i) % 800);
        const std::string socket = "/tmp/.X11-unix/X" + number;
        if (::access(("/tmp/.X" + number + "-lock").c_str(), F_OK) == 0 || ::access(socket.c_str(), F_OK) == 0)
            continue;
        if (sockets.find(socket + "\n") != std::string::npos) continue;
        return number;
    }
    return {};
}

}  // namespace

XvfbDisplay::XvfbDisplay(WindowManager manager)
{
    // The server writes the display number it took once it accepts clients.
    std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    if (const std::string number = FreeDisplayNumber(); !number.empty()) args.insert(args.begin() + 1, ":" + number);
    SpawnedReport server = SpawnAndReadReport(std::move(args), std::chrono::seconds(60));
    m_pid = server.pid;
    if (server.line.empty()) {
        m_error = server.error;
        return;
    }
    m_name = ":" + server.line;
    if (manager == WindowManager::Openbox && !StartWindowManager()) m_name.clear();
}

bool XvfbDisplay::StartWindowManager()
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0) environment.emplace_back(*entry);
    }
    environment.push_back("DISPLAY=" + m_name);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char arg0[] = "openbox";
    char arg1[] = "--sm-disable";
    char* argv[] = {arg0, arg1, nullptr};
    // The manager announces itself on the root window once it manages the
    // screen; windows mapped before that would not be managed. Started
    // while the new server is still busy (its first keymap), openbox now
    // and then gives up at once with status 1: it is started again.
    int spawnError = 0;
    const auto managed = WaitUntil(
        [&] {
            if (m_managerPid > 0 && waitpid(m_managerPid, nullptr, WNOHANG) == m_managerPid) m_managerPid = -1;
            if (m_managerPid <= 0) {
                spawnError = posix_spawnp(&m_managerPid, "openbox", &actions, nullptr, argv, envp.data());
                if (spawnError != 0) {
                    m_managerPid = -1;
                    return true;
                }
            }
            return ManagerRuns(m_name);
        },
        std::chrono::seconds(60), "openbox manages the display");
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0) {
        m_error = std::string("cannot start openbox (tools/install-deps.sh installs it): ") + std::strerror(spawnError);
        return false;
    }
    if (!managed) m_error = managed.message();
    return static_cast<bool>(managed);
}

XvfbDisplay::~XvfbDisplay()
{
    if (m_managerPid > 0) {
        kill(m_managerPid, SIGTERM);
        int status = 0;
        waitpid(m_managerPid, &status, 0);
    }
    EndSpawned(m_pid);
}

}  // namespace quil::test
