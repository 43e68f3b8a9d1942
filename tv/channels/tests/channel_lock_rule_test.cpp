/*
 * Checks IsLockInForce, which decides from a lock record and a local time alone whether a channel
 * is locked. Each case pairs a record built by Lock with a moment built by At, and one
 * parameterized test compares the answer. The cases cluster around the edges of the time window:
 * its first minute, its open end, and windows that run into the next day, week, month or year.
 */
#include "platform/clock.h"
#include "tv/channels/channel_lock_rule.h"

#include <gtest/gtest.h>

namespace {

std::tm At(int year, int month, int day, int hour, int minute)
{
    return quil::MakeLocalTime(year, month, day, hour, minute);
}

// The window starts at hour:minute and lasts length minutes. The meaning of day depends on the
// type: 1 (Sunday) to 7 (Saturday) for weekly, the day of the month for monthly, and no effect for
// daily. With locked at 0 even LOCK_ALWAYS does not lock.
ChannelLockInfo Lock(unsigned char type, unsigned char day, unsigned char hour, unsigned char minute,
                     unsigned short length, unsigned char locked = 1)
{
    return ChannelLockInfo{type, day, hour, minute, length, {'c', 'o', 'd', 'e'}, locked};
}

struct LockCase {
    const char* what;
    ChannelLockInfo lock;
    std::tm now;
    bool locked;
};

class LockRule : public ::testing::TestWithParam<LockCase> {};

// The end is exclusive: 23:30 plus 60 minutes still locks at 00:15 but no longer at 00:30. After
// midnight the day before has to match. A monthly lock on the 31st at 23:00 for 120 minutes
// therefore locks on 1 August at 00:30, after 31 July, but not on 1 July, which follows 30 June.
// An unknown type does not lock.
TEST_P(LockRule, Evaluates)
{
    const LockCase& c = GetParam();
    EXPECT_EQ(IsLockInForce(c.lock, c.now), c.locked) << c.what;
}

// 2026-07-03 is a Friday; 2026-03-01 a Sunday.
INSTANTIATE_TEST_SUITE_P(
    Cases, LockRule,
    ::testing::Values(
        LockCase{"never locked whatever the rule", Lock(LOCK_ALWAYS, 0, 0, 0, 0, 0), At(2026, 7, 3, 12, 0), false},
        LockCase{"always", Lock(LOCK_ALWAYS, 0, 0, 0, 0), At(2026, 7, 3, 12, 0), true},
        LockCase{"daily before start", Lock(LOCK_DAILY, 0, 20, 0, 60), At(2026, 7, 3, 19, 59), false},
        LockCase{"daily at start", Lock(LOCK_DAILY, 0, 20, 0, 60), At(2026, 7, 3, 20, 0), true},
        LockCase{"daily end is open", Lock(LOCK_DAILY, 0, 20, 0, 60), At(2026, 7, 3, 21, 0), false},
        LockCase{"daily over midnight, evening", Lock(LOCK_DAILY, 0, 23, 30, 60), At(2026, 7, 3, 23, 45), true},
        LockCase{"daily over midnight, morning", Lock(LOCK_DAILY, 0, 23, 30, 60), At(2026, 7, 4, 0, 15), true},
        LockCase{"daily over midnight, after", Lock(LOCK_DAILY, 0, 23, 30, 60), At(2026, 7, 4, 0, 30), false},
        LockCase{"daily ending exactly at midnight", Lock(LOCK_DAILY, 0, 23, 0, 60), At(2026, 7, 4, 0, 0), false},
        LockCase{"weekly Friday evening", Lock(LOCK_WEEKLY, 6, 22, 0, 180), At(2026, 7, 3, 22, 10), true},
        LockCase{"weekly Friday tail on Saturday", Lock(LOCK_WEEKLY, 6, 22, 0, 180), At(2026, 7, 4, 0, 59), true},
        LockCase{"weekly tail ends", Lock(LOCK_WEEKLY, 6, 22, 0, 180), At(2026, 7, 4, 1, 0), false},
        LockCase{"weekly tail only after the day", Lock(LOCK_WEEKLY, 6, 22, 0, 180), At(2026, 7, 3, 0, 30), false},
        LockCase{"weekly Sunday not Monday", Lock(LOCK_WEEKLY, 1, 10, 0, 30), At(2026, 3, 2, 10, 10), false},
        LockCase{"weekly Sunday", Lock(LOCK_WEEKLY, 1, 10, 0, 30), At(2026, 3, 1, 10, 10), true},
        LockCase{"weekly Saturday to Sunday wraps the week", Lock(LOCK_WEEKLY, 7, 23, 0, 120), At(2026, 7, 5, 0, 30),
                 true},
        LockCase{"monthly 31st tail on the 1st after a long month", Lock(LOCK_MONTHLY, 31, 23, 0, 120),
                 At(2026, 8, 1, 0, 30), true},
        LockCase{"monthly 31st tail not after a short month", Lock(LOCK_MONTHLY, 31, 23, 0, 120), At(2026, 7, 1, 0, 30),
                 false},
        LockCase{"monthly over the year end", Lock(LOCK_MONTHLY, 31, 23, 0, 120), At(2027, 1, 1, 0, 59), true},
        LockCase{"monthly leap day tail", Lock(LOCK_MONTHLY, 29, 22, 0, 180), At(2028, 3, 1, 0, 30), true},
        LockCase{"monthly same day window", Lock(LOCK_MONTHLY, 15, 8, 0, 30), At(2026, 7, 15, 8, 29), true},
        LockCase{"monthly other day", Lock(LOCK_MONTHLY, 15, 8, 0, 30), At(2026, 7, 16, 8, 10), false},
        LockCase{"unknown type", Lock(9, 1, 0, 0, 1439), At(2026, 7, 3, 12, 0), false}));

}  // namespace
