/*
 * Opens the page library with dlopen, looks up its export and keeps both handle and entry; a
 * failed load leaves no handle, so Load can be tried again, while a load after a successful one is
 * refused.
 */
#include "proppage/videosettings/extensionloader.h"

#include <dlfcn.h>

namespace quil::proppage {

ExtensionLoader::~ExtensionLoader()
{
    if (m_handle) ::dlclose(m_handle);
}

bool ExtensionLoader::Load(const std::filesystem::path& library)
{
    if (m_handle) {
        m_error = "already loaded";
        return false;
    }
    ::dlerror();
    // RTLD_NOW makes unresolved functions fail here rather than at the first call into the
    // library.
    m_handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = ::dlerror();
        m_error = why ? why : "cannot load " + library.string();
        return false;
    }
    void* symbol = ::dlsym(m_handle, kExtensionSymbol);
    if (!symbol) {
        m_error = library.string() + " has no " + kExtensionSymbol;
        ::dlclose(m_handle);
        m_handle = nullptr;
        return false;
    }
    m_entry = reinterpret_cast<ExtensionEntry>(symbol);
    m_error.clear();
    return true;
}

std::filesystem::path DefaultExtensionPath(const std::filesystem::path& programFolder)
{
    return programFolder / "libDalvip.so";
}

}  // namespace quil::proppage
