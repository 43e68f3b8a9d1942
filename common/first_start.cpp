/*
 * Repairs the data folder in one pass and then tells the user about it. InstallDefaults does the
 * disk work without showing anything: it checks the folder, then takes the channel table, the
 * board file and the settings file in turn, moves a damaged one aside and puts defaults in its
 * place. What happened travels in a DefaultsReport, where an empty path or string means there is
 * nothing to tell. InstallDefaultsAtStart turns that report into message boxes, a line on standard
 * error or, for an unusable data folder, the end of the program.
 */
#include "common/first_start.h"

#include "common/channel_table_file.h"
#include "common/inifiles.h"
#include "platform/atomic_file.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <cstdio>
#include <cstdlib>
#include <span>
#include <system_error>

namespace quil {

namespace {

// One line of a profile file. The pointers are not owned; the tables below fill them with
// constants and literals that live as long as the program.
struct Key {
    const char* section;
    const char* key;
    const char* value;
};

// The settings an installation starts from: the first start runs the Auto
// Scan on the default country's table.
const Key kSettingsKeys[] = {
    {ini::tvinfo::kSection, ini::tvinfo::kCountryName, ini::tvinfo::kCountryNameDefault},
    {ini::tvinfo::kSection, ini::tvinfo::kFirstTime, "9"},
    {ini::tvinfo::kSection, ini::tvinfo::kAutoScan, "1"},
    {ini::tvinfo::kSection, ini::tvinfo::kLockCountAir, "0"},
    {ini::tvinfo::kSection, ini::tvinfo::kLockCountCable, "0"},
    {ini::hardware::kSection, ini::hardware::kPalSecam, "0"},
    {ini::hardware::kSection, ini::hardware::kTunerStyle, "1"},
};

// Written together when the board file is absent. TunerStyle is the one value that differs from
// its reader default in ini::board (1 here, 0 there), so leaving it out would change what a reader
// using that default sees. The two SoundType keys share a name but sit in different sections.
const Key kBoardKeys[] = {
    {ini::board::kHardwareSection, ini::board::kTunerBrand, "2"},
    {ini::board::kHardwareSection, ini::board::kTunerSystem, "0"},
    {ini::board::kHardwareSection, ini::board::kTunerStyle, "1"},
    {ini::board::kHardwareSection, ini::board::kSoundType, "0"},
    {ini::board::kProductSection, ini::board::kProductSoundType, "0"},
};

constexpr char kCaption[] = "QuilTV USB";

// Asks for the key with a default no real setting would hold, so getting that default back means
// the key is absent. A key with an empty value counts as present and is left alone.
bool HasKey(const Key& k, const std::string& file)
{
    // Eight bytes are enough because only the difference from the marker matters: "Taiwan(NTSC)"
    // is cut to "Taiwan(", which still proves the key exists.
    char value[8] = {};
    const char* kMissing = "\x01";
    GetPrivateProfileString(k.section, k.key, kMissing, value, sizeof value, file.c_str());
    return std::string(value) != kMissing;
}

// Missing and Damaged both lead to installing the default, but only Damaged has a file that must
// be moved aside first.
enum class TableState { Missing, Usable, Damaged };

// Damaged covers two cases: a file that cannot be read properly, and one that reads well but does
// not look like a channel table.
TableState InstalledTableState(const std::filesystem::path& path)
{
    std::string bytes;
    switch (ReadFileChecked(path, chtable::kMaxFileSize, bytes)) {
    case FileRead::Missing: return TableState::Missing;
    case FileRead::Damaged: return TableState::Damaged;
    case FileRead::Ok: break;
    }
    // The view borrows the storage of bytes, so bytes must stay alive and unchanged while it is
    // used.
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return chtable::LooksLikeChannelTableFile(view) ? TableState::Usable : TableState::Damaged;
}

// Copies the default table in beside the target and renames it into place,
// so no reader ever sees half a table.
bool CopyTableInto(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error)
{
    std::string bytes;
    // The caller has only checked that the source is a regular file, so reading it can still fail
    // here. The target is untouched in that case.
    if (ReadFileChecked(from, chtable::kMaxFileSize, bytes) != FileRead::Ok) {
        error = "cannot read the installation's channel table " + from.string();
        return false;
    }
    if (!WriteFileAtomically(to, bytes)) {
        error = "cannot install " + to.string();
        return false;
    }
    return true;
}

}  // namespace

std::filesystem::path DefaultChannelTable() { return InstallDirectory() / ini::kChannelTableFile; }

DefaultsReport InstallDefaults(const std::filesystem::path& defaultTable)
{
    DefaultsReport report;
    report.dataFolderProblem = DataDirectoryProblem();
    // Nothing below may run on a refused folder, not even the cleanup; the report then carries
    // only the problem text.
    if (!report.dataFolderProblem.empty()) return report;
    const std::filesystem::path dir = WindowsDirectory();
    // What saves killed midway left behind would stay for good otherwise.
    RemoveLeftoverTempFiles(dir);
    RemoveLeftoverTempFiles(UserDataDirectory());

    const std::filesystem::path installedTable = dir / ini::kChannelTableFile;
    const TableState state = InstalledTableState(installedTable);
    if (state != TableState::Usable) {
        std::string error;
        // Set inside the condition chain below. For a missing table the short-circuit skips the
        // move, this stays empty and control goes straight to the copy.
        std::filesystem::path keptAs;
        // Only with a default to put in its place is the damaged table moved.
        if (std::error_code ec; !std::filesystem::is_regular_file(defaultTable, ec)) {
            report.error = "cannot read the installation's channel table " + defaultTable.string();
        } else if (state == TableState::Damaged && (keptAs = MoveDamagedFileAside(installedTable)).empty()) {
            report.error = "cannot move the damaged channel table " + installedTable.string() + " aside";
        } else if (CopyTableInto(defaultTable, installedTable, error)) {
            report.tableInstalled = true;
            report.damagedTableKeptAs = keptAs;
        } else {
            report.error = error;
            report.damagedTableKeptAs = keptAs;
        }
    }

    const std::string board = (dir / ini::kBoardFile).string();
    FileRead boardState = CheckProfileFile(board);
    if (boardState == FileRead::Damaged) {
        report.damagedBoardFileKeptAs = MoveDamagedFileAside(board);
        // Once moved, the name is free and the file counts as missing, so the next step writes the
        // defaults. If the move fails, the state stays Damaged and the file is not edited.
        if (!report.damagedBoardFileKeptAs.empty()) boardState = FileRead::Missing;
    }
    // Unlike the settings file, an existing board file is not completed key by key: one that lacks
    // a key stays as it is.
    if (boardState == FileRead::Missing) {
        for (const Key& k : kBoardKeys) WritePrivateProfileString(k.section, k.key, k.value, board.c_str());
        report.boardFileInstalled = true;
    }

    // A settings file no reader can use is never edited: the defaults go
    // into a fresh file and the damaged one is kept for the user to look at.
    const std::string settings = (dir / ini::kSettingsFile).string();
    if (CheckProfileFile(settings) == FileRead::Damaged) {
        report.damagedSettingsKeptAs = MoveDamagedFileAside(settings);
        // Another program starting at the same moment may have moved it.
        report.settingsDamaged =
            report.damagedSettingsKeptAs.empty() && CheckProfileFile(settings) == FileRead::Damaged;
    }
    // Reached with a usable, missing or freshly moved file. Each absent key is added on its own,
    // so a stored FirstTime of "0" survives while a missing AutoScan becomes "1".
    if (!report.settingsDamaged) {
        for (const Key& k : kSettingsKeys) {
            if (HasKey(k, settings)) continue;
            // Counts successful writes only: at most 7 for a fresh file, 0 when every key was
            // already there.
            if (WritePrivateProfileString(k.section, k.key, k.value, settings.c_str())) ++report.keysWritten;
        }
    }
    return report;
}

DefaultsReport InstallDefaultsAtStart(const std::filesystem::path& defaultTable)
{
    DefaultsReport report = InstallDefaults(defaultTable);
    if (!report.dataFolderProblem.empty()) {
        const std::string text = "The data folder cannot be used: " + report.dataFolderProblem +
                                 ". Another user could read or change the settings there. Remove or repair it "
                                 "(chmod 700) and start the program again.";
        MessageBox(nullptr, text.c_str(), kCaption, MB_OK | MB_ICONSTOP);
        // Callers never get a report with a folder problem, so they can go on to use the data
        // folder without testing for it.
        std::exit(1);
    }
    const std::filesystem::path dir = WindowsDirectory();
    if (!report.damagedTableKeptAs.empty()) {
        const std::string text = "The channel table " + (dir / ini::kChannelTableFile).string() +
                                 " was damaged. The default table has been installed in its place; the damaged "
                                 "file is kept as " +
                                 report.damagedTableKeptAs.string() + ".";
        MessageBox(nullptr, text.c_str(), kCaption, MB_OK | MB_ICONEXCLAMATION);
    }
    // One message per damaged file, from the program that moved it aside;
    // the programs started after it find the fresh file.
    const struct {
        // Refers to the path inside report, which outlives this array.
        const std::filesystem::path& keptAs;
        const char* file;
    } movedAside[] = {{report.damagedSettingsKeptAs, ini::kSettingsFile},
                      {report.damagedBoardFileKeptAs, ini::kBoardFile}};
    for (const auto& moved : movedAside) {
        if (moved.keptAs.empty()) continue;
        const std::string text = "The settings file " + (dir / moved.file).string() +
                                 " cannot be read (it is too large, unreadable or in an unknown encoding). The "
                                 "programs use their default settings; the damaged file is kept as " +
                                 moved.keptAs.string() + ".";
        MessageBox(nullptr, text.c_str(), kCaption, MB_OK | MB_ICONEXCLAMATION);
    }
    // Excludes the settings message of the loop above, since this flag is set only when the move
    // gave no new name.
    if (report.settingsDamaged) {
        const std::string text = "The settings file " + (dir / ini::kSettingsFile).string() +
                                 " cannot be read (it is too large, unreadable or in an unknown encoding). The "
                                 "programs use their default settings and leave the file as it is.";
        MessageBox(nullptr, text.c_str(), kCaption, MB_OK | MB_ICONEXCLAMATION);
    }
    // An installation without its data is the installer's business; the
    // programs say what they miss when they need it.
    if (!report.error.empty()) std::fprintf(stderr, "quiltv: %s\n", report.error.c_str());
    return report;
}

}  // namespace quil
