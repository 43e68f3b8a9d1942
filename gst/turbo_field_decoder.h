// libjpeg-turbo decoding one HJPG frame into top-down packed pixels of the
// wanted size, line-doubling a field: the 640x240 field of the 640x480
// format fills the even lines and each is copied below itself. Plain C++,
// testable without GStreamer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class PackedLayout {
    Rgb,   // R, G, B bytes
    Bgrx,  // B, G, R, unused: a 32-bit pixel 0xffRRGGBB in little-endian memory
};

int BytesPerPixel(PackedLayout layout);

class TurboFieldDecoder {
public:
    TurboFieldDecoder();
    ~TurboFieldDecoder();
    TurboFieldDecoder(const TurboFieldDecoder&) = delete;
    TurboFieldDecoder& operator=(const TurboFieldDecoder&) = delete;

    // The frame must be width x height, or width x height/2 when `field`. A
    // frame that fails costs only itself: the next one decodes as if it had
    // never come.
    bool Decode(const std::uint8_t* jpeg, std::size_t size, bool field, PackedLayout layout, std::uint8_t* out,
                int width, int height, int stride);
    const std::string& LastError() const { return m_error; }

private:
    bool DecodeWith(const std::uint8_t* jpeg, std::size_t size, bool field, PackedLayout layout, std::uint8_t* out,
                    int width, int height, int stride);

    void* m_handle;
    std::string m_error;
};
