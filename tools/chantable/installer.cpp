/*
 * Fills the data folder in three steps: channel table, board file, settings keys. Each step adds
 * only what is missing, so a second run leaves existing data as it is. The table and the board
 * file are judged as whole files, the settings key by key. A table that cannot be installed ends
 * the work before the other two steps.
 */
#include "tools/chantable/installer.h"

#include <system_error>

#include "common/inifiles.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace chantable {

namespace {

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

const Key kBoardKeys[] = {
    {"Hardware", "TunerBrand", "2"},
    {"Hardware", "TunerSystem", "0"},
    {"Hardware", "TunerStyle", "1"},
    {"Hardware", "SoundType", "0"},
    {"PRODUCTINFO", "SoundType", "0"},
};

// Reads the key with a fallback no real setting uses; getting the fallback back means the key is
// absent. A key with an empty value counts as present. The small buffer may cut a long value,
// which does not matter for this comparison.
bool HasKey(const Key& k, const std::string& file) {
    char value[8] = {};
    const char* kMissing = "\x01";
    GetPrivateProfileString(k.section, k.key, kMissing, value, sizeof value, file.c_str());
    return std::string(value) != kMissing;
}

}  // namespace

InstallReport InstallData(const std::filesystem::path& table) {
    InstallReport report;
    const std::filesystem::path dir = quil::WindowsDirectory();
    std::error_code ec;

    const std::filesystem::path installedTable = dir / ini::kChannelTableFile;
    if (!std::filesystem::exists(installedTable, ec)) {
        // The copy goes to a second name in the same folder and is then renamed, so an interrupted
        // copy never stands under the final name. A leftover copy is overwritten by the next run.
        const std::filesystem::path temp = dir / (std::string(ini::kChannelTableFile) + ".new");
        std::filesystem::copy_file(table, temp, std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec) std::filesystem::rename(temp, installedTable, ec);
        if (ec) {
            // The message is built first because remove() below overwrites `ec`.
            report.error = "cannot install " + installedTable.string() + ": " + ec.message();
            std::filesystem::remove(temp, ec);
            return report;
        }
        report.tableInstalled = true;
    }

    const std::string board = (dir / ini::kBoardFile).string();
    if (!std::filesystem::exists(board, ec)) {
        for (const Key& k : kBoardKeys) WritePrivateProfileString(k.section, k.key, k.value, board.c_str());
        report.boardFileInstalled = true;
    }

    const std::string settings = (dir / ini::kSettingsFile).string();
    for (const Key& k : kSettingsKeys) {
        if (HasKey(k, settings)) continue;
        if (WritePrivateProfileString(k.section, k.key, k.value, settings.c_str())) ++report.keysWritten;
    }
    return report;
}

}  // namespace chantable
