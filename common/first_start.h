// What a program needs in the data folder before it reads anything there:
// the installation's default channel table, board facts and settings keys.
// Every program calls InstallDefaultsAtStart first thing, so a fresh account
// works however the program was started; nothing present is overwritten,
// except a channel table that cannot be a table, which is kept aside under
// another name and replaced.
#pragma once

#include <filesystem>
#include <string>

namespace quil {

struct DefaultsReport {
    bool tableInstalled = false;
    // The table in place could not be a table: it now has this name.
    std::filesystem::path damagedTableKeptAs;
    bool boardFileInstalled = false;
    int keysWritten = 0;
    // The settings file is there but cannot be used (see CheckProfileFile).
    bool settingsDamaged = false;
    std::string error;
};

// The installation's table: MORVIX2K.tbl beside the programs.
std::filesystem::path DefaultChannelTable();

// Puts what is missing into the data folder and the per-user folder.
DefaultsReport InstallDefaults(const std::filesystem::path& defaultTable = DefaultChannelTable());

// InstallDefaults, then tells the user (a message box, or standard error
// without a window system) what was repaired or cannot be used.
DefaultsReport InstallDefaultsAtStart(const std::filesystem::path& defaultTable = DefaultChannelTable());

}  // namespace quil
