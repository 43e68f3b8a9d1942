#include "schedule/schedulefile.h"

#include "schedule/schedulebook.h"

#include "common/inifiles.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <string>

namespace sched {

std::filesystem::path ScheduleFileLocation()
{
    const std::string folder =
        GetProfileStringValue(ini::app::kSection, ini::app::kPathName, ini::app::PathNameDefault(), ini::kSettingsFile);
    return quil::FromWindowsPath(ScheduleFilePath(folder));
}

quil::FileRead ReadScheduleFile(const std::filesystem::path& path, ScheduleTable& table)
{
    ScheduleTable read{};
    const quil::FileRead result = ReadScheduleTableFile(path, read);
    if (result != quil::FileRead::Ok) return result;
    // The editor wrote every entry it shows through its own range check; an
    // entry outside it (an hour of 1920103026) is damage, refused with the
    // rest of the file rather than computed with.
    const std::size_t shown = CountEntriesForEditing(read);
    for (std::size_t i = 0; i < shown; ++i)
        if (!EntryInRange(read[i])) return quil::FileRead::Damaged;
    table = read;
    return result;
}

bool WriteScheduleFile(const std::filesystem::path& path, const ScheduleTable& table)
{
    const auto bytes = StoreScheduleTable(table);
    return quil::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace sched
