#include "emulator/jpeg_encoder.h"

#include "driver/jpeg/qtables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quil::emu {

namespace {

struct HuffCode {
    std::array<std::uint16_t, 256> code{};
    std::array<std::uint8_t, 256> size{};
};

// Codes of one DHT table: 16 counts, then the symbols.
HuffCode BuildCodes(const std::uint8_t* counts, const std::uint8_t* symbols)
{
    HuffCode h;
    std::uint16_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < counts[len - 1]; ++i, ++k) {
            h.code[symbols[k]] = code++;
            h.size[symbols[k]] = static_cast<std::uint8_t>(len);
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
    static const StandardCodes codes = [] {
        StandardCodes c;
        // The standard block holds four DHT segments: DC 0, AC 0, DC 1, AC 1.
        const auto& block = quil::kHuffmanTableBlock;
        std::size_t pos = 0;
        for (int t = 0; t < 4; ++t) {
            const std::size_t length = (static_cast<std::size_t>(block[pos + 2]) << 8) | block[pos + 3];
            const std::uint8_t tcth = block[pos + 4];
            const std::uint8_t* counts = &block[pos + 5];
            const std::uint8_t* symbols = counts + 16;
            HuffCode h = BuildCodes(counts, symbols);
            if (tcth >> 4) c.ac[tcth & 1] = h;
            else c.dc[tcth & 1] = h;
            pos += 2 + length;
        }
        return c;
    }();
    return codes;
}

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : m_out(out) {}
    void Put(std::uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            m_acc = static_cast<std::uint8_t>((m_acc << 1) | ((bits >> i) & 1));
            if (++m_n == 8) Emit();
        }
    }
    void Flush()
    {
        if (m_n > 0) Put(0x7F, 8 - m_n);  // pad with ones
    }

private:
    void Emit()
    {
        m_out.push_back(m_acc);
        if (m_acc == 0xFF) m_out.push_back(0);
        m_acc = 0;
        m_n = 0;
    }
    std::vector<std::uint8_t>& m_out;
    std::uint8_t m_acc = 0;
    int m_n = 0;
};

const std::array<std::array<float, 8>, 8>& CosTable()
{
    static const auto table = [] {
        std::array<std::array<float, 8>, 8> t{};
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x) {
                const double cu = u == 0 ? std::sqrt(0.5) : 1.0;
                t[u][x] = static_cast<float>(0.5 * cu * std::cos((2 * x + 1) * u * M_PI / 16.0));
            }
        return t;
    }();
    return table;
}

void ForwardDct(const float in[64], float out[64])
{
    const auto& c = CosTable();
    float tmp[64];
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            float s = 0;
            for (int x = 0; x < 8; ++x) s += c[u][x] * in[y * 8 + x];
            tmp[y * 8 + u] = s;
        }
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) {
            float s = 0;
            for (int y = 0; y < 8; ++y) s += c[v][y] * tmp[y * 8 + u];
            out[v * 8 + u] = s;
        }
}

int Magnitude(int v)
{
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
    const int bits = v < 0 ? v + (1 << n) - 1 : v;
    w.Put(static_cast<std::uint32_t>(bits), n);
}

struct Plane {
    const std::uint8_t* data;
    int width, height;
};

void EncodeBlock(BitWriter& w, const Plane& p, int bx, int by, const std::array<std::uint8_t, 64>& q,
                 const HuffCode& dc, const HuffCode& ac, int& prediction)
{
    float samples[64], coef[64];
    for (int y = 0; y < 8; ++y) {
        const int sy = std::min(by + y, p.height - 1);
        for (int x = 0; x < 8; ++x) {
            const int sx = std::min(bx + x, p.width - 1);
            samples[y * 8 + x] = static_cast<float>(p.data[static_cast<std::size_t>(sy) * p.width + sx]) - 128.0f;
        }
    }
    ForwardDct(samples, coef);
    int zz[64];
    for (int k = 0; k < 64; ++k) {
        const int n = quil::kZigzagToNatural[static_cast<std::size_t>(k)];
        zz[k] = static_cast<int>(std::lround(coef[n] / q[static_cast<std::size_t>(n)]));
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
    if (run > 0) w.Put(ac.code[0], ac.size[0]);
}

void Put16(std::vector<std::uint8_t>& out, int v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

} // namespace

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

std::vector<std::uint8_t> EncodeTablelessJpeg(const PlanesView& planes, const QuantTables& tables,
                                              int restartInterval)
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
    const int mcusX = (planes.width + 15) / 16;
    const int mcusY = (planes.lines + mcuHeight - 1) / mcuHeight;
    int predY = 0, predU = 0, predV = 0;
    int mcu = 0, restartNumber = 0;
    BitWriter w(out);
    for (int my = 0; my < mcusY; ++my)
        for (int mx = 0; mx < mcusX; ++mx) {
            if (restartInterval > 0 && mcu > 0 && mcu % restartInterval == 0) {
                w.Flush();
                out.insert(out.end(), {0xFF, static_cast<std::uint8_t>(0xD0 + (restartNumber++ & 7))});
                predY = predU = predV = 0;
            }
            for (int by = 0; by < mcuHeight; by += 8)
                for (int bx = 0; bx < 16; bx += 8)
                    EncodeBlock(w, y, mx * 16 + bx, my * mcuHeight + by, tables.luma, codes.dc[0], codes.ac[0],
                                predY);
            EncodeBlock(w, u, mx * 8, my * 8, tables.chroma, codes.dc[1], codes.ac[1], predU);
            EncodeBlock(w, v, mx * 8, my * 8, tables.chroma, codes.dc[1], codes.ac[1], predV);
            ++mcu;
        }
    w.Flush();
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

} // namespace quil::emu
