// The decoder against libjpeg-turbo on the same chip frames. libjpeg-turbo
// gets the HJPG form (tables inserted) and decodes to planes, the same
// output the decoder writes, with its accurate integer transform.
#include "driver/jpeg/jdecomp.h"
#include "driver/jpeg/qtables.h"
#include "driver/jpeg/tests/chip_frames.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <map>
#include <utility>

namespace {

using namespace quil;

struct Frames {
    JpegFrameLayout layout;
    int qualityIndex = 0;
    std::vector<BYTE> chip, hjpg;
};

const Frames& FramesFor(int width, int quality)
{
    static std::map<std::pair<int, int>, Frames> cache;
    Frames& f = cache[{width, quality}];
    // An empty chip frame marks an entry that operator[] has just created. References into a
    // std::map survive later insertions, so the returned one stays valid as more sizes are added.
    if (f.chip.empty()) {
        f.layout = {width, 240, JpegChroma::Yuv420};
        f.qualityIndex = QualityIndexFromQuality(quality);
        test::ChipFrameOptions o;
        o.layout = f.layout;
        o.qualityIndex = f.qualityIndex;
        f.chip = test::EncodeChipFrame(test::MakePicture(f.layout, 1), o);
        f.hjpg = test::InsertTables(f.chip, f.qualityIndex);
    }
    return f;
}

void BM_OwnDecoder(benchmark::State& state)
{
    const Frames& f = FramesFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    JpegDecoder dec;
    dec.SetQuantizationTable(f.qualityIndex);
    dec.SetLayout(f.layout);
    std::vector<BYTE> planes(JpegPlanesSize(f.layout));
    for (auto _ : state) {
        if (!dec.JpegDecodeFrame(f.chip.data(), f.chip.size(), planes.data(), planes.size())) {
            state.SkipWithError("frame did not decode");
            break;
        }
        benchmark::DoNotOptimize(planes.data());
    }
    state.counters["frame_bytes"] = static_cast<double>(f.chip.size());
}

void BM_LibjpegTurbo(benchmark::State& state)
{
    const Frames& f = FramesFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    tjhandle h = tjInitDecompress();
    std::vector<BYTE> planes(JpegPlanesSize(f.layout));
    const int w = f.layout.width, lines = f.layout.lines;
    // Planes lie back to back without row padding: at width 640 luminance takes 153600 bytes, so
    // the chrominance planes start at 153600 and 192000.
    unsigned char* dst[3] = {planes.data(), planes.data() + w * lines,
                             planes.data() + w * lines + (w / 2) * (lines / 2)};
    int strides[3] = {w, w / 2, w / 2};
    for (auto _ : state) {
        // The call returns 0 on success, so any other value ends the run with an error.
        if (tjDecompressToYUVPlanes(h, f.hjpg.data(), static_cast<unsigned long>(f.hjpg.size()), dst, w, strides, lines,
                                    TJFLAG_ACCURATEDCT) != 0) {
            state.SkipWithError("reference did not decode");
            break;
        }
        benchmark::DoNotOptimize(planes.data());
    }
    tjDestroy(h);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int width : {640, 320}) {
        for (int quality : {0, 6000, 10000}) b->Args({width, quality});
    }
    b->ArgNames({"width", "quality"});
}

BENCHMARK(BM_OwnDecoder)->Apply(Sizes);
BENCHMARK(BM_LibjpegTurbo)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
