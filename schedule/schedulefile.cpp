#include "schedule/schedulefile.h"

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
    return ReadScheduleTableFile(path, table);
}

bool WriteScheduleFile(const std::filesystem::path& path, const ScheduleTable& table)
{
    const auto bytes = StoreScheduleTable(table);
    return quil::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace sched
