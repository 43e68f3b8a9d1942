/*
 * Routes the tick, sleeping and local time through one process-wide clock pointer, where null
 * stands for the built-in system clock. The free functions look the pointer up on each call, so a
 * clock set midway takes effect at the next call. The variant with a file offset shifts local time
 * and inherits the rest, while the fake clock derives its readings from counters guarded by a
 * mutex.
 */
#include "platform/clock.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <chrono>
#include <thread>

namespace quil {
namespace {

class SystemClock : public Clock {
public:
    DWORD TickCount() override
    {
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
        // The cast keeps the low 32 bits, so the tick returns to 0 after 4294967296 ms, about 49.7
        // days. Unsigned subtraction still gives the right interval across one wrap.
        return static_cast<DWORD>(ms.count());
    }
    void SleepMs(DWORD ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    std::tm LocalNow() override
    {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return local;
    }
    int LocalMillisecond() override
    {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
        // Also right for OffsetFileClock, whose shift is whole seconds and leaves the millisecond
        // part alone.
        return static_cast<int>(ms.count() % 1000);
    }
};

SystemClock g_systemClock;
std::atomic<Clock*> g_clock{nullptr};

// The system clock with its local time shifted by what a file says; a file
// missing or unreadable for a moment (the test replacing it) counts as no
// shift rather than a jump to some other day.
class OffsetFileClock : public SystemClock {
public:
    explicit OffsetFileClock(std::string file) : m_file(std::move(file)) {}
    std::tm LocalNow() override
    {
        const std::time_t now = std::time(nullptr) + static_cast<std::time_t>(ReadOffset());
        std::tm local{};
        localtime_r(&now, &local);
        return local;
    }

private:
    long long ReadOffset() const
    {
        std::ifstream in(m_file);
        long long seconds = 0;
        // A failed open and text that is not a number both end here. A file holding -86400 sets
        // local time back 24 hours.
        if (!(in >> seconds)) return 0;
        return seconds;
    }
    const std::string m_file;
};

}  // namespace

Clock& CurrentClock()
{
    // Acquire pairs with the release in SetClock: a thread that sees the new pointer also sees the
    // clock as constructed.
    Clock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : g_systemClock;
}

void SetClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

void UseClockOffsetFromEnvironment()
{
    const char* file = std::getenv("QUIL_CLOCK_OFFSET_FILE");
    if (!file || !*file) return;
    // Lives as long as the program.
    static OffsetFileClock clock{std::string(file)};
    SetClock(&clock);
}

DWORD timeGetTime() { return CurrentClock().TickCount(); }

void Sleep(DWORD ms) { CurrentClock().SleepMs(ms); }

std::tm MakeLocalTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // -1 lets mktime work out daylight saving for that date. mktime also writes the normalised
    // fields back into t: 30 February 2001 becomes 2 March.
    t.tm_isdst = -1;
    std::mktime(&t);
    return t;
}

FakeClock::FakeClock(DWORD startTick) : m_tick(startTick)
{
    std::tm start{};
    start.tm_year = 101;
    start.tm_mon = 0;
    start.tm_mday = 1;
    start.tm_isdst = -1;
    m_localBase = std::mktime(&start);
}

DWORD FakeClock::TickCount()
{
    std::lock_guard lock(m_mutex);
    return m_tick;
}

void FakeClock::SleepMs(DWORD ms)
{
    std::lock_guard lock(m_mutex);
    // Three counters, since each ends differently: the tick wraps, the elapsed time restarts in
    // SetLocalTime, and the slept total keeps growing.
    m_tick += ms;
    m_elapsed += ms;
    m_slept += ms;
}

std::tm FakeClock::LocalNow()
{
    std::lock_guard lock(m_mutex);
    // Whole seconds go here and the rest to LocalMillisecond: 1500 ms elapsed shows one second and
    // 500.
    std::time_t now = m_localBase + static_cast<std::time_t>(m_elapsed / 1000);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

int FakeClock::LocalMillisecond()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_elapsed % 1000);
}

void FakeClock::Advance(DWORD ms)
{
    std::lock_guard lock(m_mutex);
    m_tick += ms;
    m_elapsed += ms;
}

void FakeClock::SetLocalTime(const std::tm& local)
{
    std::tm copy = local;
    copy.tm_isdst = -1;
    std::lock_guard lock(m_mutex);
    m_localBase = std::mktime(&copy);
    // Time already elapsed must not be added to the new base. The tick is left as it is, so
    // intervals being measured are undisturbed.
    m_elapsed = 0;
}

unsigned long long FakeClock::SleptMs()
{
    std::lock_guard lock(m_mutex);
    return m_slept;
}

}  // namespace quil
