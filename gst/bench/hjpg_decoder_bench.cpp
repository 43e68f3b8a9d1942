// Which decoder hjpgdec should use, on frames the emulated box compresses:
// libjpeg-turbo straight to 32-bit BGRx (line-doubling the 640x480 format's
// field) against the driver's decoder followed by its BGRx converter, both
// re-reading the tables every frame (as the HJPG frames carry them) and as
// hjpgdec runs it (HjpgFieldDecoder: the tables built once for the stream).
//
//   hjpg_decoder_bench --record DIR   writes one HJPG frame per size and
//                                     quality index (the benchmark data)
//   hjpg_decoder_bench [DIR]          times the decoders on them, interleaved,
//                                     and prints medians and ratios
#include "driver/convert/bgrx.h"
#include "driver/jpeg/jdecomp.h"
#include "driver/jpeg/qtables.h"
#include "emulator/box.h"
#include "emulator/picture_stream.h"
#include "gst/hjpg_field_decoder.h"
#include "gst/turbo_field_decoder.h"
#include "service/stream_formats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One recorded frame held in memory. Width and height are those of the output picture, so the
// 480-line format has height 480 here although its JPEG holds 240 lines.
struct Frame {
    std::string name;
    int width = 0, height = 0, quality = 0;
    std::vector<std::uint8_t> hjpg;
};

// The lines the chip compresses for a format: the 480-line picture as one
// 240-line field.
int LinesOf(int height) { return height == 480 ? 240 : height; }

// Record writes under this name and Load looks for it, so both have to build it here. The quality
// index is padded to two digits: 640x480 at index 3 gives hjpg_640x480_q03.jpg.
std::string FileName(int width, int height, int quality)
{
    char name[64];
    std::snprintf(name, sizeof name, "hjpg_%dx%d_q%02d.jpg", width, height, quality);
    return name;
}

// Compresses one frame per HJPG format and quality index on the emulated box. It stops with 1 at
// the first frame too short to hold SOI; files written before that stay in place.
int Record(const fs::path& dir)
{
    fs::create_directories(dir);
    quil::emu::Box box;
    quil::emu::PictureStream stream(box);
    for (const auto& f : quil::svc::kStreamFormats) {
        if (f.kind != quil::svc::FormatKind::Hjpg) continue;
        box.PokeRegister(48, static_cast<std::uint16_t>(f.width));
        box.PokeRegister(49, static_cast<std::uint16_t>(LinesOf(f.height)));
        box.PokeRegister(22, 0x0001);  // 4:2:0
        // Size and chroma stay set for the whole format; only the 64 quantization registers change
        // from one index to the next.
        for (int q = 0; q < quil::kQualityIndexCount; ++q) {
            const auto registers = quil::QuantizationRegisterValues(q);
            for (int i = 0; i < 64; ++i) box.PokeRegister(64 + i, registers[static_cast<std::size_t>(i)]);
            const auto frame = stream.CompressFrame(30);
            if (frame.size() < 2) return 1;
            // As the driver hands HJPG frames on: the tables after SOI.
            std::vector<std::uint8_t> hjpg(frame.begin(), frame.begin() + 2);
            // The pair is chosen by the same index as the register values above, so the tables in
            // the file describe the quantization the frame was compressed with.
            const BYTE* pair = quil::QuantizationPair(q);
            hjpg.insert(hjpg.end(), pair, pair + quil::kDqtPairSize);
            hjpg.insert(hjpg.end(), quil::kHuffmanTableBlock.begin(), quil::kHuffmanTableBlock.end());
            // The rest is taken from behind the frame's own first two bytes, which were copied at
            // the start, so SOI appears once.
            hjpg.insert(hjpg.end(), frame.begin() + 2, frame.end());
            std::ofstream(dir / FileName(f.width, f.height, q), std::ios::binary)
                .write(reinterpret_cast<const char*>(hjpg.data()), static_cast<std::streamsize>(hjpg.size()));
        }
    }
    std::printf("recorded into %s\n", dir.c_str());
    return 0;
}

// Reads back what Record wrote, in the same order of formats and indices. A file that does not
// open is skipped, so a partial recording can still be timed.
std::vector<Frame> Load(const fs::path& dir)
{
    std::vector<Frame> frames;
    for (const auto& f : quil::svc::kStreamFormats) {
        if (f.kind != quil::svc::FormatKind::Hjpg) continue;
        for (int q = 0; q < quil::kQualityIndexCount; ++q) {
            std::ifstream in(dir / FileName(f.width, f.height, q), std::ios::binary);
            if (!in) continue;
            Frame frame{FileName(f.width, f.height, q), f.width, f.height, q, {}};
            frame.hjpg.assign(std::istreambuf_iterator<char>(in), {});
            frames.push_back(std::move(frame));
        }
    }
    return frames;
}

using Clock = std::chrono::steady_clock;

