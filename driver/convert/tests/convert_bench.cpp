// Each converter at 640 x 480 against libyuv's equivalent: the line
// doubling into I420 against a bilinear 240-to-480 scale, the others against
// libyuv's I420 conversions of an already doubled 640 x 480 picture
// (bottom-up for RGB, as the converters write it).
#include "driver/convert/map.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

using namespace quil;

// The 480-line picture is made from 240 decoded lines, so the input holds 640 x 240 luma samples
// followed by two chroma planes of 320 x 120, 230400 bytes in all.
constexpr int kW = 640, kH = 480, kField = 240;

// The random bytes come from a fixed seed, so each run and both sides of a comparison convert the
// same picture.
const std::vector<BYTE>& Field()
{
    static const std::vector<BYTE> planes = [] {
        std::vector<BYTE> p(SourcePlanesSize(kW, kH, false));
        std::mt19937 rng(1);
        for (BYTE& b : p) b = static_cast<BYTE>(rng());
        return p;
    }();
    return planes;
}

// libyuv's I420 conversions take a full 480-line picture, so the field is doubled here with the
// driver's own I420 converter. The doubling is therefore no part of libyuv's timed work, while the
// driver's converters start from the 240-line field.
const std::vector<BYTE>& Doubled()
{
    static const std::vector<BYTE> planes = [] {
        std::vector<BYTE> p(ImageSize(OutputFormat::I420, kW, kH));
        ConverterTables t;
        ConvertJob job{Field().data(), Field().size(), kW, kH, p.data(), p.size()};
        mapHU20toI420(t, job);
        return p;
    }();
    return planes;
}

const ConverterTables& Tables()
{
    static const ConverterTables t = [] {
        ConverterTables x;
        HV3310CAM_BuildYUVToRGB24(x);
        HV3310CAM_BuildYUVToRGB555(x);
        InitDDAFactor(x);
        return x;
    }();
    return t;
}

