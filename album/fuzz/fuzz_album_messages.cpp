// The album's window-bus handler fed any message with any parameters: the
// viewer's new-snapshot notice, hide, show, quit and skin reload, and
// numbers nobody sends. The window is real (the offscreen platform, no
// display) and reads its settings and snapshots from a folder of its own,
// empty, so each input starts from the same album.
//
// Input: (msg: 4 bytes, wParam: 8, lParam: 8) triples, little-endian.
#include "album/albumwnd.h"

#include "platform/msgbox.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

template <typename T>
T ReadLittleEndian(const std::uint8_t* bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return static_cast<T>(value);
}

constexpr std::size_t kTripleSize = 4 + 8 + 8;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("album-fuzz-" + std::to_string(::getpid())) / "win";
    std::filesystem::create_directories(dir);
    ::setenv("MORVIX_WINDIR", dir.c_str(), 1);
    static int argc = 1;
    static char name[] = "fuzz_album_messages";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Questions (save before quitting?) are answered at once instead of shown.
    quil::MessageBoxRecorder boxes(IDNO);
    quil::album::AlbumWnd window;
    for (std::size_t at = 0; at + kTripleSize <= size; at += kTripleSize) {
        const auto msg = ReadLittleEndian<UINT>(data + at);
        const auto wParam = ReadLittleEndian<WPARAM>(data + at + 4);
        const auto lParam = ReadLittleEndian<LPARAM>(data + at + 12);
        window.HandleMessage(msg, wParam, lParam);
    }
    return 0;
}
