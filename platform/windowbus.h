// Windows found by title and messages between them, within a program and
// between programs. A titled window owns the session-bus name
// org.quiltv.Window.W_<TITLE> and answers Post and Send on object /window,
// so any program of the session can reach it. Only integers cross.
//
// Register windows and send from the program's UI thread (a QCoreApplication
// must exist): handlers run on the thread that registered the window.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QObject;

namespace quil {

using WindowHandler = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

// Names a window found by FindWindow: one of this program or one on the bus.
// Empty (false) when nothing was found. A handle may outlive its window;
// messages to it then fail.
struct WindowHandle {
    std::uint64_t localId = 0;  // a window of this program
    std::string busName;        // another program's window

    explicit operator bool() const { return localId != 0 || !busName.empty(); }
    bool IsLocal() const { return localId != 0; }
    friend bool operator==(const WindowHandle&, const WindowHandle&) = default;
};

enum class BusNameState {
    Owned,         // this window answers on the bus
    TakenByOther,  // another program already has a window with this title
    NoBus,         // no session bus: the window is reachable in this program only
};

// A window's presence on the bus, for as long as the object lives.
class RegisteredWindow {
public:
    virtual ~RegisteredWindow() = default;
    virtual const std::string& Title() const = 0;
    virtual WindowHandle Handle() const = 0;
    virtual BusNameState BusState() const = 0;
    bool OwnsBusName() const { return BusState() == BusNameState::Owned; }
};

// Makes `title` findable and routes messages to `handler`. When another
// program already owns the title, the window is still registered in this
// program and BusState() says TakenByOther (a single-instance check).
std::unique_ptr<RegisteredWindow> RegisterWindow(std::string_view title, WindowHandler handler);

// Case-insensitive; windows of this program first, then other programs'.
// Hidden windows are found like shown ones.
WindowHandle FindWindow(std::string_view title);
// The Windows form: the class name is not used here.
WindowHandle FindWindow(const char* className, const char* windowName);

bool IsWindow(const WindowHandle& window);

// Queues the message for the window's UI thread and returns at once. FALSE
// when the window is gone.
BOOL PostMessage(const WindowHandle& window, UINT msg, WPARAM wParam, LPARAM lParam);

// Runs the window's handler and returns its result; empty when the window
// is gone (or does not answer within kSendTimeoutMs). While waiting for
// another program the caller keeps answering messages sent to its own
// windows, so a receiver may send back to it meanwhile.
std::optional<LRESULT> SendMessage(const WindowHandle& window, UINT msg, WPARAM wParam, LPARAM lParam);

inline constexpr int kSendTimeoutMs = 120000;

// "MORVIX View 2K" -> "org.quiltv.Window.W_MORVIX_VIEW_2K".
std::string WindowBusName(std::string_view title);

}  // namespace quil
