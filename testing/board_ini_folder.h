// A private Windows directory for one test, holding MORVIX99.INI as the test
// writes it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

namespace hwtest {

// Points MORVIX_WINDIR at a fresh temporary folder while the object lives, then puts the variable
// back as it was and deletes the folder.
class BoardIniFolder {
public:
    BoardIniFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "hwlib-ini-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data())) m_folder = made;
        // Copied into a string because setenv may invalidate getenv's pointer. An empty optional
        // means the variable was unset, which differs from set but empty.
        if (const char* old = std::getenv("MORVIX_WINDIR")) m_previous = old;
        ::setenv("MORVIX_WINDIR", m_folder.c_str(), 1);
    }
    ~BoardIniFolder()
    {
        if (m_previous) {
            ::setenv("MORVIX_WINDIR", m_previous->c_str(), 1);
        } else {
            ::unsetenv("MORVIX_WINDIR");
        }
        // With an error code, remove_all reports failure without throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    // A copy would restore the variable and delete the folder a second time.
    BoardIniFolder(const BoardIniFolder&) = delete;
    BoardIniFolder& operator=(const BoardIniFolder&) = delete;

    // The temporary stream closes at the end of the statement, so the text is in the file when
    // Write returns.
    void Write(const std::string& text) { std::ofstream(m_folder / "MORVIX99.INI", std::ios::trunc) << text; }
    void Remove() { std::filesystem::remove(m_folder / "MORVIX99.INI"); }

private:
    std::filesystem::path m_folder;
    std::optional<std::string> m_previous;
};

}  // namespace hwtest
