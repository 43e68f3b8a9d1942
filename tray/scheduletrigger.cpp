#include "tray/scheduletrigger.h"

#include "common/messages.h"
#include "platform/clock.h"

#include <array>
#include <cstdint>
#include <fstream>

namespace quil::tray {

int StopTimeQueue::Push(int minute, int hour)
{
    m_times.push_back({minute, hour});
    return GetCount();
}

bool StopTimeQueue::Peek(int& minute, int& hour) const
{
    if (m_times.empty()) return false;
    minute = m_times.front().minute;
    hour = m_times.front().hour;
    return true;
}

int StopTimeQueue::Pop()
{
    if (!m_times.empty()) m_times.pop_front();
    return GetCount();
}

StopTimeOfDay ComputeStopTime(int hour, int minute, int lengthMinutes)
{
    constexpr long long kDay = 24 * 60;
    const long long total = static_cast<long long>(hour) * 60 + minute + lengthMinutes;
    // A damaged file may hold a negative length; keep the result a time of day.
    const long long inDay = ((total % kDay) + kDay) % kDay;
    return {static_cast<int>(inDay / 60), static_cast<int>(inDay % 60)};
}

bool IsScheduleEntryDue(const ScheduleEntry& entry, const std::tm& now)
{
    if (entry.hour != now.tm_hour || entry.minute != now.tm_min) return false;
    switch (entry.repeat) {
    case kScheduleMonthly: return entry.day == now.tm_mday;
    case kScheduleWeekly: {
        // The file counts 1 = Monday ... 7 = Sunday.
        const int weekday = now.tm_wday == 0 ? 7 : now.tm_wday;
        return entry.day == weekday;
    }
    case kScheduleDaily: return true;
    default: return false;
    }
}

bool ScheduleTrigger::LoadSchedule(const std::filesystem::path& path)
{
    switch (ReadScheduleTableFile(path, m_table)) {
    case FileRead::Ok: return true;
    // No file yet (the editor writes it at its first save): no jobs.
    case FileRead::Missing: m_table = ScheduleTable{}; return true;
    // Unreadable or too large to be a schedule: the table stays as it was.
    case FileRead::Damaged: break;
    }
    m_host.ReportScheduleFileMissing(path);
    return false;
}

void ScheduleTrigger::Tick(bool frameReady)
{
    if (!frameReady || m_busy) return;
    m_busy = true;
    const std::tm now = CurrentClock().LocalNow();
    if (now.tm_hour != m_lastHour || now.tm_min != m_lastMinute) {
        m_lastHour = now.tm_hour;
        m_lastMinute = now.tm_min;
        CheckScheduleStart(now);
        CheckScheduleStop(now);
    }
    m_busy = false;
}

void ScheduleTrigger::CheckScheduleStart(const std::tm& now)
{
    const std::size_t used = CountEntriesForRunning(m_table);
    for (std::size_t i = 0; i < used; ++i) {
        const ScheduleEntry entry = m_table[i];
        if (entry.state == kScheduleOff || !IsScheduleEntryDue(entry, now)) continue;
        if (!m_host.ViewerWindowExists()) m_host.StartViewer();
        StartScheduledItem(entry);
    }
}

void ScheduleTrigger::StartScheduledItem(const ScheduleEntry& entry)
{
    int ready = m_host.ReadViewerReady();
    for (int wait = 0; ready == 0 && wait < kReadyWaits; ++wait) {
        Sleep(kReadyWaitMs);
        ready = m_host.ReadViewerReady();
    }
    if (ready == 0) {
        m_host.ReportViewerNotReady();
        return;
    }

    WPARAM wParam = kScheduleWatchWParam;
    if (entry.action == kScheduleRecord) {
        m_host.WriteRecordFileName(entry.IsNameByTime(), entry.Text());
        wParam = EncodeScheduleRecordWParam(static_cast<std::uint32_t>(entry.length),
                                            ScheduleQualityFromStored(entry.quality));
    }
    if (const auto lParam = EncodeScheduleStartLParam(entry.source, entry.channel))
        m_host.SendScheduleStart(wParam, *lParam);

    const StopTimeOfDay stop = ComputeStopTime(entry.hour, entry.minute, entry.length);
    m_stopTimes.Push(stop.minute, stop.hour);
}

void ScheduleTrigger::CheckScheduleStop(const std::tm& now)
{
    // Only the newest job's end counts: an earlier job still running is
    // ended together with it.
    while (m_stopTimes.GetCount() > 1) m_stopTimes.Pop();
    int minute = 0;
    int hour = 0;
    if (!m_stopTimes.Peek(minute, hour)) return;
    if (hour != now.tm_hour || minute != now.tm_min) return;
    m_stopTimes.Pop();
    m_host.SendScheduleStop();
    // The job's file name was for the job: the person's own recordings go
    // where the person set them to.
    m_host.RestoreRecordFileName();
}

}  // namespace quil::tray
