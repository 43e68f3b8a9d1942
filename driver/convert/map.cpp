// Frame loops of the converters: which source lines make each output line
// (line doubling, interpolation, chroma sharing), orientation and sizes.
#include "driver/convert/map.h"

#include "driver/convert/convert_rows.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

namespace quil {

using namespace convert;

#if defined(__x86_64__) || defined(__i386__)
namespace convert {

// Averages 16 bytes at a time without widening them. For 5 and 8: 5 & 8 = 0, (5 ^ 8) >> 1 = 6,
// giving 6, the same as 13 >> 1.
void AverageRowSse2(const BYTE* a, const BYTE* b, BYTE* dst, int width)
{
    // SSE2 has no byte shift. The 16-bit shift moves the upper byte's lowest bit into the lower
    // byte's top bit, and this mask clears it.
    const __m128i low7 = _mm_set1_epi8(0x7F);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        // floor((a + b) / 2) = (a & b) + ((a ^ b) >> 1)
        const __m128i half = _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(va, vb), 1), low7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_add_epi8(_mm_and_si128(va, vb), half));
    }
    // Finishes the last 1 to 15 bytes, or the whole row when it is narrower than 16, so nothing
    // past width is read or written.
    if (x < width) AverageRowC(a + x, b + x, dst + x, width - x);
}

}  // namespace convert
#endif

namespace {

constexpr int kFieldLines = 240;

using LinesFn = void (*)(const LineGroup&, const ConverterTables&);
using AverageRowFn = void (*)(const BYTE*, const BYTE*, BYTE*, int);

// Clearing t.simd forces the plain kernels even on a processor that has AVX2.
bool Avx2(const ConverterTables& t) { return t.simd && ConverterAvx2Available(); }

// Decides by t.simd alone, with no processor check, because SSE2 belongs to the x86-64 baseline.
AverageRowFn AverageRow(const ConverterTables& t)
{
#if defined(__x86_64__) || defined(__i386__)
    if (t.simd) return AverageRowSse2;
#endif
    (void)t;
    return AverageRowC;
}

// Picks the kernel once per frame, so the group loop makes one indirect call per group. I420 has
// no line kernel and would fall to the RGB24 one; ToPacked is called with the three packed formats
// only.
LinesFn PackedLines(const ConverterTables& t, OutputFormat format)
{
#if defined(__x86_64__) || defined(__i386__)
    if (Avx2(t)) {
        switch (format) {
        case OutputFormat::YUY2: return SIMD_YUV12ToYUY2;
        case OutputFormat::RGB555: return SIMD_YUV12ToRGB16;
        case OutputFormat::RGB24: return SIMD_YUV12ToRGB24;
        default: break;
        }
    }
#endif
    (void)t;
    switch (format) {
    case OutputFormat::YUY2: return Yuy2LinesC;
    case OutputFormat::RGB555: return Rgb555LinesC;
    default: return Rgb24LinesC;
    }
}

// The source planes seen as output lines.
class SourceRows {
public:
    // Locates the planes from the output size, so Fits must have accepted the job first. For 640 x
    // 480 in 4:2:0 there are 240 source lines and 320 x 120 chroma, which puts U at byte 153600
    // and V at 192000.
    SourceRows(const ConverterTables& t, const ConvertJob& job, bool chroma422)
        : tables_(t), width_(job.width), height_(job.height), chroma422_(chroma422), average_(AverageRow(t))
    {
        lines_ = SourceLines(job.width, job.height);
        chromaWidth_ = (job.width + 1) / 2;
        chromaLines_ = chroma422 ? lines_ : (lines_ + 1) / 2;
        y_ = job.planes;
        u_ = y_ + static_cast<std::size_t>(width_) * static_cast<std::size_t>(lines_);
        v_ = u_ + static_cast<std::size_t>(chromaWidth_) * static_cast<std::size_t>(chromaLines_);
        // The two geometry flags exclude each other: doubling needs 640 x 480, interpolation 352 x
        // 288. Neither applies to 4:2:2.
        doubled_ = !chroma422 && lines_ != height_;
        interpolated_ = !chroma422 && width_ == 352 && height_ == kInterpolatedLines;
    }

    int ChromaWidth() const { return chromaWidth_; }
    int ChromaLines() const { return chromaLines_; }

