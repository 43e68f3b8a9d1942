// Reading and writing schdata.dat for the editor.
#pragma once

#include "common/schedule_entry.h"

#include <filesystem>

namespace sched {

// The file in the folder named by PATH_NAME of the settings file.
std::filesystem::path ScheduleFileLocation();

// Missing or Damaged leave `table` untouched (see ReadScheduleTableFile). A
// file whose shown entries (CountEntriesForEditing) are not all within the
// editor's range (EntryInRange) is Damaged too.
quil::FileRead ReadScheduleFile(const std::filesystem::path& path, ScheduleTable& table);

// Writes all 2400 bytes in one piece: the tray companion, reading at any
// moment, sees the old table or the new one, never a mix.
bool WriteScheduleFile(const std::filesystem::path& path, const ScheduleTable& table);

}  // namespace sched
