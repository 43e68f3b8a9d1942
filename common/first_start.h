// What a program needs in the data folder before it reads anything there:
// the installation's default channel table, board facts and settings keys.
// Every program calls InstallDefaultsAtStart first thing, so a fresh account
// works however the program was started; nothing present is overwritten,
// except a data file that cannot be what it should be (a channel table that
// cannot be a table, a settings file that is not text), which is kept aside
// under another name and replaced by the defaults.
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
    // The settings file was there but could not be used (see
    // CheckProfileFile): it now has this name, and a fresh one with the
    // defaults stands in its place.
    std::filesystem::path damagedSettingsKeptAs;
    // The same for the board facts (MORVIX99.INI).
    std::filesystem::path damagedBoardFileKeptAs;
    // A damaged settings file that could not be moved aside: the programs
    // run on defaults and leave it as it is.
    bool settingsDamaged = false;
    // The data folders are not this user's own (see DataDirectoryProblem):
    // nothing was read or written there.
    std::string dataFolderProblem;
    std::string error;
};

// The installation's table: MORVIX2K.tbl beside the programs.
std::filesystem::path DefaultChannelTable();

// Puts what is missing into the data folder and the per-user folder.
DefaultsReport InstallDefaults(const std::filesystem::path& defaultTable = DefaultChannelTable());

// InstallDefaults, then tells the user (a message box, or standard error
// without a window system) what was repaired or cannot be used. Data
// folders another user can change end the program after the message: its
// settings, skins and file names would be theirs to read and set.
DefaultsReport InstallDefaultsAtStart(const std::filesystem::path& defaultTable = DefaultChannelTable());

}  // namespace quil