    // Luminance of output line r as one source line or the mean of two.
    LumaLine Line(int r) const
    {
        if (doubled_) {
            const int s = r / 2;
            if (r % 2 == 0 || s + 1 >= lines_) return {YLine(s), nullptr};
            return {YLine(s), YLine(s + 1)};
        }
        // interpolated_ must be tested first, as the flag table has just 288 entries. The bounds
        // on r keep both neighbours inside the plane even if the first or last line is flagged.
        if (interpolated_ && tables_.interpolate[static_cast<std::size_t>(r)] && r > 0 && r + 1 < lines_) {
            return {YLine(r - 1), YLine(r + 1)};
        }
        return {YLine(r), nullptr};
    }
    // Luminance of output line r; a computed line goes to `scratch`.
    const BYTE* Luma(int r, BYTE* scratch) const
    {
        // Makes the same choices as Line(), but computes the mean at once; change the two together
        // or I420 will differ from the packed formats. The scratch buffer must hold width_ bytes
        // and is left untouched when a source line is returned.
        if (doubled_) {
            const int s = r / 2;
            if (r % 2 == 0 || s + 1 >= lines_) return YLine(s);
            average_(YLine(s), YLine(s + 1), scratch, width_);
            return scratch;
        }
        if (interpolated_ && tables_.interpolate[static_cast<std::size_t>(r)] && r > 0 && r + 1 < lines_) {
            average_(YLine(r - 1), YLine(r + 1), scratch, width_);
            return scratch;
        }
        return YLine(r);
    }
    // Chroma line shared by output line r.
    int ChromaLine(int r) const
    {
        if (chroma422_) return r;
        // With doubling, four output lines share a chroma line: 480 lines map to 0-119.
        return doubled_ ? r / 4 : r / 2;
    }
    const BYTE* U(int line) const
    {
        return u_ + static_cast<std::size_t>(line) * static_cast<std::size_t>(chromaWidth_);
    }
    const BYTE* V(int line) const
    {
        return v_ + static_cast<std::size_t>(line) * static_cast<std::size_t>(chromaWidth_);
    }

private:
    const BYTE* YLine(int s) const { return y_ + static_cast<std::size_t>(s) * static_cast<std::size_t>(width_); }

    // Held by reference, so the tables must outlive this object.
    const ConverterTables& tables_;
    int width_, height_, lines_ = 0, chromaWidth_ = 0, chromaLines_ = 0;
    bool chroma422_, doubled_ = false, interpolated_ = false;
    AverageRowFn average_;
    const BYTE *y_ = nullptr, *u_ = nullptr, *v_ = nullptr;
};

// Guards every converter before its first write; the pointer arithmetic that follows relies on it.
// Larger buffers than needed are accepted.
bool Fits(const ConvertJob& job, OutputFormat format, bool chroma422)
{
    if (job.width <= 0 || job.height <= 0 || !job.planes || !job.out) return false;
    // YUY2 stores one U and one V for two pixels, so an odd last pixel has no place.
    if (format == OutputFormat::YUY2 && job.width % 2 != 0) return false;
    // Line doubling exists for 4:2:0 only, so 640 x 480 is refused as 4:2:2.
    if (chroma422 && SourceLines(job.width, job.height) != job.height) return false;
    return job.planesSize >= SourcePlanesSize(job.width, job.height, chroma422) &&
           job.outSize >= ImageSize(format, job.width, job.height);
}

bool ToI420(const ConverterTables& t, const ConvertJob& job, bool chroma422)
{
    if (!Fits(job, OutputFormat::I420, chroma422)) return false;
    const SourceRows src(t, job, chroma422);
    const std::size_t w = static_cast<std::size_t>(job.width);
    for (int r = 0; r < job.height; ++r) {
        BYTE* dst = job.out + static_cast<std::size_t>(r) * w;
        const BYTE* line = src.Luma(r, dst);
        // A computed line was already written into dst, which served as the scratch buffer. Only a
        // plain source line needs copying, and memcpy must not get overlapping buffers.
        if (line != dst) std::memcpy(dst, line, w);
    }
    const std::size_t cw = static_cast<std::size_t>(src.ChromaWidth());
    const int outChromaLines = (job.height + 1) / 2;
    BYTE* u = job.out + w * static_cast<std::size_t>(job.height);
    BYTE* v = u + cw * static_cast<std::size_t>(outChromaLines);
    for (int m = 0; m < outChromaLines; ++m) {
        // 4:2:2 keeps the odd chroma lines; 4:2:0 takes the line of the pair.
        const int line = chroma422 ? std::min(2 * m + 1, src.ChromaLines() - 1) : src.ChromaLine(2 * m);
        std::memcpy(u + static_cast<std::size_t>(m) * cw, src.U(line), cw);
        std::memcpy(v + static_cast<std::size_t>(m) * cw, src.V(line), cw);
    }
    return true;
}

// YUY2, RGB555 and RGB24: lines grouped by the chroma line they share.
bool ToPacked(const ConverterTables& t, const ConvertJob& job, bool chroma422, OutputFormat format)
{
    if (!Fits(job, format, chroma422)) return false;
    // Required even when AVX2 will do the work, since its row tail is finished by the plain kernel
    // that receives these tables.
    if (format == OutputFormat::RGB24 && !t.rgb24Built) return false;
    // The index has 5 bits each of Y, Cb and Cr, hence 2^15 entries.
    if (format == OutputFormat::RGB555 && t.rgb555.size() != 32768) return false;
    const SourceRows src(t, job, chroma422);
    const LinesFn convert = PackedLines(t, format);
    const bool bottomUp = format != OutputFormat::YUY2;
    // Lines follow each other without padding, as ImageSize() counts them.
    const std::size_t pitch = static_cast<std::size_t>(job.width) * (format == OutputFormat::RGB24 ? 3 : 2);
    // One group for the whole frame, refilled for each: clearing a fresh
    // one per group (a string store) took a fifth of a YUY2 frame's time.
    LineGroup g;
    g.width = job.width;
    // The inner loop advances r. It takes at least one line, because r itself matches c, so this
    // loop ends. Groups hold up to four lines when doubled, two for other 4:2:0 pictures and one
    // for 4:2:2.
    for (int r = 0; r < job.height;) {
        g.lines = 0;
        const int c = src.ChromaLine(r);
        g.u = src.U(c);
        g.v = src.V(c);
        for (; r < job.height && g.lines < kMaxLines && src.ChromaLine(r) == c; ++r, ++g.lines) {
            // Replaces both pointers, so no second source line lingers from the previous group.
            g.luma[g.lines] = src.Line(r);
            // RGB is bottom-up: the buffer's first line is the picture's last.
            const int outLine = bottomUp ? job.height - 1 - r : r;
            g.dst[g.lines] = job.out + static_cast<std::size_t>(outLine) * pitch;
        }
        convert(g, t);
    }
    return true;
}

}  // namespace

