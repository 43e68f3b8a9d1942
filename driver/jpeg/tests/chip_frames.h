// Test frames made the way the capture chip makes them: baseline JPEG with
// the standard Huffman tables, quantised with a quality index's tables,
// sent without any table segment. A reference encoder (libjpeg) does the
// compression; the table segments are then cut out.
#pragma once

#include "driver/jpeg/jdecomp.h"

#include <cstdint>
#include <vector>

namespace quil::test {

struct ChipFrameOptions {
    JpegFrameLayout layout{320, 240, JpegChroma::Yuv420};
    int qualityIndex = 0;
    int restartInterval = 0;        // in MCUs; 0 for none
    bool keepAppAndCom = false;     // leave a JFIF APP0 and add a COM before SOF0
    bool dnl = false;               // SOF0 with 0 lines, a DNL segment after the scan
    bool scanPerComponent = false;  // three non-interleaved scans instead of one
};

// A picture in planar YUV (the decoder's plane layout): smooth gradients,
// edges and some noise, different for each seed.
std::vector<BYTE> MakePicture(const JpegFrameLayout& layout, unsigned seed);

// Compresses `planes` into a frame as the chip sends it.
std::vector<BYTE> EncodeChipFrame(const std::vector<BYTE>& planes, const ChipFrameOptions& options);

// The frame with the quality index's DQT pair and the Huffman block put
// after its first two bytes, as HJPG output carries it.
std::vector<BYTE> InsertTables(const std::vector<BYTE>& frame, int qualityIndex);

// Decodes an HJPG frame with libjpeg-turbo (accurate integer transform)
// into the decoder's plane layout. False when it does not decode.
bool ReferenceDecode(const std::vector<BYTE>& hjpg, const JpegFrameLayout& layout, std::vector<BYTE>& planes);

}  // namespace quil::test
