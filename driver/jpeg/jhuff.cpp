// Huffman decoding of the decoder: building a table's lookups and reading coefficients.
#include "driver/jpeg/jhuff.h"

namespace quil {
namespace {

// SizeTable: the code length of each symbol, in order.
int SizeTable(const BYTE counts[16], BYTE sizes[257])
{
    int k = 0;
    for (int l = 1; l <= 16; ++l) {
        for (int i = 0; i < counts[l - 1]; ++i) {
            if (k >= 256) return -1;
            sizes[k++] = static_cast<BYTE>(l);
        }
    }
    sizes[k] = 0;
    return k;
}

// CodeTable: the code of each symbol; false when a length overflows.
bool CodeTable(const BYTE sizes[257], int count, std::uint32_t codes[256])
{
    std::uint32_t code = 0;
    int si = count > 0 ? sizes[0] : 0;
    int k = 0;
    while (k < count) {
        while (k < count && sizes[k] == si) codes[k++] = code++;
        // The all-ones code of a length is reserved; reaching it means the
        // counts overflow the code space.
        if (code >= (1u << si)) return false;
        code <<= 1;
        ++si;
    }
    return true;
}

}  // namespace

bool BuildHuffmanTable(const BYTE counts[16], const BYTE* symbols, int symbolCount, bool dcTable, HuffmanTable& t)
{
    t = HuffmanTable{};
    BYTE sizes[257];
    std::uint32_t codes[256];
    const int count = SizeTable(counts, sizes);
    if (count < 0 || count != symbolCount) return false;
    if (!CodeTable(sizes, count, codes)) return false;
    for (int l = 1; l <= 16; ++l) t.bits[l] = counts[l - 1];
    for (int i = 0; i < count; ++i) t.values[i] = symbols[i];

    // DecoderTables (Annex F.2.2.3).
    int j = 0;
    for (int l = 1; l <= 16; ++l) {
        if (t.bits[l] == 0) {
            t.maxcode[l] = -1;
            continue;
        }
        t.valptr[l] = j;
        t.mincode[l] = static_cast<std::int32_t>(codes[j]);
        j += t.bits[l];
        t.maxcode[l] = static_cast<std::int32_t>(codes[j - 1]);
    }
    t.maxcode[17] = 0x7FFFFFFF;

    // Look-ahead: every kLookBits-bit pattern that starts with a short code.
    for (int i = 0; i < count; ++i) {
        const int l = sizes[i];
        if (l > kLookBits) break;
        const int shift = kLookBits - l;
        const std::uint32_t first = codes[i] << shift;
        for (std::uint32_t f = 0; f < (1u << shift); ++f) {
            const std::uint32_t idx = first | f;
            t.look[idx] = static_cast<std::uint16_t>(l << 8 | symbols[i]);
            const int run = symbols[i] >> 4;
            const int s = symbols[i] & 15;
            const bool direct = dcTable ? symbols[i] < 16 : s != 0;
            if (direct && l + s <= kLookBits) {
                const std::uint32_t magnitude = (idx >> (kLookBits - l - s)) & ((1u << s) - 1);
                const std::int32_t v = Extend(magnitude, s);
                t.acLook[idx] = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << 16) | run << 8 | (l + s);
            }
        }
    }
    t.defined = true;
    return true;
}

}  // namespace quil
