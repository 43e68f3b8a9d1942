// One HJPG frame to top-down RGB (R, G, B bytes) of the wanted size. The
// frame's own size must equal it, or be the same width and half the height
// (a field), whose lines are then doubled. Plain C++, testable without
// GStreamer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class HjpgDecoder {
public:
    HjpgDecoder();
    ~HjpgDecoder();
    HjpgDecoder(const HjpgDecoder&) = delete;
    HjpgDecoder& operator=(const HjpgDecoder&) = delete;

    bool Decode(const std::uint8_t* jpeg, std::size_t size, std::uint8_t* rgb, int width, int height, int stride);
    const std::string& LastError() const { return m_error; }

private:
    void* m_handle;
    std::string m_error;
};