bool ConverterAvx2Available()
{
#if defined(__x86_64__) || defined(__i386__)
    // The processor is queried on the first call only; later calls reuse the answer.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

// Only exactly 640 x 480 is halved; 640 x 240 keeps its 240 lines.
int SourceLines(int width, int height) { return width == 640 && height == 2 * kFieldLines ? kFieldLines : height; }

// 640 x 480 in 4:2:0 needs 640 * 240 + 2 * 320 * 120 = 230400 bytes. The 0 for bad sizes would
// pass a "big enough" test, so Fits checks the dimensions itself.
std::size_t SourcePlanesSize(int width, int height, bool chroma422)
{
    if (width <= 0 || height <= 0) return 0;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t lines = static_cast<std::size_t>(SourceLines(width, height));
    const std::size_t cw = (w + 1) / 2;
    const std::size_t cl = chroma422 ? lines : (lines + 1) / 2;
    return w * lines + 2 * cw * cl;
}

// Counts output lines, not source lines: 352 x 288 in I420 takes 101376 + 2 * 176 * 144 = 152064
// bytes.
std::size_t ImageSize(OutputFormat format, int width, int height)
{
    if (width <= 0 || height <= 0) return 0;
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    switch (format) {
    case OutputFormat::I420: return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
    case OutputFormat::YUY2:
    case OutputFormat::RGB555: return w * h * 2;
    case OutputFormat::RGB24: return w * h * 3;
    }
    return 0;
}

bool mapHU20toI420(const ConverterTables& t, const ConvertJob& job) { return ToI420(t, job, false); }
bool mapHU22toI420(const ConverterTables& t, const ConvertJob& job) { return ToI420(t, job, true); }
bool mapHU20toYUY2(const ConverterTables& t, const ConvertJob& job)
{
    return ToPacked(t, job, false, OutputFormat::YUY2);
}
bool mapHU22toYUY2(const ConverterTables& t, const ConvertJob& job)
{
    return ToPacked(t, job, true, OutputFormat::YUY2);
}
bool mapHU20toRGB24(const ConverterTables& t, const ConvertJob& job)
{
    return ToPacked(t, job, false, OutputFormat::RGB24);
}
bool mapHU22toRGB24(const ConverterTables& t, const ConvertJob& job)
{
    return ToPacked(t, job, true, OutputFormat::RGB24);
}
bool mapHU20toRGB555(const ConverterTables& t, const ConvertJob& job)
{
    return ToPacked(t, job, false, OutputFormat::RGB555);
}
bool mapHU22toRGB555(const ConverterTables& t, const ConvertJob& job)
{
    return ToPacked(t, job, true, OutputFormat::RGB555);
}

bool ConvertFrame(const ConverterTables& t, OutputFormat format, const ConvertJob& job)
{
    // Width alone decides the chroma layout. A 160-wide 4:2:0 source must go to a mapHU20 function
    // directly.
    const bool hu22 = job.width == 160;
    switch (format) {
    case OutputFormat::I420: return hu22 ? mapHU22toI420(t, job) : mapHU20toI420(t, job);
    case OutputFormat::YUY2: return hu22 ? mapHU22toYUY2(t, job) : mapHU20toYUY2(t, job);
    case OutputFormat::RGB555: return hu22 ? mapHU22toRGB555(t, job) : mapHU20toRGB555(t, job);
    case OutputFormat::RGB24: return hu22 ? mapHU22toRGB24(t, job) : mapHU20toRGB24(t, job);
    }
    return false;
}

}  // namespace quil
