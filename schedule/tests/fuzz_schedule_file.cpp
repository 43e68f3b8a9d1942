// Any bytes as schdata.dat, read as the schedule editor reads it: the table,
// its rows and every edit stay inside the 30 slots, and a save reads back.
#include "schedule/schedulebook.h"
#include "schedule/schedulefile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The pure reader first: whatever the length, 30 entries with terminated texts.
    const ScheduleTable fromBytes = LoadScheduleTable(std::span<const std::uint8_t>(data, size));
    for (const ScheduleEntry& e : fromBytes)
        if (e.Text().size() > kScheduleTextMax) std::abort();

    static const std::string path = "/tmp/quil-fuzz-schedule-" + std::to_string(getpid()) + ".dat";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    ScheduleTable table{};
    const quil::FileRead read = sched::ReadScheduleFile(path, table);
    if (read == quil::FileRead::Ok && (size > kScheduleFileSize || table != fromBytes)) std::abort();
    // Only a file of the right size with an entry out of range is refused besides.
    bool inRange = true;
    for (std::size_t i = 0; i < CountEntriesForEditing(fromBytes); ++i)
        inRange = inRange && sched::EntryInRange(fromBytes[i]);
    if ((read == quil::FileRead::Ok) != (size <= kScheduleFileSize && inRange)) std::abort();

    std::tm today{};
    today.tm_year = 126;
    today.tm_mon = 5;
    today.tm_mday = 1;
    // The table logic holds whatever values it is handed.
    sched::ScheduleBook raw;
    raw.Load(fromBytes);
    (void)raw.Add(sched::NewEntryDefaults(), today);
    for (int column = 0; column < 7; ++column) raw.ClickColumn(column);

    sched::ScheduleBook book;
    book.Load(table);
    if (book.Count() > kScheduleEntryCount) std::abort();
    for (std::size_t row = 0; row < book.Count(); ++row) (void)sched::FormatRow(book.At(row));
    (void)book.Add(sched::NewEntryDefaults(), today);
    if (book.Count() > 0) {
        (void)book.Edit(0, sched::NewEntryDefaults(), today);
        (void)book.Delete(book.Count() - 1);
    }

    if (sched::WriteScheduleFile(path, book.Table())) {
        ScheduleTable back{};
        if (sched::ReadScheduleFile(path, back) != quil::FileRead::Ok || !(back == book.Table())) std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
