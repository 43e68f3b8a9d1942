// Where the programs' help page is. PATH_NAME is the user's own data folder
// now, which holds a help page only when someone put one there; the page
// that comes with the programs sits in the installation's folder.
#pragma once

#include "common/inifiles.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace quil {

inline constexpr char kHelpPageName[] = "Help.html";

// Help.html in the folder PATH_NAME names when it is there, else the
// installation's own.
inline std::filesystem::path HelpPageLocation()
{
    const std::string folder =
        GetProfileStringValue(ini::app::kSection, ini::app::kPathName, ini::app::PathNameDefault(), ini::kSettingsFile);
    const std::filesystem::path page = FromWindowsPath(folder) / kHelpPageName;
    std::error_code ec;
    if (std::filesystem::exists(page, ec)) return page;
    return InstallDirectory() / kHelpPageName;
}

}  // namespace quil
