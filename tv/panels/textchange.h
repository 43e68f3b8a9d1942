// When a panel text that shows time changes next. The clock changes with
// the second, the recording status with the tenth of a second it shows (its
// frame count then moves in steps of about three frames, as fast as anyone
// reads a counter); their timers are set for that change, so nothing wakes
// the user-interface thread between changes.
#pragma once

#include "platform/types.h"

inline constexpr UINT kStatusStepMs = 100;
inline constexpr UINT kClockStepMs = 1000;

// Milliseconds from `elapsedMs` to the next whole `stepMs`, plus one: a
// timer may fire within the millisecond it was set for, and firing before
// the change would only wake the thread twice.
constexpr UINT MsToNextChange(DWORD elapsedMs, UINT stepMs)
{
    return stepMs - static_cast<UINT>(elapsedMs % stepMs) + 1;
}