// The mean over one batch: the clock is read once before and once after all calls, so 50 calls in
// 1000 us give 20. The count must not be zero.
template <typename F>
double MicrosecondsPerCall(int calls, F&& f)
{
    const auto t0 = Clock::now();
    for (int i = 0; i < calls; ++i) f();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / calls;
}

// Sorts its own copy, so the caller's order stays. The list must not be empty; nine values give
// the fifth smallest, and an even count gives the upper of the two middle ones.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int Run(const fs::path& dir)
{
    const auto frames = Load(dir);
    if (frames.empty()) {
        std::fprintf(stderr, "no frames in %s (record them with --record)\n", dir.c_str());
        return 1;
    }
    // Built once and outside the timed calls, so neither the colour tables nor the libjpeg-turbo
    // set-up counts in the figures.
    quil::ConverterTables tables;
    quil::HV3310CAM_BuildYUVToRGB24(tables);
    TurboFieldDecoder turbo;
    std::printf("%-24s %7s %12s %14s %14s %8s %8s\n", "frame", "bytes", "turbo us", "own+tables us", "hjpgdec us",
                "ratio", "hjpgdec");
    std::vector<double> ratios, onceRatios;
    for (const Frame& f : frames) {
        const bool field = f.height == 480;
        const int stride = f.width * 4;
        // Full picture height even for a field, because each decoder doubles the lines into it.
        // For 640x480 the stride is 2560 and the buffer 1228800 bytes.
        std::vector<std::uint8_t> out(static_cast<std::size_t>(stride * f.height));
        // The layout counts the lines inside the JPEG, 240 for the 480-line format, and sizes the
        // planes to match.
        const quil::JpegFrameLayout layout{f.width, LinesOf(f.height), quil::JpegChroma::Yuv420};
        std::vector<std::uint8_t> planes(quil::JpegPlanesSize(layout));
        // Every frame's tables read again, as the frames carry them.
        quil::JpegDecoder each;
        each.SetAcceptTableSegments(true);
        each.SetLayout(layout);
        // New for each recorded frame, so its first call reads the tables and later calls with the
        // same bytes can reuse them. That one slower call falls into the first of nine rounds,
        // where the median dampens it.
        HjpgFieldDecoder once;
        // The job only describes the buffers and is filled in once; runEach writes new planes
        // behind it before each conversion.
        quil::BgrxJob job{planes.data(), planes.size(), f.width,    LinesOf(f.height),
                          field,         out.data(),    out.size(), stride};
        bool ok = true;
        // The result is gathered with &=, so one failure in any round survives until the check
        // after the timing.
        auto runTurbo = [&] {
            ok &= turbo.Decode(f.hjpg.data(), f.hjpg.size(), field, PackedLayout::Bgrx, out.data(), f.width, f.height,
                               stride);
        };
        auto runEach = [&] {
            ok &= each.JpegDecodeFrame(f.hjpg.data(), f.hjpg.size(), planes.data(), planes.size()) != 0;
            ok &= quil::ConvertPlanesToBgrx(tables, job);
        };
        auto runOnce = [&] {
            ok &= once.Decode(f.hjpg.data(), f.hjpg.size(), field, out.data(), f.width, f.height, stride);
        };
        // Pictures above 200000 pixels get fewer calls per round: 640x480 has 307200 and takes 20,
        // while 320x240 has 76800 and takes 50.
        const int calls = f.width * f.height > 200000 ? 20 : 50;
        std::vector<double> t, e, o;
        for (int round = 0; round < 9; ++round) {  // interleaved: the machine's load hits all three alike
            t.push_back(MicrosecondsPerCall(calls, runTurbo));
            e.push_back(MicrosecondsPerCall(calls, runEach));
            o.push_back(MicrosecondsPerCall(calls, runOnce));
        }
        if (!ok) {
            std::fprintf(stderr, "%s does not decode\n", f.name.c_str());
            return 1;
        }
        const double mt = Median(t), me = Median(e), mo = Median(o);
        // Both ratios have libjpeg-turbo's time below the line, so a value under 1 means the
        // driver's decoder was quicker: 700 us against 1000 us gives 0.70.
        ratios.push_back(me / mt);
        onceRatios.push_back(mo / mt);
        std::printf("%-24s %7zu %12.1f %14.1f %14.1f %8.2f %8.2f\n", f.name.c_str(), f.hjpg.size(), mt, me, mo, me / mt,
                    mo / mt);
    }
    // Each frame that got this far added one value to both lists, and an empty set of frames
    // returned early, so the medians and extremes have something to read.
    std::printf("own / turbo: median %.2f (%.2f-%.2f); as hjpgdec runs it: median %.2f (%.2f-%.2f)\n", Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                Median(onceRatios), *std::min_element(onceRatios.begin(), onceRatios.end()),
                *std::max_element(onceRatios.begin(), onceRatios.end()));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Recording needs both the flag and a directory. Without arguments the frames are read from
    // QUIL_HJPG_FRAMES.
    if (argc >= 3 && std::string(argv[1]) == "--record") return Record(argv[2]);
    return Run(argc >= 2 ? argv[1] : QUIL_HJPG_FRAMES);
}
