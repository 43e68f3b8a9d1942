// Feeds arbitrary bytes to the decoder as a frame of each layout the chip
// streams. The first byte picks the layout (bits 0-2), the quality index
// ((bits 3-7) % 12) and whether table segments load tables (bits 3-7 >= 12,
// the HJPG mode).
#include "driver/jpeg/jdecomp.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quil;
    static const JpegFrameLayout kLayouts[] = {{320, 240, JpegChroma::Yuv420}, {176, 144, JpegChroma::Yuv420},
                                               {352, 288, JpegChroma::Yuv420}, {640, 240, JpegChroma::Yuv420},
                                               {160, 120, JpegChroma::Yuv422}, {32, 16, JpegChroma::Yuv420},
                                               {16, 8, JpegChroma::Yuv422},    {48, 32, JpegChroma::Yuv420}};
    static JpegDecoder decoder;
    static std::vector<BYTE> planes;
    if (size < 1) return 0;
    const JpegFrameLayout& layout = kLayouts[data[0] % 8];
    decoder.SetQuantizationTable((data[0] >> 3) % 12);
    decoder.SetAcceptTableSegments((data[0] >> 3) >= 12);
    decoder.SetLayout(layout);
    planes.assign(JpegPlanesSize(layout), 0);
    decoder.JpegDecodeFrame(data + 1, size - 1, planes.data(), planes.size());
    return 0;
}
