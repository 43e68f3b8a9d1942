/*
 * Compresses three sample planes into a baseline JPEG that leaves out its quantisation and Huffman
 * tables, so a decoder has to supply them. EncodeTablelessJpeg writes the headers, then walks the
 * picture in MCUs and hands each 8x8 block to EncodeBlock, which transforms, quantises and
 * Huffman-codes it. Headers, markers and the BitWriter's coded data go to the same output vector,
 * so the writer must be flushed before a marker is added. The DC predictions run from block to
 * block within a component and start again at each restart marker.
 */
#include "emulator/jpeg_encoder.h"

#include "emulator/chip_tables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quil::emu {

namespace {

struct HuffCode {
    std::array<std::uint16_t, 256> code{};
    std::array<std::uint8_t, 256> size{};
};

HuffCode BuildCodes(const ChipHuffmanTable& table)
{
    // Codes are handed out in order within a length, and the running code doubles when the length
    // grows. With no 1-bit and two 2-bit codes, these become 00 and 01, and the first 3-bit code
    // is 2 << 1 = 100.
    HuffCode h;
    std::uint16_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < table.counts[static_cast<std::size_t>(len - 1)] && k < table.symbolCount; ++i, ++k) {
            h.code[table.symbols[k]] = code++;
            h.size[table.symbols[k]] = static_cast<std::uint8_t>(len);
        }
        code = static_cast<std::uint16_t>(code << 1);
    }
    return h;
}

struct StandardCodes {
    HuffCode dc[2], ac[2];
};

const StandardCodes& Codes()
{
    static const StandardCodes codes{{BuildCodes(kChipDcLuminance), BuildCodes(kChipDcChrominance)},
                                     {BuildCodes(kChipAcLuminance), BuildCodes(kChipAcChrominance)}};
    return codes;
}

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : m_out(out) {}
    // Up to 16 bits at a time (a code or a value).
    void Put(std::uint32_t bits, int count)
    {
        // At most 7 bits wait from the last call, so 16 more fit in 32. Bits already sent stay
        // above m_n and do no harm, since Emit takes just the low byte of the shifted value.
        m_acc = (m_acc << count) | (bits & ((1u << count) - 1));
        m_n += count;
        while (m_n >= 8) {
            m_n -= 8;
            Emit(static_cast<std::uint8_t>(m_acc >> m_n));
        }
    }
    void Flush()
    {
        // Put masks the ones to the space left: with 3 bits pending it adds five and completes one
        // byte. At a byte boundary nothing is written.
        if (m_n > 0) Put(0x7F, 8 - m_n);  // pad with ones
    }

private:
    void Emit(std::uint8_t byte)
    {
        m_out.push_back(byte);
        // A zero after 0xFF tells a decoder that this is data and not a marker. Real markers are
        // therefore added to the output directly, not through the writer.
        if (byte == 0xFF) m_out.push_back(0);
    }
    std::vector<std::uint8_t>& m_out;
    std::uint32_t m_acc = 0;  // the low m_n bits are pending
    int m_n = 0;
};

// The DCT basis scaled by 2^12, rounded to integers: the whole transform and
// the quantisation then run on integers.
constexpr int kCosBits = 12;
// Fraction bits kept between the row and the column pass; the second pass
// stays within 32 bits (8 x 2^11 x 2^12 x 2^3 < 2^31).
constexpr int kPassBits = 3;
constexpr int kResultBits = kCosBits + kPassBits;

const std::array<std::array<int, 8>, 8>& CosTable()
{
    static const auto table = [] {
        std::array<std::array<int, 8>, 8> t{};
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x) {
                const double cu = u == 0 ? std::sqrt(0.5) : 1.0;
                const double c = 0.5 * cu * std::cos((2 * x + 1) * u * M_PI / 16.0);
                // For u = 0 this gives 0.5 x 0.7071 x 4096 = 1448 for each x.
                t[u][x] = static_cast<int>(std::lround(c * (1 << kCosBits)));
            }
        return t;
    }();
    return table;
}

