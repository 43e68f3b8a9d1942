// Moves the wall clock of a running program that reads its offset from the
// file QUIL_CLOCK_OFFSET_FILE names (platform/clock.h), so that a scheduled
// minute comes within seconds.
#pragma once

#include <ctime>
#include <filesystem>
#include <fstream>

namespace quil::test {

// The program's clock reads hh:mm:ss of today from now on. The file is
// replaced whole, so the program never reads half a number.
inline void SetClockOffsetToTimeOfDay(const std::filesystem::path& file, int hour, int minute, int second)
{
    const std::time_t now = std::time(nullptr);
    std::tm target{};
    localtime_r(&now, &target);
    target.tm_hour = hour;
    target.tm_min = minute;
    target.tm_sec = second;
    const long long offset = static_cast<long long>(std::mktime(&target) - now);
    const std::filesystem::path part = file.string() + ".part";
    std::ofstream(part) << offset << '\n';
    std::filesystem::rename(part, file);
}

}  // namespace quil::test
