// The chip's twelve quantisation table pairs, the Huffman block and the register form of the tables.
#include "driver/jpeg/qtables.h"

#include <algorithm>
#include <cstring>

namespace quil {
namespace {

using Table = std::array<int, 64>;  // zigzag order

// The example tables of the JPEG standard (Annex K.1, K.2), natural order.
// Two rows of the 8x8 block a line.
// clang-format off
constexpr std::array<int, 64> kLuminanceNatural = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> kChrominanceNatural = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// clang-format on

constexpr Table ToZigzag(const std::array<int, 64>& natural)
{
    Table t{};
    // For the luminance table, k = 2 reads natural[8], the first value of the second row, which is
    // 12.
    for (int k = 0; k < 64; ++k) t[k] = natural[kZigzagToNatural[k]];
    return t;
}

// Scales every value by percent/100 (rounded), keeping the given first
// values and mapping the base table's 99 entries to `for99` when not 0.
constexpr Table Derive(const Table& base, int percent, std::array<int, 8> begins, int for99)
{
    Table t{};
    for (int k = 0; k < 64; ++k) {
        // The first eight zigzag positions come straight from begins; percent has no effect on
        // them.
        if (k < 8) {
            t[k] = begins[k];
        } else if (for99 != 0 && base[k] == 99) {
            // Compares the base value before scaling, so the result does not depend on percent.
            t[k] = for99;
        } else {
            // Adding 50 rounds to nearest: 13 at 50 percent gives (650 + 50) / 100 = 7. The lower
            // limit of 1 keeps a zero divisor out of the table.
            t[k] = std::max(1, (base[k] * percent + 50) / 100);
        }
    }
    return t;
}

// Replaces the DC step alone. The table is passed by value, so the constant it is derived from
// stays as it was.
constexpr Table WithDc(Table t, int dc)
{
    t[0] = dc;
    return t;
}

// Sets every zigzag position from `from` to 63 to 127, the coarsest step in these tables; from =
// 56 covers the last eight, the highest frequencies.
constexpr Table WithTail(Table t, int from)
{
    for (int k = from; k < 64; ++k) t[k] = 127;
    return t;
}

constexpr Table kLum0 = ToZigzag(kLuminanceNatural);
constexpr Table kChr0 = ToZigzag(kChrominanceNatural);
constexpr Table kLum1 = Derive(kLum0, 50, {8, 6, 6, 7, 6, 5, 8, 7}, 0);
constexpr Table kChr1 = Derive(kChr0, 50, {9, 9, 9, 12, 11, 12, 24, 13}, 0);
constexpr Table kLum2 = Derive(kLum0, 40, {6, 5, 5, 6, 5, 5, 7, 6}, 0);
constexpr Table kChr2 = Derive(kChr0, 42, {8, 8, 8, 10, 9, 10, 20, 17}, 42);
constexpr Table kLum3 = Derive(kLum0, 30, {6, 4, 4, 5, 4, 4, 6, 5}, 0);
constexpr Table kChr3 = Derive(kChr0, 33, {6, 6, 6, 8, 7, 8, 16, 9}, 33);
constexpr Table kLum4 = Derive(kLum0, 25, {4, 3, 3, 4, 3, 3, 4, 4}, 0);
constexpr Table kChr4 = Derive(kChr0, 25, {5, 5, 5, 6, 6, 6, 12, 7}, 25);
// The tail starts at 55 here, one position earlier than in the pairs below.
constexpr Table kLum10 = WithTail(Derive(kLum0, 50, {8, 8, 8, 8, 8, 8, 8, 8}, 0), 55);

// The two tables of one quality index, both in zigzag order.
struct Pair {
    Table luminance;
    Table chrominance;
};

// The position in this list is the quality index, and QuantizationPair turns it into a byte
// offset, so reordering entries changes what every index means. Indexes 0 and 11 hold the same
// pair; 5 and 6 share their luminance table and differ in chrominance.
constexpr std::array<Pair, kQualityIndexCount> kPairs = {{
    {kLum0, kChr0},
    {kLum1, kChr1},
    {kLum2, kChr2},
    {kLum3, kChr3},
    {kLum4, kChr4},
    {WithTail(WithDc(kLum4, 8), 56), WithTail(WithDc(kChr3, 8), 56)},
    {WithTail(WithDc(kLum4, 8), 56), WithTail(WithDc(kChr4, 8), 56)},
    {WithTail(kLum1, 56), WithTail(kChr0, 56)},
    {WithTail(WithDc(kLum3, 8), 56), WithTail(kChr0, 56)},
    {WithTail(WithDc(kLum4, 8), 56), WithTail(kChr0, 56)},
    {kLum10, WithTail(kChr1, 56)},
    {kLum0, kChr0},
}};

// Writes each pair as two DQT segments of 5 + 64 = 69 bytes, luminance first, which gives the 138
// bytes of kDqtPairSize. It runs at compile time, where a write past the end of the array would
// fail the build.
constexpr std::array<BYTE, kDqtPairSize * kQualityIndexCount> BuildQuantization()
{
    std::array<BYTE, kDqtPairSize * kQualityIndexCount> out{};
    std::size_t at = 0;
    for (const Pair& pair : kPairs) {
        for (int id = 0; id < 2; ++id) {
            const Table& t = id == 0 ? pair.luminance : pair.chrominance;
            out[at++] = 0xFF;
            out[at++] = 0xDB;
            out[at++] = 0x00;
            // The segment length 0x0043 is 67: two length bytes, the id byte and 64 values. The FF
            // DB marker is not counted.
            out[at++] = 0x43;
            // The upper four bits are the precision, 0 for 8-bit values, and the lower four the
            // table id.
            out[at++] = static_cast<BYTE>(id);
            // The cast loses nothing, since no value in the tables exceeds 127.
            for (int v : t) out[at++] = static_cast<BYTE>(v);
        }
    }
    return out;
}

// Annex K.3 typical tables: 16 code-length counts, then the symbols.
constexpr BYTE kDcLuminanceBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr BYTE kDcChrominanceBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
// Serves both DC tables: the counts of each add up to these 12 symbols.
constexpr BYTE kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// The counts must add up to the size of the value array: 37 codes of up to 15 bits and 0x7d = 125
// of 16 bits make 162.
constexpr BYTE kAcLuminanceBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr BYTE kAcLuminanceValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr BYTE kAcChrominanceBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr BYTE kAcChrominanceValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

template <std::size_t N>
constexpr std::size_t PutDht(std::array<BYTE, kHuffmanBlockSize>& out, std::size_t at, BYTE tableClassId,
                             const BYTE (&bits)[16], const BYTE (&values)[N])
{
    // Counts the two length bytes, the class and id byte, the 16 counts and the N symbols, but not
    // the marker. With N = 12 it is 31, so the segment takes 33 bytes; with N = 162 it is 181 and
    // the segment takes 183.
    const std::size_t length = 2 + 1 + 16 + N;
    out[at++] = 0xFF;
    out[at++] = 0xC4;
    out[at++] = static_cast<BYTE>(length >> 8);
    out[at++] = static_cast<BYTE>(length & 0xFF);
    out[at++] = tableClassId;
    for (BYTE b : bits) out[at++] = b;
    for (BYTE v : values) out[at++] = v;
    // The caller passes this on as the start of the next segment.
    return at;
}

// Chains four PutDht calls through `at`, filling 33 + 183 + 33 + 183 = 432 bytes. In the class and
// id byte, the upper four bits are 0 for DC and 1 for AC, the lower four the table id.
constexpr std::array<BYTE, kHuffmanBlockSize> BuildHuffman()
{
    std::array<BYTE, kHuffmanBlockSize> out{};
    std::size_t at = 0;
    at = PutDht(out, at, 0x00, kDcLuminanceBits, kDcValues);
    at = PutDht(out, at, 0x10, kAcLuminanceBits, kAcLuminanceValues);
    at = PutDht(out, at, 0x01, kDcChrominanceBits, kDcValues);
    at = PutDht(out, at, 0x11, kAcChrominanceBits, kAcChrominanceValues);
    return out;
}

// Byte 32 is the last DC symbol, 11, and byte 33 the FF that opens the next segment, so a wrong
// length for the first segment stops the build.
static_assert(BuildHuffman()[32] == 0x0B && BuildHuffman()[33] == 0xFF, "DHT segments of 33 and 183 bytes");

}  // namespace

// constinit makes the tables part of static initialisation, so other static objects can read them
// in their constructors whatever the order of the source files.
constinit const std::array<BYTE, kDqtPairSize* kQualityIndexCount> kQuantizationTables = BuildQuantization();
constinit const std::array<BYTE, kHuffmanBlockSize> kHuffmanTableBlock = BuildHuffman();

int QualityIndexFromQuality(long quality)
{
    if (quality < 0) return 0;
    // The division alone would give 5 for 10000; its neighbours 9999 and 10001 follow the rule and
    // give 4 and 5.
    if (quality == 10000) return 4;
    // The limit is applied while the value is still a long, so a huge quality cannot wrap in the
    // cast to int. 24000 / 2000 = 12 becomes 11.
    return static_cast<int>(std::min<long>(quality / 2000, kQualityIndexCount - 1));
}

// Returns a pointer into the static table, valid for the whole run and not to be freed.
const BYTE* QuantizationPair(int index)
{
    index = std::clamp(index, 0, kQualityIndexCount - 1);
    return kQuantizationTables.data() + kDqtPairSize * static_cast<std::size_t>(index);
}

void InitQuantizationTable(BYTE* out) { std::memcpy(out, kQuantizationTables.data(), kQuantizationTables.size()); }

void InitHuffmanTable(BYTE* out) { std::memcpy(out, kHuffmanTableBlock.data(), kHuffmanTableBlock.size()); }

std::array<WORD, 64> QuantizationRegisterValues(int index)
{
    const BYTE* pair = QuantizationPair(index);
    std::array<WORD, 64> regs{};
    for (int table = 0; table < 2; ++table) {
        // Skips the five header bytes of the segment; the second segment starts 69 bytes after the
        // first.
        const BYTE* values = pair + 5 + 69 * table;
        BYTE natural[64];
        // Undoes the zigzag order. The map hits each of the 64 positions once, so the
        // uninitialised array is completely filled.
        for (int k = 0; k < 64; ++k) natural[kZigzagToNatural[k]] = values[k];
        for (int i = 0; i < 32; ++i) {
            // For index 0 the luminance row starts 16, 11, so regs[0] is 11 << 8 | 16 = 0x0B10.
            regs[32 * table + i] = static_cast<WORD>(natural[2 * i + 1] << 8 | natural[2 * i]);
        }
    }
    return regs;
}

}  // namespace quil