// The output buffer and the job are set up before the loop, so allocation is not timed and each
// pass overwrites the same memory.
void Own(benchmark::State& state, OutputFormat format)
{
    std::vector<BYTE> out(ImageSize(format, kW, kH));
    const ConvertJob job{Field().data(), Field().size(), kW, kH, out.data(), out.size()};
    for (auto _ : state) {
        ConvertFrame(Tables(), format, job);
        // Nothing reads the output, so this tells the compiler that the buffer is used and the
        // writes to it must stay.
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Own_I420(benchmark::State& s) { Own(s, OutputFormat::I420); }
void BM_Own_YUY2(benchmark::State& s) { Own(s, OutputFormat::YUY2); }
void BM_Own_RGB555(benchmark::State& s) { Own(s, OutputFormat::RGB555); }
void BM_Own_RGB24(benchmark::State& s) { Own(s, OutputFormat::RGB24); }

void BM_Libyuv_I420Scale(benchmark::State& state)
{
    const BYTE* y = Field().data();
    // The planes lie one behind the other without padding: luma takes 640 * 240 = 153600 bytes, so
    // U starts there and V starts 320 * 120 bytes later, at 192000.
    const BYTE* u = y + kW * kField;
    const BYTE* v = u + (kW / 2) * (kField / 2);
    std::vector<BYTE> out(ImageSize(OutputFormat::I420, kW, kH));
    BYTE* oy = out.data();
    BYTE* ou = oy + kW * kH;
    BYTE* ov = ou + (kW / 2) * (kH / 2);
    for (auto _ : state) {
        // The width stays the same and only the height doubles: luma goes from 240 to 480 lines,
        // chroma from 120 to 240.
        libyuv::I420Scale(y, kW, u, kW / 2, v, kW / 2, kW, kField, oy, kW, ou, kW / 2, ov, kW / 2, kW, kH,
                          libyuv::kFilterBilinear);
        benchmark::DoNotOptimize(out.data());
    }
}

// Runs one libyuv conversion on the doubled picture. The sign is applied to the height: libyuv
// reads a negative height as a request to flip the picture, which gives the bottom-up order of the
// RGB converters.
template <class Fn>
void Libyuv(benchmark::State& state, int bytesPerPixel, int sign, Fn fn)
{
    const BYTE* y = Doubled().data();
    const BYTE* u = y + kW * kH;
    const BYTE* v = u + (kW / 2) * (kH / 2);
    std::vector<BYTE> out(static_cast<std::size_t>(kW * kH * bytesPerPixel));
    for (auto _ : state) {
        // The destination stride is in bytes, for example 640 * 3 = 1920 for RGB24, and stays
        // positive even when the height is negative.
        fn(y, kW, u, kW / 2, v, kW / 2, out.data(), kW * bytesPerPixel, kW, sign * kH);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Libyuv_I420ToYUY2(benchmark::State& s) { Libyuv(s, 2, 1, libyuv::I420ToYUY2); }
void BM_Libyuv_I420ToARGB1555(benchmark::State& s) { Libyuv(s, 2, -1, libyuv::I420ToARGB1555); }
void BM_Libyuv_I420ToRGB24(benchmark::State& s) { Libyuv(s, 3, -1, libyuv::I420ToRGB24); }

// The shared machines are noisy: a converter and its reference timed in
// turns within one run, each frame's pair under the same load, give a ratio
// that separate runs cannot. Counters: the medians and their ratio.
template <class Own, class Ref>
void SideBySide(benchmark::State& state, Own own, Ref ref)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> ownUs, refUs;
    // steady_clock never runs backwards, so a change of the system time during a run cannot yield
    // a negative or inflated sample.
    auto time = [](auto& fn) {
        const auto t0 = Clock::now();
        fn();
        return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    };
    // Which runs first alternates, so neither always finds the caches as
    // the other left them.
    bool ownFirst = true;
    for (auto _ : state) {
        if (ownFirst) {
            ownUs.push_back(time(own));
            refUs.push_back(time(ref));
        } else {
            refUs.push_back(time(ref));
            ownUs.push_back(time(own));
        }
        ownFirst = !ownFirst;
    }
    // nth_element only puts the middle value in its place and leaves the rest unsorted, which is
    // enough here. With an even count this is the upper of the two middle values: of 4 samples it
    // takes the third smallest. The vector must not be empty.
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double o = median(ownUs), r = median(refUs);
    state.counters["own_us"] = o;
    state.counters["libyuv_us"] = r;
    // A ratio below 1 means the driver's converter was the faster: 50 us against 100 us gives 0.5.
    state.counters["ratio"] = o / r;
}

void BM_SideBySide_I420(benchmark::State& state)
{
    // Each side writes to a buffer of its own, both of the same size.
    std::vector<BYTE> out(ImageSize(OutputFormat::I420, kW, kH)), ref(out.size());
    const BYTE* y = Field().data();
    const BYTE* u = y + kW * kField;
    const BYTE* v = u + (kW / 2) * (kField / 2);
    BYTE* oy = ref.data();
    BYTE* ou = oy + kW * kH;
    BYTE* ov = ou + (kW / 2) * (kH / 2);
    const ConvertJob job{Field().data(), Field().size(), kW, kH, out.data(), out.size()};
    SideBySide(
        state,
        [&] {
            ConvertFrame(Tables(), OutputFormat::I420, job);
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            libyuv::I420Scale(y, kW, u, kW / 2, v, kW / 2, kW, kField, oy, kW, ou, kW / 2, ov, kW / 2, kW, kH,
                              libyuv::kFilterBilinear);
            benchmark::DoNotOptimize(ref.data());
        });
}

void BM_SideBySide_YUY2(benchmark::State& state)
{
    std::vector<BYTE> out(ImageSize(OutputFormat::YUY2, kW, kH)), ref(out.size());
    // Fetched before the timed loop, so building the doubled picture does not count against either
    // side.
    const BYTE* y = Doubled().data();
    const BYTE* u = y + kW * kH;
    const BYTE* v = u + (kW / 2) * (kH / 2);
    const ConvertJob job{Field().data(), Field().size(), kW, kH, out.data(), out.size()};
    SideBySide(
        state,
        [&] {
            ConvertFrame(Tables(), OutputFormat::YUY2, job);
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            libyuv::I420ToYUY2(y, kW, u, kW / 2, v, kW / 2, ref.data(), kW * 2, kW, kH);
            benchmark::DoNotOptimize(ref.data());
        });
}

// The benchmark's own time covers both conversions of a pass, so the counters are the figures to
// read. The longer minimum time gives the medians more samples.
BENCHMARK(BM_SideBySide_I420)->MinTime(1.0);
BENCHMARK(BM_SideBySide_YUY2)->MinTime(1.0);
BENCHMARK(BM_Own_I420);
BENCHMARK(BM_Libyuv_I420Scale);
BENCHMARK(BM_Own_YUY2);
BENCHMARK(BM_Libyuv_I420ToYUY2);
BENCHMARK(BM_Own_RGB555);
BENCHMARK(BM_Libyuv_I420ToARGB1555);
BENCHMARK(BM_Own_RGB24);
BENCHMARK(BM_Libyuv_I420ToRGB24);

}  // namespace

BENCHMARK_MAIN();
