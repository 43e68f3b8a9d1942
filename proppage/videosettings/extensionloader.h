// Loads the page library and finds its export. Pages the library made must
// be gone before the loader is.
#pragma once

#include "proppage/vfwext.h"

#include <filesystem>
#include <string>

namespace quil::proppage {

class ExtensionLoader {
public:
    ExtensionLoader() = default;
    ~ExtensionLoader();
    ExtensionLoader(const ExtensionLoader&) = delete;
    ExtensionLoader& operator=(const ExtensionLoader&) = delete;

    // False with Error() set when the library or its export is missing.
    bool Load(const std::filesystem::path& library);
    ExtensionEntry Entry() const { return m_entry; }
    const std::string& Error() const { return m_error; }

private:
    void* m_handle = nullptr;
    ExtensionEntry m_entry = nullptr;
    std::string m_error;
};

// The page library beside the program.
std::filesystem::path DefaultExtensionPath(const std::filesystem::path& programFolder);

}  // namespace quil::proppage
