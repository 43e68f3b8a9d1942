// Damaged settings and key-store files: whatever the bytes, reading and
// editing them never crashes, and an edit reads back.
#include "platform/ini_text.h"
#include "platform/keystore_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);

    quil::ini::LineScanner scanner(text);
    quil::ini::Line line;
    while (scanner.Next(line)) {
    }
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
    return 0;
}
