// Huffman tables of the decoder: the code sizes and codes of a table built
// as the JPEG standard's Annex C does, the MINCODE, MAXCODE and VALPTR
// decoding tables of its Annex F, and a look-ahead table that decodes codes
// of up to kLookBits bits with one access (the result is the same as the
// bit-by-bit DECODE procedure).
#pragma once

#include "driver/jpeg/jio.h"
#include "platform/types.h"

#include <array>
#include <cstdint>

namespace quil {

inline constexpr int kLookBits = 9;

struct HuffmanTable {
    bool defined = false;
    std::array<BYTE, 17> bits{};  // bits[l]: number of codes of length l
    std::array<BYTE, 256> values{};
    std::array<std::int32_t, 18> maxcode{};
    std::array<std::int32_t, 17> mincode{};
    std::array<std::int32_t, 17> valptr{};
    // length << 8 | symbol for codes of up to kLookBits bits; 0 otherwise.
    std::array<std::uint16_t, 1 << kLookBits> look{};
    // Codes whose length plus magnitude bits fit kLookBits, with the value
    // already extended: value << 16 | run << 8 | total length; 0 when the
    // slow path applies (always for the AC table's EOB and ZRL).
    std::array<std::int32_t, 1 << kLookBits> acLook{};
};

// ReadHuffman's result: builds `table` from 16 code-length counts and the
// symbols. False when the counts describe no valid code (more codes of a
// length than fit) or more than 256 symbols.
bool BuildHuffmanTable(const BYTE counts[16], const BYTE* symbols, int symbolCount, bool dcTable, HuffmanTable& table);

// DECODE: the next symbol, or -1 for a code not in the table. The reader
// must hold at least 16 bits.
inline int DecodeHuffman(BitReader& r, const HuffmanTable& t)
{
    const std::uint16_t e = t.look[r.Peek(kLookBits)];
    if (e != 0) {
        r.Skip(e >> 8);
        return e & 0xFF;
    }
    const std::uint32_t code16 = r.Peek(16);
    for (int l = kLookBits + 1; l <= 16; ++l) {
        const std::int32_t code = static_cast<std::int32_t>(code16 >> (16 - l));
        if (code <= t.maxcode[l]) {
            r.Skip(l);
            return t.values[static_cast<std::size_t>(t.valptr[l] + code - t.mincode[l]) & 0xFF];
        }
    }
    return -1;
}

// EXTEND of the standard: a received s-bit magnitude as a signed value.
inline std::int32_t Extend(std::uint32_t v, int s)
{
    return s == 0 ? 0
                  : (v < (1u << (s - 1)) ? static_cast<std::int32_t>(v) - (1 << s) + 1 : static_cast<std::int32_t>(v));
}

}  // namespace quil
