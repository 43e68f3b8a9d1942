// Test frames made the way the capture chip makes them, through libjpeg-turbo.
#include "driver/jpeg/tests/chip_frames.h"

#include "driver/jpeg/qtables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include <jpeglib.h>
#include <turbojpeg.h>

namespace quil::test {
namespace {

// Makes test pictures, compresses them to frames without table segments, puts the tables back and
// decodes the result with TurboJPEG for comparison. Planes travel as one buffer, Y then the two
// chroma planes without row padding, and Geometry is the one place that computes their sizes and
// offsets. EncodeChipFrame takes its quantisation values from QuantizationPair, so InsertTables
// must be given the same quality index for the frame to decode correctly.
struct PlaneGeometry {
    int w[3], h[3];
    std::size_t offset[3];
};

PlaneGeometry Geometry(const JpegFrameLayout& l)
{
    PlaneGeometry g{};
    g.w[0] = l.width;
    g.h[0] = l.lines;
    // Chroma is half as wide in both layouts, rounded up: a width of 5 gives 3. Only 4:2:0 halves
    // the lines too.
    g.w[1] = g.w[2] = (l.width + 1) / 2;
    g.h[1] = g.h[2] = l.chroma == JpegChroma::Yuv420 ? (l.lines + 1) / 2 : l.lines;
    g.offset[0] = 0;
    // For 720x288 in 4:2:0 the offsets are 0, 207360 and 259200, as each chroma plane takes 360 *
    // 144 = 51840 bytes.
    g.offset[1] = static_cast<std::size_t>(g.w[0]) * g.h[0];
    g.offset[2] = g.offset[1] + static_cast<std::size_t>(g.w[1]) * g.h[1];
    return g;
}

// Walks the whole stream and keeps what the chip sends: every segment but
// the table segments (and APPn unless asked), the scans with their data.
std::vector<BYTE> StripTables(const std::vector<BYTE>& jpeg, bool keepApp)
{
    // The two SOI bytes have no length field, so they are copied before the segment walk starts.
    std::vector<BYTE> out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t p = 2;
    auto copy = [&](std::size_t from, std::size_t to) {
        out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(from),
                   jpeg.begin() + static_cast<std::ptrdiff_t>(to));
    };
    while (p + 2 <= jpeg.size()) {
        const int code = jpeg[p + 1];
        if (code == 0xD9) {
            copy(p, p + 2);
            return out;
        }
        // The length is big-endian and counts its own two bytes but not the marker, hence p + 2 +
        // length for the end.
        const std::size_t length = static_cast<std::size_t>(jpeg[p + 2] << 8 | jpeg[p + 3]);
        const bool table = code == 0xDB || code == 0xC4;
        const bool app = code >= 0xE0 && code <= 0xEF;
        std::size_t end = p + 2 + length;
        if (code == 0xDA) {
            // Entropy-coded data runs to the next marker other than RSTn.
            while (end + 1 < jpeg.size() &&
                   !(jpeg[end] == 0xFF && jpeg[end + 1] != 0x00 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7))) {
                ++end;
            }
        }
        // Restart interval, frame header and comment segments pass through; for a scan, end
        // already lies behind its coded data.
        if (!table && (!app || keepApp)) copy(p, end);
        p = end;
    }
    throw std::runtime_error("no EOI in encoder output");
}

}  // namespace

std::vector<BYTE> MakePicture(const JpegFrameLayout& layout, unsigned seed)
{
    const PlaneGeometry g = Geometry(layout);
    std::vector<BYTE> planes(JpegPlanesSize(layout));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int c = 0; c < 3; ++c) {
        BYTE* plane = planes.data() + g.offset[c];
        for (int y = 0; y < g.h[c]; ++y) {
            for (int x = 0; x < g.w[c]; ++x) {
                // A diagonal ramp shifted by seed and plane; the wrap at 256 adds sharp steps of
                // its own.
                int v = (x * 255 / (g.w[c] + 1) + y * 97 / (g.h[c] + 1) + static_cast<int>(seed) * 31 + c * 70) % 256;
                // The inverted cells are 13 by 9 samples, so their edges also fall inside the 8x8
                // blocks.
                if (((x / 13) + (y / 9)) % 5 == 0) v = 255 - v;  // hard edges
                v += noise(rng);
                // Squeezes luma towards 16-235; with the noise it can still reach 6 to 245. The
                // clamp below matters for chroma, which can reach -12 or 267.
                if (c == 0) v = 16 + v * 219 / 255;
                plane[static_cast<std::size_t>(y) * g.w[c] + x] = static_cast<BYTE>(std::clamp(v, 0, 255));
            }
        }
    }
    return planes;
}

