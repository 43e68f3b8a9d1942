// Synthetic mouse input (the tray companion moves the pointer from the
// remote control when the viewer is closed). The X server is driven through
// XTest; without an X display every call does nothing.
#pragma once

#include "platform/types.h"

#include <memory>
#include <optional>

inline constexpr DWORD MOUSEEVENTF_MOVE = 0x0001;
inline constexpr DWORD MOUSEEVENTF_LEFTDOWN = 0x0002;
inline constexpr DWORD MOUSEEVENTF_LEFTUP = 0x0004;
inline constexpr DWORD MOUSEEVENTF_RIGHTDOWN = 0x0008;
inline constexpr DWORD MOUSEEVENTF_RIGHTUP = 0x0010;
inline constexpr DWORD MOUSEEVENTF_MIDDLEDOWN = 0x0020;
inline constexpr DWORD MOUSEEVENTF_MIDDLEUP = 0x0040;
inline constexpr DWORD MOUSEEVENTF_ABSOLUTE = 0x8000;

namespace quil {

enum class MouseButton { Left, Right, Middle };

class MouseInput {
public:
    virtual ~MouseInput() = default;
    virtual void MoveBy(int dx, int dy) = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void Press(MouseButton button) = 0;
    virtual void Release(MouseButton button) = 0;
    // Empty where the pointer's position is unknown (no display).
    virtual std::optional<POINT> CursorPosition() = 0;
};

// XTest on $DISPLAY, or an input that does nothing when no display opens.
std::unique_ptr<MouseInput> CreateSystemMouse();

// The input mouse_event and the cursor calls use: the system mouse unless
// a test set another. nullptr restores the system mouse.
MouseInput& CurrentMouse();
void SetMouse(MouseInput* mouse);

// Turns mouse_event's flags into calls on `mouse`: the move first, then
// presses and releases in the order left, right, middle.
void ApplyMouseEvent(MouseInput& mouse, DWORD flags, LONG dx, LONG dy);

}  // namespace quil

// dx and dy are relative (signed, as a LONG carried in a DWORD) unless
// MOUSEEVENTF_ABSOLUTE is set, when they are screen pixels here.
void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, std::uintptr_t extraInfo);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
