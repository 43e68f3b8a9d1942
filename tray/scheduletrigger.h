// Starting and stopping the scheduled jobs: once per new minute the trigger
// looks for jobs due now, makes sure the TV viewer runs and is ready, starts
// them and later stops the newest of them at its end.
#pragma once

#include "common/schedule_entry.h"
#include "platform/types.h"

#include <ctime>
#include <deque>
#include <filesystem>

namespace quil::tray {

// Pending stop times, oldest first.
class StopTimeQueue {
public:
    struct StopTime {
        int minute;
        int hour;
    };

    // Returns the new count.
    int Push(int minute, int hour);
    // False (outputs untouched) when empty.
    bool Peek(int& minute, int& hour) const;
    // Returns the remaining count; an empty queue stays empty.
    int Pop();
    int GetCount() const { return static_cast<int>(m_times.size()); }
    void Clear() { m_times.clear(); }

private:
    std::deque<StopTime> m_times;
};

// What the trigger does to the world.
class ScheduleHost {
public:
    virtual ~ScheduleHost() = default;
    // A window with the viewer's fixed title "MORVIX VIEW 2K".
    virtual bool ViewerWindowExists() = 0;
    // Starts the viewer program and writes SCHEDULE_INIT = "1".
    virtual void StartViewer() = 0;
    // ENABLE of APPLICATION_INFO: 1 once the viewer is ready.
    virtual int ReadViewerReady() = 0;
    // The Capture keys before a recording starts.
    virtual void WriteRecordFileName(bool nameByTime, std::string_view fileName) = 0;
    // After the job's stop: the person's own file name and naming rule, as
    // they were before the first job wrote its own (a key the person changed
    // meanwhile keeps the change).
    virtual void RestoreRecordFileName() = 0;
    // WM_SCHEDULE_START / WM_SCHEDULE_STOP, sent to the window WINDOW_NAME
    // names when it exists.
    virtual void SendScheduleStart(WPARAM wParam, LPARAM lParam) = 0;
    virtual void SendScheduleStop() = 0;
    // "Can't Create MORVIX Application".
    virtual void ReportViewerNotReady() = 0;
    // The schedule file is there but could not be read; its full path.
    virtual void ReportScheduleFileMissing(const std::filesystem::path& path) = 0;
};

struct StopTimeOfDay {
    int hour;
    int minute;
    friend bool operator==(const StopTimeOfDay&, const StopTimeOfDay&) = default;
};

// Start plus length, wrapped to the day.
StopTimeOfDay ComputeStopTime(int hour, int minute, int lengthMinutes);

// Whether an entry in use runs in the minute `now`.
bool IsScheduleEntryDue(const ScheduleEntry& entry, const std::tm& now);

class ScheduleTrigger {
public:
    static constexpr int kReadyWaits = 100;
    static constexpr DWORD kReadyWaitMs = 1000;

    explicit ScheduleTrigger(ScheduleHost& host) : m_host(host) {}

    // Replaces the table from the file; a file not there yet is an empty
    // schedule, one that cannot be read keeps the old table.
    bool LoadSchedule(const std::filesystem::path& path);
    void SetTable(const ScheduleTable& table) { m_table = table; }
    const ScheduleTable& Table() const { return m_table; }

    // One timer tick; `frameReady` is false while the device watch works.
    void Tick(bool frameReady);

    void CheckScheduleStart(const std::tm& now);
    void StartScheduledItem(const ScheduleEntry& entry);
    void CheckScheduleStop(const std::tm& now);

    const StopTimeQueue& StopTimes() const { return m_stopTimes; }

private:
    ScheduleHost& m_host;
    ScheduleTable m_table{};
    StopTimeQueue m_stopTimes;
    int m_lastHour = 0;
    int m_lastMinute = 0;
    bool m_busy = false;
};

}  // namespace quil::tray
