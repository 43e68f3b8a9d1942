#include "schedule/schedulefile.h"

#include "common/inifiles.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <string>

namespace sched {

std::filesystem::path ScheduleFileLocation()
{
    const std::string folder = GetProfileStringValue(ini::app::kSection, ini::app::kPathName,
                                                     ini::app::PathNameDefault(), ini::kSettingsFile);
    return quil::FromWindowsPath(ScheduleFilePath(folder));
}

bool ReadScheduleFile(const std::filesystem::path& path, ScheduleTable& table)
{
    std::string bytes;
    if (!quil::ReadWholeFile(path, bytes)) return false;
    table = LoadScheduleTable(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return true;
}

bool WriteScheduleFile(const std::filesystem::path& path, const ScheduleTable& table)
{
    const auto bytes = StoreScheduleTable(table);
    return quil::WriteFileAtomically(path,
                                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace sched
