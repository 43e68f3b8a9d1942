/*
 * Decodes one JPEG through libjpeg-turbo into the caller's RGB buffer, reading the header first so
 * that a frame of the wrong size is refused before any pixel is written. The handle made in the
 * constructor serves all calls. A failed call leaves its reason in m_error, which a later success
 * does not clear.
 */
#include "gst/hjpg_decode.h"

#include <turbojpeg.h>

#include <cstring>

HjpgDecoder::HjpgDecoder() : m_handle(tjInitDecompress()) {}

HjpgDecoder::~HjpgDecoder()
{
    if (m_handle) tjDestroy(static_cast<tjhandle>(m_handle));
}

bool HjpgDecoder::Decode(const std::uint8_t* jpeg, std::size_t size, std::uint8_t* rgb, int width, int height,
                         int stride)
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
    // A 640x240 frame asked for as 640x480 counts as a field, since 240 * 2 is 480.
    const bool field = frameWidth == width && frameHeight * 2 == height;
    if (frameWidth != width || (frameHeight != height && !field)) {
        m_error = "frame of " + std::to_string(frameWidth) + "x" + std::to_string(frameHeight) + " for " +
                  std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    // A field lands on the even lines; each is then copied below itself.
    const int pitch = field ? stride * 2 : stride;
    if (tjDecompress2(handle, jpeg, static_cast<unsigned long>(size), rgb, frameWidth, pitch, frameHeight, TJPF_RGB, 0) != 0) {
        m_error = tjGetErrorStr2(handle);
        return false;
    }
    if (field)
        for (int y = 0; y < frameHeight; ++y)
            std::memcpy(rgb + (2 * y + 1) * stride, rgb + 2 * y * stride, static_cast<std::size_t>(width) * 3);
    return true;
}