std::vector<BYTE> EncodeChipFrame(const std::vector<BYTE>& planes, const ChipFrameOptions& o)
{
    const JpegFrameLayout& l = o.layout;
    const PlaneGeometry g = Geometry(l);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = static_cast<JDIMENSION>(l.width);
    cinfo.image_height = static_cast<JDIMENSION>(l.lines);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_YCbCr);
    // Has to follow jpeg_set_colorspace, which sets this flag itself; the same goes for the
    // sampling factors below.
    cinfo.write_JFIF_header = o.keepAppAndCom ? TRUE : FALSE;
    cinfo.raw_data_in = TRUE;
    cinfo.dct_method = JDCT_ISLOW;
    // Keeps libjpeg's standard Huffman tables. StripTables drops the DHT segments, so optimised
    // tables would be lost and kHuffmanTableBlock would not fit the data.
    cinfo.optimize_coding = FALSE;
    cinfo.restart_interval = static_cast<unsigned>(o.restartInterval);
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = l.chroma == JpegChroma::Yuv420 ? 2 : 1;
    for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    const BYTE* pair = QuantizationPair(o.qualityIndex);
    for (int t = 0; t < 2; ++t) {
        unsigned natural[64];
        // jpeg_add_quant_table expects natural order, while the DQT pair is in zigzag order. The
        // scale of 100 leaves the values unchanged.
        for (int k = 0; k < 64; ++k) natural[kZigzagToNatural[k]] = pair[5 + 69 * t + k];
        jpeg_add_quant_table(&cinfo, t, natural, 100, TRUE);
    }
    // Declared outside the if because cinfo keeps a pointer to it until compression ends.
    jpeg_scan_info scans[3];
    if (o.scanPerComponent) {
        for (int c = 0; c < 3; ++c) {
            scans[c] = jpeg_scan_info{};
            scans[c].comps_in_scan = 1;
            scans[c].component_index[0] = c;
            scans[c].Ss = 0;
            scans[c].Se = 63;
        }
        cinfo.scan_info = scans;
        cinfo.num_scans = 3;
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (o.keepAppAndCom) {
        const char comment[] = "test frame";
        // Markers can be written only between jpeg_start_compress and the first image rows. The -
        // 1 leaves out the terminating zero.
        jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(comment), sizeof comment - 1);
    }
    const int vmax = cinfo.comp_info[0].v_samp_factor;
    // Raw input goes in whole MCU rows: 16 luma lines for 4:2:0, otherwise 8.
    const int rowsPerPass = 8 * vmax;
    std::vector<JSAMPROW> rows[3];
    for (int c = 0; c < 3; ++c) rows[c].resize(static_cast<std::size_t>(8 * cinfo.comp_info[c].v_samp_factor));
    static std::vector<BYTE> blank(4096, 128);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPARRAY arrays[3];
        for (int c = 0; c < 3; ++c) {
            const int n = static_cast<int>(rows[c].size());
            const int first = static_cast<int>(cinfo.next_scanline) * cinfo.comp_info[c].v_samp_factor / vmax;
            for (int i = 0; i < n; ++i) {
                const int y = std::min(first + i, g.h[c] - 1);
                rows[c][i] = const_cast<BYTE*>(planes.data() + g.offset[c] + static_cast<std::size_t>(y) * g.w[c]);
            }
            arrays[c] = rows[c].data();
        }
        jpeg_write_raw_data(&cinfo, arrays, static_cast<JDIMENSION>(rowsPerPass));
    }
    jpeg_finish_compress(&cinfo);
    // mem and memSize are final only after jpeg_finish_compress. The buffer came from malloc and
    // is not released by jpeg_destroy_compress, hence the free.
    std::vector<BYTE> jpeg(mem, mem + memSize);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);

    std::vector<BYTE> frame = StripTables(jpeg, o.keepAppAndCom);
    if (o.dnl) {
        // SOF0 lines to 0, DNL before EOI.
        for (std::size_t p = 2; p + 9 < frame.size(); ++p) {
            if (frame[p] == 0xFF && frame[p + 1] == 0xC0) {
                // Bytes 5 and 6 of SOF0 hold the line count, after marker, length and precision.
                frame[p + 5] = 0;
                frame[p + 6] = 0;
                break;
            }
        }
        const BYTE dnl[] = {0xFF, 0xDC, 0x00, 0x04, static_cast<BYTE>(l.lines >> 8), static_cast<BYTE>(l.lines & 0xFF)};
        // StripTables ends the frame with EOI, so end() - 2 is the place just before it.
        frame.insert(frame.end() - 2, std::begin(dnl), std::end(dnl));
    }
    return frame;
}

// Puts the DQT pair and the Huffman block directly after SOI, ahead of the segments that use them.
// The frame must hold at least those two SOI bytes.
std::vector<BYTE> InsertTables(const std::vector<BYTE>& frame, int qualityIndex)
{
    std::vector<BYTE> out(frame.begin(), frame.begin() + 2);
    const BYTE* pair = QuantizationPair(qualityIndex);
    out.insert(out.end(), pair, pair + kDqtPairSize);
    out.insert(out.end(), kHuffmanTableBlock.begin(), kHuffmanTableBlock.end());
    out.insert(out.end(), frame.begin() + 2, frame.end());
    return out;
}

bool ReferenceDecode(const std::vector<BYTE>& hjpg, const JpegFrameLayout& layout, std::vector<BYTE>& planes)
{
    const PlaneGeometry g = Geometry(layout);
    planes.assign(JpegPlanesSize(layout), 0);
    tjhandle h = tjInitDecompress();
    unsigned char* dst[3];
    int strides[3];
    for (int c = 0; c < 3; ++c) {
        dst[c] = planes.data() + g.offset[c];
        // Strides equal to the plane widths give the same packed layout as MakePicture, so the
        // buffers compare byte by byte.
        strides[c] = g.w[c];
    }
    const int rc = tjDecompressToYUVPlanes(h, hjpg.data(), static_cast<unsigned long>(hjpg.size()), dst, layout.width,
                                           strides, layout.lines, TJFLAG_ACCURATEDCT);
    tjDestroy(h);
    return rc == 0;
}

}  // namespace quil::test
