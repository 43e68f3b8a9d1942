// Frame entry, tables and the MCU loop of the decoder.
#include "driver/jpeg/jdecomp.h"

#include "driver/jpeg/qtables.h"

#include <cstring>

namespace quil {

namespace {

// Decodes one baseline JPEG frame into three contiguous planes, using tables loaded beforehand.
// The frame entry resets the per-frame state, checks the output size and then takes markers one by
// one until the end of image or an error. The scan loop walks the MCUs, decodes each block's
// coefficients, fills flat blocks directly and hands the others to the inverse DCT in one batch
// per MCU. The layout and tables must be set before a frame is decoded. Failures go through Fail,
// which keeps the first error.
constexpr int kMaxBlocksPerMcu = 6;  // 4 luminance + 2 chrominance

// Multiplies as unsigned so that a corrupt coefficient cannot cause signed overflow; -3 with q 16
// still gives -48 after the narrowing.
inline std::int16_t Dequantise(std::int32_t value, std::uint16_t q)
{
    // Wraps to 16 bits like the SIMD transform's inputs; real coefficients
    // never come near.
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(value) * q);
}

void FillBlock(BYTE* dst, int stride, BYTE value)
{
    for (int r = 0; r < 8; ++r) std::memset(dst + static_cast<std::ptrdiff_t>(r) * stride, value, 8);
}

}  // namespace

// Chroma dimensions round up, so a width of 5 gives chroma lines of 3. For 720 x 240 in 4:2:0 this
// is 172800 + 2 * 360 * 120 = 259200 bytes. An empty layout gives 0, which JpegDecodeFrame treats
// as an error.
std::size_t JpegPlanesSize(const JpegFrameLayout& layout)
{
    if (layout.width <= 0 || layout.lines <= 0) return 0;
    const std::size_t w = static_cast<std::size_t>(layout.width);
    const std::size_t h = static_cast<std::size_t>(layout.lines);
    const std::size_t cw = (w + 1) / 2;
    const std::size_t ch = layout.chroma == JpegChroma::Yuv420 ? (h + 1) / 2 : h;
    return w * h + 2 * cw * ch;
}

JpegDecoder::JpegDecoder() : idct_(IdctRoutine(BestIdctPath())) {}

void JpegDecoder::SetIdctPath(IdctPath path) { idct_ = IdctRoutine(path); }

// Drops the old tables first, so a failed load cannot leave a mix of old and new ones marked as
// defined.
bool JpegDecoder::SetQuantizationTable(int qualityIndex)
{
    JpegFreeResource();
    return JpegReadDqt(QuantizationPair(qualityIndex), kDqtPairSize) &&
           JpegReadDht(kHuffmanTableBlock.data(), kHuffmanTableBlock.size());
}

// Clears only the defined flags; the table contents stay in memory until a later load overwrites
// them.
void JpegDecoder::JpegFreeResource()
{
    quantDefined_ = {};
    for (auto& t : dcTables_) t.defined = false;
    for (auto& t : acTables_) t.defined = false;
}

// Walks back-to-back segments, each of which may hold several tables. Empty input succeeds;
// leftover bytes too few for a segment header fail at the end. Tables stored before a failure stay
// loaded.
bool JpegDecoder::JpegReadDqt(const BYTE* seg, std::size_t length)
{
    std::size_t at = 0;
    while (at + 4 <= length) {
        if (seg[at] != 0xFF || seg[at + 1] != 0xDB) return false;
        // The length counts its own two bytes but not the marker: 67 covers 2 + 1 + 64, one 8-bit
        // table, and the next segment starts at at + 69.
        const std::size_t segLength = static_cast<std::size_t>(seg[at + 2] << 8 | seg[at + 3]);
        if (segLength < 2 || at + 2 + segLength > length) return false;
        std::size_t p = at + 4;
        const std::size_t segEnd = at + 2 + segLength;
        while (p < segEnd) {
            const int pq = seg[p] >> 4, tq = seg[p] & 15;
            ++p;
            if (pq > 1) return true;  // a precision above 1 ends the reading
            const std::size_t need = pq == 0 ? 64 : 128;
            if (p + need > segEnd) return false;
            std::array<std::uint16_t, 64>& table = quant_[tq];
            std::uint16_t previous = 0;
            for (int k = 0; k < 64; ++k) {
                std::uint16_t v =
                    pq == 0 ? seg[p + k] : static_cast<std::uint16_t>(seg[p + 2 * k] << 8 | seg[p + 2 * k + 1]);
                // A zero divisor would wipe the coefficient: DC takes 16,
                // any other the entry before it in zigzag order.
                if (v == 0) v = k == 0 ? 16 : previous;
                // Stored in natural order because DecodeBlock indexes the table by the
                // coefficient's natural position.
                table[kZigzagToNatural[k]] = v;
                // Holds the substituted value, so a run of zeros repeats the last good entry: 10,
                // 0, 0 becomes 10, 10, 10.
                previous = v;
            }
            quantDefined_[tq] = true;
            p += need;
        }
        at = segEnd;
    }
    return at == length;
}

