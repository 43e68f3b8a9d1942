// Scheduled jobs as a test gives them to the tray companion: daily TV jobs
// of one minute in the schedule file of the programs' data folder.
#pragma once

#include "common/schedule_entry.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace quil::test {

// Makes `job` a daily TV job of one minute doing `action` on `channel` at
// hour:minute, recorded compressed into a file named by its time; false
// when the name cannot be set.
inline bool SetDailyTvJob(ScheduleEntry& job, std::int32_t action, int channel, int hour, int minute)
{
    job.action = action;
    job.channel = channel;
    job.day = 1;
    job.hour = hour;
    job.minute = minute;
    job.length = 1;
    job.quality = kScheduleCompressed;
    job.source = kScheduleSourceTv;
    job.repeat = kScheduleDaily;
    job.state = kScheduleOn;
    return job.SetText(kScheduleFileNameByTime);
}

// Writes `table` as the schedule file in the data folder `folder`.
inline void WriteScheduleTable(const std::filesystem::path& folder, const ScheduleTable& table)
{
    const auto bytes = StoreScheduleTable(table);
    std::ofstream(folder / kScheduleFileName, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace quil::test
