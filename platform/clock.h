// Time as the programs see it: a millisecond tick, local wall-clock time and
// sleeping, all through one replaceable clock so tests control time.
#pragma once

#include "platform/types.h"

#include <ctime>
#include <mutex>

namespace quil {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps like a 32-bit counter.
    virtual DWORD TickCount() = 0;
    virtual void SleepMs(DWORD ms) = 0;
    virtual std::tm LocalNow() = 0;
    // Milliseconds into the local second LocalNow() shows (0-999): a text
    // that shows the time is redrawn when the second changes.
    virtual int LocalMillisecond() = 0;
};

// A local date and time (month and day counted from 1), normalised like
// mktime does, with the weekday and day of the year filled in.
std::tm MakeLocalTime(int year, int month, int day, int hour, int minute, int second = 0);

// The clock in use: the system clock unless a test set another.
Clock& CurrentClock();
// nullptr restores the system clock. The caller keeps `clock` alive while set.
void SetClock(Clock* clock);

// Whole-program tests move a running program's wall clock: when the
// environment names QUIL_CLOCK_OFFSET_FILE, local time is the system's
// plus the signed whole seconds that file holds, read afresh on each look so
// the test can move the day on while the program runs. Ticks and sleeps stay
// real. Without the variable nothing changes.
void UseClockOffsetFromEnvironment();

DWORD timeGetTime();
// The same tick; programs use both names.
inline DWORD GetTickCount() { return timeGetTime(); }
void Sleep(DWORD ms);

// A clock that moves only when told: Advance() or a SleepMs() call, which
// returns at once after moving time forward.
class FakeClock : public Clock {
public:
    // Starts at tick `startTick` and local time 2001-01-01 00:00:00.
    explicit FakeClock(DWORD startTick = 0);

    DWORD TickCount() override;
    void SleepMs(DWORD ms) override;
    std::tm LocalNow() override;
    int LocalMillisecond() override;

    void Advance(DWORD ms);
    // Local time now; later calls to LocalNow move on with Advance().
    void SetLocalTime(const std::tm& local);
    // Total milliseconds slept through SleepMs.
    unsigned long long SleptMs();

private:
    std::mutex m_mutex;
    DWORD m_tick;
    std::time_t m_localBase;           // local time when m_elapsed was 0
    unsigned long long m_elapsed = 0;  // ms since m_localBase
    unsigned long long m_slept = 0;
};

// Sets a FakeClock for a scope and restores the system clock after.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) { SetClock(&clock); }
    ~ScopedClock() { SetClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace quil

using quil::GetTickCount;
using quil::Sleep;
using quil::timeGetTime;
