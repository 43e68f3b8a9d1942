// Any bytes as MORVIX2K.tbl: loading, using and saving the table must stay
// inside its record space and keep the file readable.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "tv/channels/channel_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/quil-fuzz-table-" + std::to_string(getpid()) + ".tbl";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    CChannelTable table;
    // The lowest bit of the first byte picks the name, so the fuzzer can reach both loads: 0x03
    // asks for the named table, 0x02 does not. The size is tested first because an empty input has
    // no byte to read.
    const char* name = size > 0 && (data[0] & 1) ? "Taiwan(NTSC)" : "";
    table.TableFile(path.c_str(), 0, name);
    for (int band = 0; band < 3; ++band)
        for (int i = 0; i < 256; i += 7) {
            const auto index = static_cast<unsigned char>(i);
            table.GetDivider(band, index);
            table.GetControlWord(band, index);
            table.GetLockInfo(band, index);
            table.GetFineTuneCurrent();
        }
    if (table.TableFile(path.c_str(), 2, nullptr)) {
        // One byte longer than the header's field and zero-filled, so a name that fills the field
        // without a terminator still ends properly for the reload.
        char name[sizeof(ChannelTableHeader::name) + 1] = {};
        std::memcpy(name, table.Header().name, sizeof(ChannelTableHeader::name));
        CChannelTable again;
        again.TableFile(path.c_str(), 0, name);
    }
    std::remove(path.c_str());
    return 0;
}