// Coefficients scaled by 2^kResultBits.
void ForwardDct(const int in[64], int out[64])
{
    // Rows first, then columns. A flat block of 100 gives 8 x 1448 x 100 = 1158400 per row,
    // rounded to 2263 after the shift by 9; the column pass makes 8 x 1448 x 2263 = 26214592,
    // which is 800 at 2^15.
    const auto& c = CosTable();
    int tmp[64];
    constexpr int kPassShift = kCosBits - kPassBits;
    for (int y = 0; y < 8; ++y) {
        int row[8] = {};
        for (int x = 0; x < 8; ++x) {
            const int sample = in[y * 8 + x];
            for (int u = 0; u < 8; ++u) row[u] += c[u][x] * sample;
        }
        for (int u = 0; u < 8; ++u) tmp[y * 8 + u] = (row[u] + (1 << (kPassShift - 1))) >> kPassShift;
    }
    // Columns a whole row at a time, so the inner loop runs along memory.
    for (int v = 0; v < 8; ++v) {
        int row[8] = {};
        for (int y = 0; y < 8; ++y) {
            const int cv = c[v][y];
            for (int u = 0; u < 8; ++u) row[u] += cv * tmp[y * 8 + u];
        }
        for (int u = 0; u < 8; ++u) out[v * 8 + u] = row[u];
    }
}

// Quantisation by multiplying with a reciprocal: coefficient x 2^kResultBits
// times round(2^32 / (divisor x 2^kResultBits)), rounded half away from zero.
struct Reciprocals {
    std::array<std::int64_t, 64> factor{};
};

Reciprocals ReciprocalsOf(const std::array<std::uint8_t, 64>& q)
{
    Reciprocals r;
    constexpr std::int64_t kOne = std::int64_t{1} << (32 - kResultBits);
    // Divisors must not be zero; QuantTablesFromRegisters raises them to at least 1. A divisor of
    // 16 gives 131072 / 16 = 8192.
    for (std::size_t n = 0; n < 64; ++n) r.factor[n] = (kOne + q[n] / 2) / q[n];
    return r;
}

int Quantise(int coefficient, std::int64_t factor)
{
    // The sign is taken off first so that both signs round alike. A coefficient of 800 x 2^15 with
    // factor 8192 is 50 x 2^32, giving 50. The product needs 64 bits.
    constexpr std::int64_t kHalf = std::int64_t{1} << 31;
    const std::int64_t magnitude =
        (static_cast<std::int64_t>(coefficient < 0 ? -coefficient : coefficient) * factor + kHalf) >> 32;
    return static_cast<int>(coefficient < 0 ? -magnitude : magnitude);
}

int Magnitude(int v)
{
    // Counts the bits of the absolute value: 0 gives 0, and both 5 and -5 give 3.
    int a = v < 0 ? -v : v;
    int n = 0;
    while (a) {
        ++n;
        a >>= 1;
    }
    return n;
}

void PutValue(BitWriter& w, int v, int n)
{
    if (n == 0) return;
    // A negative value is sent as v + 2^n - 1, so its top bit is 0: with n = 3, 5 goes out as 101
    // and -5 as 2, or 010.
    const int bits = v < 0 ? v + (1 << n) - 1 : v;
    w.Put(static_cast<std::uint32_t>(bits), n);
}

struct Plane {
    const std::uint8_t* data;
    int width, height;
};

void EncodeBlock(BitWriter& w, const Plane& p, int bx, int by, const Reciprocals& q, const HuffCode& dc,
                 const HuffCode& ac, int& prediction)
{
    int samples[64], coef[64];
    for (int y = 0; y < 8; ++y) {
        // Blocks reaching past the plane repeat its last row and column, which also keeps the
        // reads inside the data.
        const int sy = std::min(by + y, p.height - 1);
        const std::uint8_t* row = p.data + static_cast<std::size_t>(sy) * p.width;
        for (int x = 0; x < 8; ++x) samples[y * 8 + x] = row[std::min(bx + x, p.width - 1)] - 128;
    }
    ForwardDct(samples, coef);
    int zz[64];
    for (int k = 0; k < 64; ++k) {
        // Coefficients and divisors are in natural order; only the result is put in zigzag order,
        // where the zero runs are counted.
        const int n = kChipZigzagToNatural[static_cast<std::size_t>(k)];
        zz[k] = Quantise(coef[n], q.factor[static_cast<std::size_t>(n)]);
    }
    const int diff = zz[0] - prediction;
    prediction = zz[0];
    const int dn = Magnitude(diff);
    w.Put(dc.code[static_cast<std::size_t>(dn)], dc.size[static_cast<std::size_t>(dn)]);
    PutValue(w, diff, dn);
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        if (zz[k] == 0) {
            ++run;
            continue;
        }
        // A symbol holds a run of at most 15, so 0xF0 stands for sixteen zeros. A run of 20 before
        // the value 5 sends one 0xF0 and then symbol 0x43.
        while (run > 15) {
            w.Put(ac.code[0xF0], ac.size[0xF0]);
            run -= 16;
        }
        const int n = Magnitude(zz[k]);
        const std::size_t symbol = static_cast<std::size_t>((run << 4) | n);
        w.Put(ac.code[symbol], ac.size[symbol]);
        PutValue(w, zz[k], n);
        run = 0;
    }
    // End of block replaces the trailing zeros; it is left out when coefficient 63 was itself
    // coded.
    if (run > 0) w.Put(ac.code[0], ac.size[0]);
}

