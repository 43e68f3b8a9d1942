// Any bytes as schdata.dat, read as the tray companion's trigger reads it:
// loading keeps or replaces the table whole, and running a day of ticks over
// whatever it holds starts and stops jobs without leaving the table.
#include "platform/clock.h"
#include "tray/scheduletrigger.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class Host : public quil::tray::ScheduleHost {
public:
    bool ViewerWindowExists() override { return true; }
    void StartViewer() override {}
    int ReadViewerReady() override { return 1; }
    void WriteRecordFileName(bool, std::string_view name) override
    {
        if (name.size() > kScheduleTextMax) std::abort();
    }
    void SendScheduleStart(WPARAM, LPARAM) override { ++starts; }
    void RestoreRecordFileName() override {}
    void SendScheduleStop() override {}
    void ReportViewerNotReady() override {}
    void ReportScheduleFileMissing(const std::filesystem::path&) override { ++missing; }
    int starts = 0;
    int missing = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/quil-fuzz-trigger-" + std::to_string(getpid()) + ".dat";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    quil::FakeClock clock;
    quil::ScopedClock scoped(clock);
    Host host;
    quil::tray::ScheduleTrigger trigger(host);
    const bool loaded = trigger.LoadSchedule(path);
    if (loaded != (size <= kScheduleFileSize) || loaded == (host.missing != 0)) std::abort();
    // A few minutes spread over a day and a month reach most entries' times.
    for (int minute = 0; minute < 24 * 60; minute += 37) {
        clock.Advance(37u * 60u * 1000u);
        trigger.Tick(true);
    }
    std::remove(path.c_str());
    return 0;
}
