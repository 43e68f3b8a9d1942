/*
 * Decides from a lock record and a local time whether the lock holds. The window is worked out in
 * minutes of the day and split into a part before midnight and a tail after it. Daily locks accept
 * either part, while monthly and weekly ones also compare the day.
 */
#include "tv/channels/channel_lock_rule.h"

#include <chrono>

namespace {

struct CalendarDay {
    unsigned dayOfMonth;
    unsigned weekday;  // 1 = Sunday .. 7 = Saturday
};

CalendarDay DayOf(std::chrono::sys_days day)
{
    const std::chrono::year_month_day ymd(day);
    // c_encoding counts from 0 = Sunday, hence the added 1.
    return {static_cast<unsigned>(ymd.day()), std::chrono::weekday(day).c_encoding() + 1};
}

}  // namespace

bool IsLockInForce(const ChannelLockInfo& lock, const std::tm& now)
{
    if (!lock.locked) return false;
    if (lock.type == LOCK_ALWAYS) return true;

    const int nowMinutes = now.tm_hour * 60 + now.tm_min;
    const int start = lock.hour * 60 + lock.minute;
    const int total = start + lock.length;
    // A start of 23:00 with 120 minutes gives 1380 + 120 = 1500, so it wraps and ends at minute
    // 60, 01:00.
    const bool wraps = total >= kMinutesPerDay;
    const int end = total % kMinutesPerDay;

    const bool inSameDayWindow = !wraps && start <= nowMinutes && nowMinutes < end;
    const bool inEveningPart = wraps && nowMinutes >= start;
    const bool inMorningTail = wraps && nowMinutes < end;

    if (lock.type == LOCK_DAILY) return inSameDayWindow || inEveningPart || inMorningTail;
    if (lock.type != LOCK_MONTHLY && lock.type != LOCK_WEEKLY) return false;

    using namespace std::chrono;
    const sys_days todayDate = year(now.tm_year + 1900) / month(static_cast<unsigned>(now.tm_mon + 1)) /
                               day(static_cast<unsigned>(now.tm_mday));
    const CalendarDay today = DayOf(todayDate);
    // Subtracting on sys_days crosses month ends correctly: the day before 1 March is the last of
    // February.
    const CalendarDay yesterday = DayOf(todayDate - days(1));
    const unsigned todayKey = lock.type == LOCK_MONTHLY ? today.dayOfMonth : today.weekday;
    const unsigned yesterdayKey = lock.type == LOCK_MONTHLY ? yesterday.dayOfMonth : yesterday.weekday;

    // The morning tail belongs to the day the lock began, so it is matched against yesterday.
    return (todayKey == lock.day && (inSameDayWindow || inEveningPart)) || (yesterdayKey == lock.day && inMorningTail);
}