void Put16(std::vector<std::uint8_t>& out, int v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

}  // namespace

QuantTables QuantTablesFromRegisters(const std::array<std::uint16_t, 64>& registers)
{
    QuantTables t;
    for (std::size_t i = 0; i < 32; ++i) {
        t.luma[2 * i] = static_cast<std::uint8_t>(registers[i] & 0xFF);
        t.luma[2 * i + 1] = static_cast<std::uint8_t>(registers[i] >> 8);
        t.chroma[2 * i] = static_cast<std::uint8_t>(registers[32 + i] & 0xFF);
        t.chroma[2 * i + 1] = static_cast<std::uint8_t>(registers[32 + i] >> 8);
    }
    // A zero divisor would not make a picture; the chip treats it as 1.
    for (auto& v : t.luma) v = std::max<std::uint8_t>(v, 1);
    for (auto& v : t.chroma) v = std::max<std::uint8_t>(v, 1);
    return t;
}

std::vector<std::uint8_t> EncodeTablelessJpeg(const PlanesView& planes, const QuantTables& tables, int restartInterval)
{
    std::vector<std::uint8_t> out;
    const int cw = planes.width / 2;
    const int ch = planes.chroma422 ? planes.lines : (planes.lines + 1) / 2;
    out.reserve(static_cast<std::size_t>(planes.width) * planes.lines / 2 + 1024);
    out.insert(out.end(), {0xFF, 0xD8});
    // Frame header.
    out.insert(out.end(), {0xFF, 0xC0});
    Put16(out, 17);
    out.push_back(8);
    Put16(out, planes.lines);
    Put16(out, planes.width);
    out.push_back(3);
    // Each component has its number, its sampling factors (horizontal in the high half) and its
    // quantisation table: 0 for luminance, 1 for chrominance.
    out.insert(out.end(), {1, static_cast<std::uint8_t>(planes.chroma422 ? 0x21 : 0x22), 0});
    out.insert(out.end(), {2, 0x11, 1});
    out.insert(out.end(), {3, 0x11, 1});
    if (restartInterval > 0) {
        out.insert(out.end(), {0xFF, 0xDD});
        Put16(out, 4);
        Put16(out, restartInterval);
    }
    out.insert(out.end(), {0xFF, 0xDA});
    Put16(out, 12);
    out.push_back(3);
    out.insert(out.end(), {1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});

    const auto& codes = Codes();
    const Plane y{planes.y, planes.width, planes.lines};
    const Plane u{planes.u, cw, ch};
    const Plane v{planes.v, cw, ch};
    const int mcuHeight = planes.chroma422 ? 8 : 16;
    // Rounded up so that a partial MCU at the edge is still coded: a width of 722 gives 46, the
    // last one filled by repeated samples.
    const int mcusX = (planes.width + 15) / 16;
    const int mcusY = (planes.lines + mcuHeight - 1) / mcuHeight;
    const Reciprocals luma = ReciprocalsOf(tables.luma);
    const Reciprocals chroma = ReciprocalsOf(tables.chroma);
    int predY = 0, predU = 0, predV = 0;
    int mcu = 0, restartNumber = 0;
    BitWriter w(out);
    for (int my = 0; my < mcusY; ++my)
        for (int mx = 0; mx < mcusX; ++mx) {
            if (restartInterval > 0 && mcu > 0 && mcu % restartInterval == 0) {
                // The marker must start on a byte boundary, and the predictions restart at 0
                // because a decoder resets its own there. The check comes before an MCU is coded,
                // so no marker follows the last one.
                w.Flush();
                out.insert(out.end(), {0xFF, static_cast<std::uint8_t>(0xD0 + (restartNumber++ & 7))});
                predY = predU = predV = 0;
            }
            for (int by = 0; by < mcuHeight; by += 8)
                for (int bx = 0; bx < 16; bx += 8)
                    EncodeBlock(w, y, mx * 16 + bx, my * mcuHeight + by, luma, codes.dc[0], codes.ac[0], predY);
            EncodeBlock(w, u, mx * 8, my * 8, chroma, codes.dc[1], codes.ac[1], predU);
            EncodeBlock(w, v, mx * 8, my * 8, chroma, codes.dc[1], codes.ac[1], predV);
            ++mcu;
        }
    w.Flush();
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

}  // namespace quil::emu