bool JpegDecoder::JpegReadDht(const BYTE* seg, std::size_t length)
{
    std::size_t at = 0;
    while (at + 4 <= length) {
        if (seg[at] != 0xFF || seg[at + 1] != 0xC4) return false;
        const std::size_t segLength = static_cast<std::size_t>(seg[at + 2] << 8 | seg[at + 3]);
        if (segLength < 2 || at + 2 + segLength > length) return false;
        std::size_t p = at + 4;
        const std::size_t segEnd = at + 2 + segLength;
        while (p < segEnd) {
            if (p + 17 > segEnd) return false;
            const int tc = seg[p] >> 4, th = seg[p] & 15;
            if (tc > 1) return false;
            const BYTE* counts = seg + p + 1;
            int total = 0;
            for (int i = 0; i < 16; ++i) total += counts[i];
            p += 17;
            // The symbols must fit in the segment before BuildHuffmanTable reads them.
            if (p + static_cast<std::size_t>(total) > segEnd) return false;
            HuffmanTable& t = tc == 0 ? dcTables_[th] : acTables_[th];
            // The build clears its target first, so a failure leaves that table undefined rather
            // than holding its old codes.
            if (!BuildHuffmanTable(counts, seg + p, total, tc == 0, t)) return false;
            p += static_cast<std::size_t>(total);
        }
        at = segEnd;
    }
    return at == length;
}

// A null frame or buffer is treated as having length 0. On failure *planeBytes is left untouched.
BOOL JpegDecoder::JpegDecodeFrame(const BYTE* frame, std::size_t length, BYTE* buffer, std::size_t bufferSize,
                                  std::size_t* planeBytes)
{
    ResetCodec();
    in_.mropen(frame, frame ? length : 0);
    out_ = buffer;
    outSize_ = buffer ? bufferSize : 0;
    const std::size_t need = JpegPlanesSize(layout_);
    if (need == 0) {
        Fail(JpegError::LayoutMismatch);
    } else if (need > outSize_) {
        Fail(JpegError::BufferTooSmall);
    }
    while (error_ == JpegError::None) {
        const int code = NextMarker();
        if (code < 0) {
            Fail(JpegError::Truncated);
            break;
        }
        if (code == 0xD9 && !endOfImage_) {
            endOfImage_ = true;
            break;
        }
        if (!DoMarker(code)) break;
    }
    in_.mrclose();
    // Reaching the end of image is not enough: the scan must have run, no line count may be
    // outstanding and every component must be decoded.
    if (error_ == JpegError::None) {
        bool complete = scanned_ && !awaitingDnl_;
        for (int i = 0; i < componentCount_; ++i) complete = complete && components_[i].decoded;
        if (!complete) Fail(JpegError::Incomplete);
    }
    if (error_ != JpegError::None) return FALSE;
    if (planeBytes) *planeBytes = need;
    return TRUE;
}

// One block: DC difference and AC run/size symbols, dequantised into
// `block` (natural order, zeroed by the caller). *dcOnly tells whether
// every AC coefficient stayed zero.
bool JpegDecoder::DecodeBlock(BitReader& reader, ScanComponent& sc, std::int16_t* block, bool* dcOnly)
{
    // A local copy the compiler keeps in registers; written back on return.
    BitReader r = reader;
    // The destructor runs on every return, failures included, so the caller's reader always
    // advances to where decoding stopped.
    struct WriteBack {
        BitReader& to;
        const BitReader& from;
        ~WriteBack() { to = from; }
    } writeBack{reader, r};
    r.Ensure(32);
    std::int32_t diff;
    // In a DC table the upper 16 bits hold the difference. A zero difference still gives a nonzero
    // entry, because the code length in the low byte is at least 1.
    const std::int32_t fast = sc.dc->acLook[r.Peek(kLookBits)];
    if (fast != 0) {
        r.Skip(fast & 0xFF);
        diff = fast >> 16;
    } else {
        const int s = DecodeHuffman(r, *sc.dc);
        if (s < 0 || s > 16) return Fail(JpegError::BadCode);
        r.Ensure(32);
        diff = Extend(r.fgetv(s), s);
    }
    // The prediction carries over from block to block; unsigned addition makes it wrap on corrupt
    // data instead of overflowing.
    sc.prediction =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(sc.prediction) + static_cast<std::uint32_t>(diff));
    const std::uint16_t* q = sc.quant;
    block[0] = Dequantise(sc.prediction, q[0]);
    const HuffmanTable& ac = *sc.ac;
    bool onlyDc = true;
    for (int k = 1; k < 64;) {
        // One refill covers the longest case, a 16-bit code plus 15 magnitude bits.
        r.Ensure(32);
        const std::int32_t e = ac.acLook[r.Peek(kLookBits)];
        if (e != 0) {
            // Skips the run of zeros: at k = 5 a run of 2 puts the value at zigzag index 7, and
            // decoding goes on at 8.
            k += (e >> 8) & 0xFF;
            if (k > 63) return Fail(JpegError::CoefficientIndex);
            r.Skip(e & 0xFF);
            const int pos = kZigzagToNatural[k];
            block[pos] = Dequantise(e >> 16, q[pos]);
            onlyDc = false;
            ++k;
            continue;
        }
        const int rs = DecodeHuffman(r, ac);
        if (rs < 0) return Fail(JpegError::BadCode);
        const int run = rs >> 4, size = rs & 15;
        if (size != 0) {
            k += run;
            if (k > 63) return Fail(JpegError::CoefficientIndex);
            const std::int32_t v = Extend(r.fgetv(size), size);
            const int pos = kZigzagToNatural[k];
            block[pos] = Dequantise(v, q[pos]);
            onlyDc = false;
            ++k;
        } else if (run == 15) {
            // Sixteen zeros without a value. From k = 48 this ends the block exactly at 64; from
            // 49 it would pass the end and fails.
            k += 16;
            if (k > 64) return Fail(JpegError::CoefficientIndex);
        } else {
            break;  // end of block
        }
    }
    *dcOnly = onlyDc;
    return true;
}

