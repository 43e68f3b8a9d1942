/*
 * Checks how Win32 mouse calls turn into calls on a mouse object. A recording mouse writes each
 * movement and button call into one list of strings, so a comparison covers the calls, their
 * arguments and their order. The Win32 functions reach it through a global current mouse, which
 * the test sets and must clear again.
 */
#include "platform/mouse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingMouse : public quil::MouseInput {
public:
    void MoveBy(int dx, int dy) override { log.push_back("by " + std::to_string(dx) + "," + std::to_string(dy)); }
    void MoveTo(int x, int y) override { log.push_back("to " + std::to_string(x) + "," + std::to_string(y)); }
    void Press(quil::MouseButton b) override { log.push_back("down " + Name(b)); }
    void Release(quil::MouseButton b) override { log.push_back("up " + Name(b)); }
    // A fixed position, so the test can tell that GetCursorPos got its answer from here.
    std::optional<POINT> CursorPosition() override { return POINT{12, 34}; }

    static std::string Name(quil::MouseButton b)
    {
        return b == quil::MouseButton::Left ? "L" : b == quil::MouseButton::Right ? "R" : "M";
    }
    std::vector<std::string> log;
};

TEST(Mouse, EventFlagsBecomeCalls)
{
    using V = std::vector<std::string>;
    struct Case {
        DWORD flags;
        LONG dx, dy;
        V expected;
    };
    // Movement comes first, then left, right and middle, with down before up. The offsets count
    // only with the move flag: LEFTDOWN with 1,1 gives just "down L", and flags of 0 give nothing.
    const Case cases[] = {
        {MOUSEEVENTF_MOVE, -5, 7, V{"by -5,7"}},
        {MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, 100, 200, V{"to 100,200"}},
        {MOUSEEVENTF_LEFTDOWN, 1, 1, V{"down L"}},
        {MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP, 0, 0, V{"down L", "up L"}},
        {MOUSEEVENTF_RIGHTDOWN | MOUSEEVENTF_RIGHTUP | MOUSEEVENTF_MIDDLEUP, 0, 0, V{"down R", "up R", "up M"}},
        {MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP, 3, 0, V{"by 3,0", "up L"}},
        {0, 9, 9, V{}},
    };
    for (const Case& c : cases) {
        RecordingMouse mouse;
        quil::ApplyMouseEvent(mouse, c.flags, c.dx, c.dy);
        EXPECT_EQ(mouse.log, c.expected) << c.flags;
    }
}

TEST(Mouse, Win32CallsGoThroughTheCurrentMouse)
{
    RecordingMouse mouse;
    quil::SetMouse(&mouse);
    // The offset travels as an unsigned DWORD: -10 is passed as 4294967286 and has to arrive as
    // -10 again.
    mouse_event(MOUSEEVENTF_MOVE, static_cast<DWORD>(-10), 4, 0, 0);
    EXPECT_TRUE(SetCursorPos(1, 2));
    POINT p;
    EXPECT_TRUE(GetCursorPos(&p));
    // The global must not keep pointing at a local object once the test returns.
    quil::SetMouse(nullptr);
    EXPECT_EQ(mouse.log, (std::vector<std::string>{"by -10,4", "to 1,2"}));
    EXPECT_EQ(p, (POINT{12, 34}));
    EXPECT_FALSE(GetCursorPos(nullptr));
}

TEST(Mouse, WithoutDisplayNothingHappens)
{
    for (const char* display : {"", ":4711"}) {
        ::setenv("DISPLAY", display, 1);
        auto mouse = quil::CreateSystemMouse();
        mouse->MoveBy(5, 5);
        mouse->Press(quil::MouseButton::Left);
        mouse->Release(quil::MouseButton::Left);
        EXPECT_FALSE(mouse->CursorPosition()) << display;
    }
    ::unsetenv("DISPLAY");
    // The preset 7,7 shows that a failed call leaves the caller's point alone.
    POINT p{7, 7};
    EXPECT_FALSE(GetCursorPos(&p));
    EXPECT_EQ(p, (POINT{7, 7}));
}

}  // namespace
