// Puts the installation's data into the data folder when it is missing: the
// channel table, the board-facts file and the installation's settings keys.
#pragma once

#include <filesystem>
#include <string>

namespace chantable {

struct InstallReport {
    bool tableInstalled = false;
    bool boardFileInstalled = false;
    int keysWritten = 0;
    std::string error;
};

// `table` is the generated table file; nothing present is overwritten.
InstallReport InstallData(const std::filesystem::path& table);

}  // namespace chantable
