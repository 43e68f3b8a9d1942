/*
 * Decodes one JPEG at a time through a libjpeg-turbo handle that the object owns and keeps between
 * frames. Decode is the entry point: it hands the work to DecodeWith and swaps in a new handle
 * when that fails. DecodeWith compares the header with the wanted size before the library writes
 * to the output, so a mismatched frame leaves the picture untouched. The reason for a failure goes
 * to m_error, which has meaning only after Decode has returned false.
 */
#include "gst/turbo_field_decoder.h"

#include <turbojpeg.h>

#include <cstring>

int BytesPerPixel(PackedLayout layout) { return layout == PackedLayout::Bgrx ? 4 : 3; }

TurboFieldDecoder::TurboFieldDecoder() : m_handle(tjInitDecompress()) {}

TurboFieldDecoder::~TurboFieldDecoder()
{
    if (m_handle) tjDestroy(static_cast<tjhandle>(m_handle));
}

bool TurboFieldDecoder::Decode(const std::uint8_t* jpeg, std::size_t size, bool field, PackedLayout layout,
                               std::uint8_t* out, int width, int height, int stride)
{
    if (DecodeWith(jpeg, size, field, layout, out, width, height, stride)) return true;
    // A frame that failed inside libjpeg-turbo can leave the handle half-way
    // through a header, refusing every frame after it: the next frame gets
    // a fresh one.
    if (m_handle) tjDestroy(static_cast<tjhandle>(m_handle));
    m_handle = tjInitDecompress();
    return false;
}

bool TurboFieldDecoder::DecodeWith(const std::uint8_t* jpeg, std::size_t size, bool field, PackedLayout layout,
                                   std::uint8_t* out, int width, int height, int stride)
{
    auto* handle = static_cast<tjhandle>(m_handle);
    if (!handle) {
        m_error = "no decoder";
        return false;
    }
    int frameWidth = 0, frameHeight = 0, subsampling = 0, colourspace = 0;
    if (size == 0 || tjDecompressHeader3(handle, jpeg, static_cast<unsigned long>(size), &frameWidth, &frameHeight,
                                         &subsampling, &colourspace) != 0) {
        m_error = "not a JPEG frame";
        return false;
    }
    // A 640x480 field request expects 240 coded lines. An odd height is refused below, because
    // halving it would leave one output row without a source line.
    const int lines = field ? height / 2 : height;
    if (frameWidth != width || frameHeight != lines || (field && height % 2 != 0)) {
        m_error = "frame of " + std::to_string(frameWidth) + "x" + std::to_string(frameHeight) + " for " +
                  (field ? "a field of " : "") + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    // A field lands on the even lines; each is then copied below itself.
    const int pitch = field ? stride * 2 : stride;
    const int format = layout == PackedLayout::Bgrx ? TJPF_BGRX : TJPF_RGB;
    if (tjDecompress2(handle, jpeg, static_cast<unsigned long>(size), out, frameWidth, pitch, frameHeight, format, 0) !=
        0) {
        m_error = tjGetErrorStr2(handle);
        return false;
    }
    if (field) {
        const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(BytesPerPixel(layout));
        // With a stride of 1920, y = 3 copies the row at byte 11520 to byte 13440. Only the pixel
        // bytes are copied, so padding at the row's end is left alone.
        for (int y = 0; y < frameHeight; ++y) std::memcpy(out + (2 * y + 1) * stride, out + 2 * y * stride, row);
    }
    return true;
}
