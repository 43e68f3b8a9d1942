/*
 * Turns Windows-style pointer calls into X server requests. mouse_event, GetCursorPos and
 * SetCursorPos each fetch the current MouseInput, either the one given to SetMouse or a system
 * mouse opened on first use, and work through its virtual methods. The X implementation holds one
 * mutex around its use of the display connection, so threads can share it. When no usable display
 * is found, a do-nothing object stands in, so callers have no null case to handle.
 */
#include "platform/mouse.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace quil {
namespace {

class NoMouse : public MouseInput {
public:
    void MoveBy(int, int) override {}
    void MoveTo(int, int) override {}
    void Press(MouseButton) override {}
    void Release(MouseButton) override {}
    std::optional<POINT> CursorPosition() override { return std::nullopt; }
};

// X numbers the buttons left 1, middle 2, right 3, while MouseButton runs Left, Right, Middle. A
// cast plus one would turn Right into 2, the middle button.
unsigned XButton(MouseButton b)
{
    switch (b) {
    case MouseButton::Left: return 1;
    case MouseButton::Middle: return 2;
    case MouseButton::Right: return 3;
    }
    return 1;
}

class XTestMouse : public MouseInput {
public:
    explicit XTestMouse(Display* display) : m_display(display) {}
    // The object owns the connection from construction on, so nobody else may close it.
    ~XTestMouse() override { XCloseDisplay(m_display); }

    void MoveBy(int dx, int dy) override
    {
        std::lock_guard lock(m_mutex);
        XTestFakeRelativeMotionEvent(m_display, dx, dy, CurrentTime);
        // Xlib queues requests on the client side; without the flush the motion could sit there
        // until some later call.
        XFlush(m_display);
    }
    void MoveTo(int x, int y) override
    {
        std::lock_guard lock(m_mutex);
        // Screen -1 means the screen the pointer is on now.
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XFlush(m_display);
    }
    void Press(MouseButton b) override { Button(b, True); }
    void Release(MouseButton b) override { Button(b, False); }
    std::optional<POINT> CursorPosition() override
    {
        std::lock_guard lock(m_mutex);
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned mask = 0;
        // False means the pointer is on another screen than this root window. The query waits for
        // the server's reply, so it needs no flush.
        if (!XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
            return std::nullopt;
        return POINT{rootX, rootY};
    }

private:
    void Button(MouseButton b, Bool down)
    {
        std::lock_guard lock(m_mutex);
        XTestFakeButtonEvent(m_display, XButton(b), down, CurrentTime);
        XFlush(m_display);
    }

    // Not recursive: Button takes it itself, so Press and Release must call it unlocked.
    std::mutex m_mutex;
    Display* m_display;
};

// Not owned; whoever sets a mouse keeps it alive while calls may still use it. Null selects the
// system mouse.
std::atomic<MouseInput*> g_mouse{nullptr};

MouseInput& SystemMouse()
{
    // Opened once, on first use, and kept for the program's life.
    static std::unique_ptr<MouseInput> mouse = CreateSystemMouse();
    return *mouse;
}

}  // namespace

std::unique_ptr<MouseInput> CreateSystemMouse()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return std::make_unique<NoMouse>();
    Display* d = XOpenDisplay(display);
    if (!d) return std::make_unique<NoMouse>();
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
        // No XTestMouse has taken the connection yet, so it must be closed here.
        XCloseDisplay(d);
        return std::make_unique<NoMouse>();
    }
    return std::make_unique<XTestMouse>(d);
}

MouseInput& CurrentMouse()
{
    // Loaded once, so the null test and the dereference see the same pointer even if SetMouse runs
    // in between.
    MouseInput* m = g_mouse.load(std::memory_order_acquire);
    return m ? *m : SystemMouse();
}

void SetMouse(MouseInput* mouse) { g_mouse.store(mouse, std::memory_order_release); }

void ApplyMouseEvent(MouseInput& mouse, DWORD flags, LONG dx, LONG dy)
{
    if (flags & MOUSEEVENTF_MOVE) {
        if (flags & MOUSEEVENTF_ABSOLUTE)
            mouse.MoveTo(dx, dy);
        else
            mouse.MoveBy(dx, dy);
    }
    struct Pair {
        DWORD down, up;
        MouseButton button;
    };
    // Each flag is tested by itself, with press before release, so one call can click: 0x0006
    // gives Press(Left), then Release(Left).
    for (Pair p : {Pair{MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MouseButton::Left},
                   Pair{MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, MouseButton::Right},
                   Pair{MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, MouseButton::Middle}}) {
        if (flags & p.down) mouse.Press(p.button);
        if (flags & p.up) mouse.Release(p.button);
    }
}

}  // namespace quil

void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD, std::uintptr_t)
{
    quil::ApplyMouseEvent(quil::CurrentMouse(), flags, static_cast<LONG>(dx), static_cast<LONG>(dy));
}

BOOL GetCursorPos(POINT* point)
{
    if (!point) return FALSE;
    auto pos = quil::CurrentMouse().CursorPosition();
    if (!pos) return FALSE;
    *point = *pos;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    quil::CurrentMouse().MoveTo(x, y);
    return TRUE;
}
