/*
 * Decodes one 4:2:0 JPEG into planes with the driver's decoder, then converts the planes to BGRx,
 * doubling the lines of a field. Tables found right after SOI are compared with the ones kept from
 * an earlier frame; if the bytes match, the frame is decoded without them. A decoder failure
 * forgets the kept tables, so the next frame has its own read. Planes, tables and error text are
 * shared between calls.
 */
#include "gst/hjpg_field_decoder.h"

#include "driver/convert/bgrx.h"
#include "driver/jpeg/qtables.h"

#include <cstring>

namespace {

// Where the driver puts the tables of an HJPG frame: a DQT pair and the
// Huffman block right after SOI, the frame's own segments after them.
constexpr std::size_t kTablesAt = 2;
constexpr std::size_t kTableBytes = quil::kDqtPairSize + quil::kHuffmanBlockSize;

// The size is tested first, which keeps the marker reads inside the buffer. A frame with its
// tables placed elsewhere is still decoded, but has them read each time.
bool CarriesTablesAfterSoi(const std::uint8_t* jpeg, std::size_t size)
{
    const std::uint8_t* t = jpeg + kTablesAt;
    return size > kTablesAt + kTableBytes + 2 && t[0] == 0xFF && t[1] == 0xDB && t[quil::kDqtPairSize] == 0xFF &&
           t[quil::kDqtPairSize + 1] == 0xC4 && t[kTableBytes] == 0xFF;
}

}  // namespace

HjpgFieldDecoder::HjpgFieldDecoder() { quil::HV3310CAM_BuildYUVToRGB24(m_tables); }

bool HjpgFieldDecoder::Fail(std::string error)
{
    m_error = std::move(error);
    return false;
}

bool HjpgFieldDecoder::Decode(const std::uint8_t* jpeg, std::size_t size, bool field, std::uint8_t* out, int width,
                              int height, int stride)
{
    const int lines = field ? height / 2 : height;
    quil::JpegFrameLayout frame;
    if (!jpeg || !quil::JpegReadFrameLayout(jpeg, size, &frame)) return Fail("not a JPEG frame");
    if (frame.width != width || frame.lines != lines || (field && height % 2 != 0) ||
        frame.chroma != quil::JpegChroma::Yuv420)
        return Fail("frame of " + std::to_string(frame.width) + "x" + std::to_string(frame.lines) + " for " +
                    (field ? "a field of " : "") + std::to_string(width) + "x" + std::to_string(height));
    const quil::JpegFrameLayout layout{width, lines, quil::JpegChroma::Yuv420};
    // Layout and planes are redone only when the size changes, and always together, so the planes
    // fit what the decoder writes.
    if (m_decoder.Layout().width != width || m_decoder.Layout().lines != lines) {
        m_decoder.SetLayout(layout);
        m_planes.resize(quil::JpegPlanesSize(layout));
    }

    const bool known = CarriesTablesAfterSoi(jpeg, size) && m_knownTables.size() == kTableBytes &&
                       std::memcmp(jpeg + kTablesAt, m_knownTables.data(), kTableBytes) == 0;
    bool decoded;
    if (known) {
        // The decoder holds these tables: the frame goes in without them.
        m_bare.resize(size - kTableBytes);
        m_bare[0] = 0xFF;
        m_bare[1] = 0xD8;
        std::memcpy(m_bare.data() + 2, jpeg + kTablesAt + kTableBytes, size - kTablesAt - kTableBytes);
        m_decoder.SetAcceptTableSegments(false);
        decoded = m_decoder.JpegDecodeFrame(m_bare.data(), m_bare.size(), m_planes.data(), m_planes.size()) != 0;
        ++m_framesOnTables;
    } else {
        m_knownTables.clear();
        m_decoder.SetAcceptTableSegments(true);
        decoded = m_decoder.JpegDecodeFrame(jpeg, size, m_planes.data(), m_planes.size()) != 0;
        // Kept only once the whole frame has decoded. Otherwise the list stays empty and the next
        // frame takes this branch again.
        if (decoded && CarriesTablesAfterSoi(jpeg, size))
            m_knownTables.assign(jpeg + kTablesAt, jpeg + kTablesAt + kTableBytes);
        m_framesOnTables = 0;
    }
    if (!decoded) {
        // A damaged frame may have left half-read tables behind.
        m_knownTables.clear();
        return Fail("decoder error " + std::to_string(static_cast<int>(m_decoder.LastError())));
    }
    // The line count is the field's while the buffer size covers the full picture: a 640x480 field
    // has 240 lines and 1228800 output bytes.
    const quil::BgrxJob job{m_planes.data(),
                            m_planes.size(),
                            width,
                            lines,
                            field,
                            out,
                            static_cast<std::size_t>(stride) * static_cast<std::size_t>(height),
                            stride};
    if (!quil::ConvertPlanesToBgrx(m_tables, job)) return Fail("cannot convert the frame");
    return true;
}