bool JpegDecoder::JpegDecodeScan()
{
    const bool interleaved = scanCount_ > 1;
    int mcusPerRow = mcusPerRow_, mcuRows = mcuRows_;
    // With a single component an MCU is one block, so the counts come from that component's plane:
    // a plane width of 360 gives 45 per row.
    if (!interleaved) {
        const Component& c = components_[scan_[0].index];
        mcusPerRow = c.planeWidth / 8;
        mcuRows = c.planeHeight / 8;
    }
    BitReader r;
    r.Open(in_.Data(), in_.Length(), in_.mrtell());
    nextRestart_ = 0;
    int restartsToGo = restartInterval_;

    alignas(32) std::int16_t coefs[kMaxBlocksPerMcu * 64];
    BYTE* dst[kMaxBlocksPerMcu];
    int stride[kMaxBlocksPerMcu];

    for (int my = 0; my < mcuRows; ++my) {
        for (int mx = 0; mx < mcusPerRow; ++mx) {
            if (restartInterval_ != 0) {
                // Checked before an MCU, so with an interval of 4 the first resync precedes the
                // fifth MCU and none is expected after the last.
                if (restartsToGo == 0) {
                    if (!ReadResync(r)) return false;
                    restartsToGo = restartInterval_;
                }
                --restartsToGo;
            }
            // DecodeBlock writes only the coefficients it finds, so the rest must already be zero.
            std::memset(coefs, 0, sizeof coefs);
            int pending = 0;
            for (int i = 0; i < scanCount_; ++i) {
                ScanComponent& sc = scan_[i];
                const Component& c = components_[sc.index];
                const int bh = interleaved ? c.h : 1, bv = interleaved ? c.v : 1;
                BYTE* plane = out_ + c.offset;
                for (int by = 0; by < bv; ++by) {
                    for (int bx = 0; bx < bh; ++bx) {
                        // With h = 2, MCU 3 and bx = 1 give x = (3 * 2 + 1) * 8 = 56.
                        const int x = (mx * bh + bx) * 8;
                        const int y = (my * bv + by) * 8;
                        BYTE* at = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(c.planeWidth) +
                                   static_cast<std::size_t>(x);
                        std::int16_t* block = coefs + 64 * pending;
                        bool dcOnly = false;
                        if (!DecodeBlock(r, sc, block, &dcOnly)) return false;
                        if (dcOnly) {
                            FillBlock(at, c.planeWidth, IdctDcOnlyValue(block[0]));
                            // The slot is reused by the next block because pending does not
                            // advance, so it must be all zero again.
                            block[0] = 0;
                        } else {
                            dst[pending] = at;
                            stride[pending] = c.planeWidth;
                            ++pending;
                        }
                    }
                }
            }
            // Tested once per MCU, before the transform, so the pending blocks of an overrun MCU
            // are not written, though its flat ones already are.
            if (r.Overrun()) {
                const bool atEnd = r.p + 1 >= r.end || r.p[1] == 0xD9;
                return Fail(atEnd ? JpegError::Truncated : JpegError::MarkerInScan);
            }
            if (pending != 0) idct_(coefs, pending, dst, stride);
        }
    }
    for (int i = 0; i < scanCount_; ++i) components_[scan_[i].index].decoded = true;
    scanned_ = true;
    int code = 0;
    // The scan read through its own BitReader, so in_ must be moved to the marker after the coded
    // data before JpegDecodeFrame goes on.
    in_.Seek(in_.FindMarker(r.Offset(in_.Data()), &code));
    return true;
}

}  // namespace quil
