// When a channel lock is in force: the time rule of the four lock types.
#pragma once

#include <ctime>

#include "tv/channels/channel_table.h"

inline constexpr unsigned char LOCK_ALWAYS = 1;
inline constexpr unsigned char LOCK_MONTHLY = 2;
inline constexpr unsigned char LOCK_WEEKLY = 3;
inline constexpr unsigned char LOCK_DAILY = 4;

inline constexpr int kMinutesPerDay = 1440;

// True when the lock holds at the local time `now` (only its date, hour and
// minute are used; weekdays count from 1 = Sunday).
bool IsLockInForce(const ChannelLockInfo& lock, const std::tm& now);
