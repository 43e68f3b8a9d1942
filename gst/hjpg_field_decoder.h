// The driver's own JPEG decoder and its BGRx converter on one HJPG frame:
// top-down 32-bit BGRx of the wanted size, a field (the 640x240 of the
// 640x480 format) line-doubled by the converter. The tables the frames
// carry are built when they first arrive or change, not for every frame.
// Faster than libjpeg-turbo on the box's frames (gst/bench/
// hjpg_decoder_bench). Plain C++, testable without GStreamer.
#pragma once

#include "driver/convert/map.h"
#include "driver/jpeg/jdecomp.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class HjpgFieldDecoder {
public:
    HjpgFieldDecoder();

    // The frame must be width x height, or width x height/2 when `field`;
    // 4:2:0, as the box compresses every HJPG format.
    bool Decode(const std::uint8_t* jpeg, std::size_t size, bool field, std::uint8_t* out, int width, int height,
                int stride);
    const std::string& LastError() const { return m_error; }
    // Frames decoded since the tables were last built (for tests).
    unsigned long FramesOnBuiltTables() const { return m_framesOnTables; }

private:
    bool Fail(std::string error);

    quil::JpegDecoder m_decoder;
    quil::ConverterTables m_tables;
    std::vector<std::uint8_t> m_planes;
    std::vector<std::uint8_t> m_knownTables;  // the table segments the decoder holds
    std::vector<std::uint8_t> m_bare;         // a frame without its table segments
    unsigned long m_framesOnTables = 0;
    std::string m_error;
};
