// What the window-bus test and its peer program say to each other.
#pragma once

#include "platform/winmsg.h"

namespace quil::test {
inline constexpr UINT kPeerAdd = WM_USER + 1;        // answers wParam + lParam
inline constexpr UINT kPeerRecord = WM_USER + 2;     // posted: remembers lParam
inline constexpr UINT kPeerPostedSum = WM_USER + 3;  // the remembered values, in order, as digits
inline constexpr UINT kPeerPostedCount = WM_USER + 4;
inline constexpr UINT kPeerSendBack = WM_USER + 5;  // sends kCallerEcho to the caller, answers its result + 1000
inline constexpr UINT kPeerPump = WM_USER + 6;      // runs its own event loop a moment, answers 77
inline constexpr UINT kCallerEcho = WM_USER + 7;    // the caller answers wParam * 2
}  // namespace quil::test
