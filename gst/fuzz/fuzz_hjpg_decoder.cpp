// hjpgdec's decoding as the element drives it: the caps give the picture
// size and whether frames are fields, the layout downstream chose picks the
// decoder, and the buffer holds whatever bytes arrived. A bad frame must fail
// with an error, and no byte may land outside the output picture.
//
// Input: width (2 bytes, little-endian), height (2), flags (1: bit 0 field,
// bit 1 RGB through libjpeg-turbo instead of BGRx through the driver's
// decoder, bits 2-7 extra bytes on each output line), cut (2), then the
// frame. The decoder first gets the frame's first `cut` bytes, then the
// whole frame, so tables kept from a damaged frame meet a good one. Then it
// gets a frame of the box known to be good, which must decode: whatever came
// before costs only itself.
#include "gst/hjpg_field_decoder.h"
#include "gst/turbo_field_decoder.h"
#include "testing/box_hjpg_frame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kHeaderSize = 7;

int ReadSize(const std::uint8_t* bytes)
{
    // The element's caps allow 1..4096 each way.
    return 1 + (bytes[0] | bytes[1] << 8) % 4096;
}

bool DecodeInto(HjpgFieldDecoder& own, TurboFieldDecoder& turbo, bool useTurbo, const std::uint8_t* frame,
                std::size_t size, bool field, int width, int height, int padding)
{
    const PackedLayout layout = useTurbo ? PackedLayout::Rgb : PackedLayout::Bgrx;
    const int stride = width * BytesPerPixel(layout) + padding;
    // Exactly the picture, uninitialised, so the sanitizer sees any stray write.
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[bytes]);
    return useTurbo ? turbo.Decode(frame, size, field, layout, out.get(), width, height, stride)
                    : own.Decode(frame, size, field, out.get(), width, height, stride);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kHeaderSize) return 0;
    const int width = ReadSize(data), height = ReadSize(data + 2);
    const bool field = (data[4] & 1) != 0;
    const bool useTurbo = (data[4] & 2) != 0;
    const int padding = data[4] >> 2;
    const std::size_t cut = static_cast<std::size_t>(data[5] | data[6] << 8);
    const std::uint8_t* frame = data + kHeaderSize;
    const std::size_t frameSize = size - kHeaderSize;

    HjpgFieldDecoder own;
    TurboFieldDecoder turbo;
    if (cut > 0 && cut < frameSize) DecodeInto(own, turbo, useTurbo, frame, cut, field, width, height, padding);
    const bool decoded = DecodeInto(own, turbo, useTurbo, frame, frameSize, field, width, height, padding);
    if (!decoded && (useTurbo ? turbo.LastError() : own.LastError()).empty()) __builtin_trap();

    static const std::vector<std::uint8_t> good = quil::test::BoxHjpgFrame(176, 144, 4, 1);
    if (!DecodeInto(own, turbo, useTurbo, good.data(), good.size(), false, 176, 144, 0)) __builtin_trap();
    return 0;
}
