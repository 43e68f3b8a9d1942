// Any bytes as the chosen skin file, loaded as every skinned window loads
// it: nothing crashes or hangs, only a file the tree check accepts reaches
// Qt's resource lookup, and a file it refuses is kept aside.
#include "platform/paths.h"
#include "platform/skin.h"
#include "platform/skin_resource.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// The bitmaps the test skin holds, and one it lacks.
const std::vector<int> kIds{103, 105, 139, 140, 141, 142, 143, 144, 145, 171};

std::filesystem::path PrivateSystemFolder()
{
    char pattern[] = "/tmp/quil-fuzz-skin-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (!dir) std::abort();
    const std::filesystem::path system = std::filesystem::path(dir) / "system";
    std::filesystem::create_directories(system);
    ::setenv("MORVIX_WINDIR", dir, 1);
    ::setenv("MORVIX_SYSDIR", system.c_str(), 1);
    return system;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path system = PrivateSystemFolder();
    const bool whole = quil::IsWholeResourceFile(std::string_view(reinterpret_cast<const char*>(data), size));

    const std::filesystem::path file = system / "SkinDLL_Fuzz.rcc";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    bool fromSkin = false;
    const quil::SkinBitmaps bitmaps = quil::LoadSkinBitmaps("SkinDLL_Fuzz.rcc", kIds, &fromSkin);
    if (bitmaps.size() != kIds.size()) std::abort();
    if (fromSkin && !whole) std::abort();
    std::error_code ec;
    if (!whole && std::filesystem::exists(file, ec)) std::abort();
    for (const auto& entry : std::filesystem::directory_iterator(system, ec)) std::filesystem::remove(entry.path(), ec);
    return 0;
}
