// Damaged settings and key-store files: whatever the bytes, reading and
// editing them never crashes, and an edit reads back.
#include "platform/ini_text.h"
#include "platform/keystore_file.h"
#include "platform/profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);

    quil::ini::LineScanner scanner(text);
    quil::ini::Line line;
    while (scanner.Next(line)) {}
    (void)quil::ini::FindValue(text, "S", "K");
    if (auto edited = quil::ini::Edit(text, "Fuzz", "Key", "Value")) {
        // Whatever junk surrounds it, the value written is the one read.
        auto value = quil::ini::FindValue(*edited, "fuzz", "KEY");
        if (!value || *value != "Value") std::abort();
    }
    (void)quil::ini::Edit(text, "S", "K", nullptr);
    (void)quil::ini::Edit(text, "S", nullptr, nullptr);

    if (auto tree = quil::keystore::Parse(text)) {
        std::string again = quil::keystore::Serialize(*tree);
        auto reparsed = quil::keystore::Parse(again);
        if (!reparsed || quil::keystore::Serialize(*reparsed) != again) std::abort();
    }
    // The same bytes as a settings file, through the encodings it may be in:
    // a write either is refused whole or reads back.
    static const std::string path = "/tmp/quil-fuzz-settings-" + std::to_string(getpid()) + ".ini";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
        char out[64];
        GetPrivateProfileString("S", "K", "d", out, sizeof out, path.c_str());
        if (WritePrivateProfileString("Fuzz", "Key", "Value", path.c_str())) {
            GetPrivateProfileString("fuzz", "key", "", out, sizeof out, path.c_str());
            if (std::string(out) != "Value") std::abort();
        }
        std::remove(path.c_str());
    }
    return 0;
}
