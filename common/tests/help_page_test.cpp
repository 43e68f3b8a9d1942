#include "common/help_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace quil {
namespace {

// PATH_NAME is the user's data folder, which rarely holds the help page: the
// installation's copy is the one found then, and a copy under PATH_NAME
// (also when PATH_NAME names another folder) wins.
TEST(HelpPage, FoundUnderPathNameElseInTheInstallation)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("help_page_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    const std::filesystem::path data = root / "data";
    const std::filesystem::path install = root / "install";
    const std::filesystem::path other = root / "other";
    for (const auto& folder : {data, install, other}) std::filesystem::create_directories(folder);
    std::ofstream(install / "Help.html") << "<html></html>";
    ::setenv("MORVIX_WINDIR", data.c_str(), 1);
    ::setenv("MORVIX_INSTALLDIR", install.c_str(), 1);

    struct Case {
        const char* pathName;        // nullptr: the setting is not there
        std::filesystem::path copy;  // a help page put there first, or empty
        std::filesystem::path found;
    };
    const Case cases[] = {
        {nullptr, {}, install / "Help.html"},
        {nullptr, data, data / "Help.html"},
        {other.c_str(), {}, install / "Help.html"},
        {other.c_str(), other, other / "Help.html"},
    };
    for (const Case& c : cases) {
        WritePrivateProfileString(ini::app::kSection, ini::app::kPathName, c.pathName, ini::kSettingsFile);
        std::filesystem::remove(data / "Help.html");
        std::filesystem::remove(other / "Help.html");
        if (!c.copy.empty()) std::ofstream(c.copy / "Help.html") << "<html></html>";
        EXPECT_EQ(HelpPageLocation(), c.found) << (c.pathName ? c.pathName : "unset") << " " << c.copy;
    }

    ::unsetenv("MORVIX_INSTALLDIR");
    ::unsetenv("MORVIX_WINDIR");
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace quil
