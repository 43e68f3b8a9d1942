// The driver's baseline JPEG decoder for the capture chip's frames.
//
// The chip's frames carry no tables: the decoder takes its quantisation
// tables from the current quality index's DQT pair and its Huffman tables
// from the built-in block (driver/jpeg/qtables.h), and rejects any table
// segment inside a frame.
//
// Use:
//   JpegDecoder dec;
//   dec.SetQuantizationTable(qualityIndex);   // at stream set-up
//   dec.SetLayout({width, lines, JpegChroma::Yuv420});
//   dec.JpegDecodeFrame(frame, frameLength, buffer, bufferSize);
//
// What goes in: one frame as the chip sends it (SOI, optional APPn/COM,
// SOF0, optional DRI, SOS, entropy-coded data with optional RSTn, optional
// DNL, EOI; the data may stop short). What comes out: the planes Y, U, V in
// the frame's component order, each right after the previous: Y is
// width x lines, U and V are width/2 x lines/2 (4:2:0) or width/2 x lines
// (4:2:2). JpegPlanesSize(layout) is the buffer size that takes them.
//
// A frame is decoded only when it matches the layout: baseline 8-bit, the
// layout's width and lines (or 0 lines and a DNL giving them), three
// components with distinct ids 0-15 and the layout's sampling, defined
// tables. Anything else is rejected and nothing is written past the buffer.
// Decoding may have written part of the planes of a rejected frame.
//
// HJPG frames (the same frames with the DQT pair and the Huffman block
// inserted after SOI) decode after SetAcceptTableSegments(true): their DQT
// and DHT segments then replace the loaded tables instead of failing the
// frame. JpegReadFrameLayout() reads a frame's layout from its SOF0.
//
// Not thread-safe: one frame at a time per decoder object.
#pragma once

#include "driver/jpeg/jhuff.h"
#include "driver/jpeg/jidct.h"
#include "driver/jpeg/jio.h"
#include "platform/types.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quil {

enum class JpegChroma { Yuv420, Yuv422 };

struct JpegFrameLayout {
    int width = 0;
    int lines = 0;  // the JPEG image's height (240 for the 480-line formats)
    JpegChroma chroma = JpegChroma::Yuv420;
};

// The layout a frame's SOF0 describes (4:2:2 when the first component is
// sampled 2x1, else 4:2:0). False when no SOF0 precedes the first SOS.
bool JpegReadFrameLayout(const BYTE* frame, std::size_t length, JpegFrameLayout* layout);

// Bytes of the three planes of `layout`.
std::size_t JpegPlanesSize(const JpegFrameLayout& layout);

enum class JpegError {
    None,
    NoTables,          // quantisation or Huffman table missing
    TableInFrame,      // DQT, DHT or another table segment inside a frame
    BadMarker,         // a marker the decoder does not accept
    BadHeader,         // malformed segment
    LayoutMismatch,    // geometry, sampling or ids differ from the layout
    BufferTooSmall,    // the planes do not fit the caller's buffer
    BadCode,           // undecodable Huffman code
    CoefficientIndex,  // AC coefficient index past 63
    RestartNumber,     // restart marker with the wrong number
    MarkerInScan,      // a marker inside the entropy-coded data
    Truncated,         // the data ends before the last MCU
    Incomplete,        // no scan, or not every component decoded
};

class JpegDecoder {
public:
    JpegDecoder();

    // Loads the DQT pair of `qualityIndex` (0-11) and the built-in Huffman
    // block. False only when a table does not build.
    bool SetQuantizationTable(int qualityIndex);
    // Dequantisation tables from DQT segments (one or more, back to back).
    bool JpegReadDqt(const BYTE* segments, std::size_t length);
    // Huffman tables from DHT segments (one or more, back to back).
    bool JpegReadDht(const BYTE* segments, std::size_t length);
    // Frees the tables; decoding then fails until they are loaded again.
    void JpegFreeResource();

    void SetLayout(const JpegFrameLayout& layout) { layout_ = layout; }
    const JpegFrameLayout& Layout() const { return layout_; }
    void SetIdctPath(IdctPath path);
    // Whether DQT and DHT segments inside a frame load tables (HJPG frames)
    // rather than fail it (the chip's frames; the default).
    void SetAcceptTableSegments(bool accept) { acceptTables_ = accept; }

    // Decodes one frame into `buffer` (`bufferSize` bytes). TRUE when the
    // frame was decoded completely; *planeBytes (optional) then holds the
    // bytes of the planes.
    BOOL JpegDecodeFrame(const BYTE* frame, std::size_t length, BYTE* buffer, std::size_t bufferSize,
                         std::size_t* planeBytes = nullptr);
    JpegError LastError() const { return error_; }

private:
    struct Component {
        int id = 0;
        int h = 1, v = 1;
        int tq = 0;
        std::size_t offset = 0;
        int planeWidth = 0, planeHeight = 0;
        bool decoded = false;
    };
    struct ScanComponent {
        int index = 0;  // into components_
        const HuffmanTable* dc = nullptr;
        const HuffmanTable* ac = nullptr;
        const std::uint16_t* quant = nullptr;
        std::int32_t prediction = 0;
    };

    // Headers and markers (jdec.cpp).
    bool ReadSof();
    bool ReadSos();
    bool ReadDri();
    bool ReadDnl();
    bool MakeConsistentFrameSize();
    bool DoMarker(int code);
    int NextMarker();
    bool SkipSegment();
    bool ReadTableSegment(int code);
    // Scan (jdecomp.cpp).
    bool JpegDecodeScan();
    bool DecodeBlock(BitReader& r, ScanComponent& sc, std::int16_t* block, bool* dcOnly);
    // Restart (jsync.cpp).
    bool ReadResync(BitReader& r);
    void ResetCodec();
    bool Fail(JpegError e)
    {
        if (error_ == JpegError::None) error_ = e;
        return false;
    }

    // Tables.
    std::array<std::array<std::uint16_t, 64>, 16> quant_{};  // natural order
    std::array<bool, 16> quantDefined_{};
    std::array<HuffmanTable, 16> dcTables_{};
    std::array<HuffmanTable, 16> acTables_{};
    JpegFrameLayout layout_{};
    IdctBlocksFn idct_;
    bool acceptTables_ = false;

    // Per frame.
    FrameInput in_;
    BYTE* out_ = nullptr;
    std::size_t outSize_ = 0;
    JpegError error_ = JpegError::None;
    bool endOfImage_ = true;
    bool haveFrame_ = false;
    bool scanned_ = false;
    bool awaitingDnl_ = false;
    int precision_ = 0, height_ = 0, width_ = 0;
    int hmax_ = 1, vmax_ = 1;
    int mcusPerRow_ = 0, mcuRows_ = 0;
    int restartInterval_ = 0;
    int nextRestart_ = 0;
    int componentCount_ = 0;
    std::array<Component, 4> components_{};
    int scanCount_ = 0;
    std::array<ScanComponent, 4> scan_{};
};

}  // namespace quil
