// Input of the decoder: header bytes and words of a frame, and the bit
// reader of the entropy-coded data.
//
// A frame reads as if it were followed by FF D9: reading exactly at its end
// gives 0xFF, the next read 0xD9, so every frame ends in an end-of-image
// marker even when the chip's data stops short. Reading further is an error.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quil {

class FrameInput {
public:
    void mropen(const BYTE* data, std::size_t length)
    {
        data_ = data;
        length_ = length;
        pos_ = 0;
        overrun_ = false;
    }
    void mrclose()
    {
        data_ = nullptr;
        length_ = 0;
        pos_ = 0;
    }
    std::size_t mrtell() const { return pos_; }
    void Seek(std::size_t pos) { pos_ = pos; }
    bool Overrun() const { return overrun_; }
    const BYTE* Data() const { return data_; }
    std::size_t Length() const { return length_; }

    // The byte at `pos` of the frame as extended by FF D9; -1 beyond that.
    int ByteAt(std::size_t pos) const
    {
        if (pos < length_) return data_[pos];
        if (pos == length_) return 0xFF;
        if (pos == length_ + 1) return 0xD9;
        return -1;
    }
    int bgetc()
    {
        const int b = ByteAt(pos_);
        if (b < 0) {
            overrun_ = true;
            return 0;
        }
        ++pos_;
        return b;
    }
    int bgetw()
    {
        const int hi = bgetc();
        return hi << 8 | bgetc();
    }
    void Skip(std::size_t n)
    {
        if (pos_ + n > length_ + 2) {
            overrun_ = true;
            pos_ = length_ + 2;
        } else {
            pos_ += n;
        }
    }
    // Position of the next marker at or after `pos`, skipping entropy-coded
    // bytes, stuffed FF 00 pairs and FF fill bytes; its code in *code.
    std::size_t FindMarker(std::size_t pos, int* code) const
    {
        for (;;) {
            const int b = ByteAt(pos);
            if (b < 0) {
                *code = -1;
                return pos;
            }
            if (b != 0xFF) {
                ++pos;
                continue;
            }
            const int next = ByteAt(pos + 1);
            if (next == 0x00) {
                pos += 2;
            } else if (next == 0xFF) {
                ++pos;
            } else {
                *code = next;
                return pos;
            }
        }
    }

private:
    const BYTE* data_ = nullptr;
    std::size_t length_ = 0;
    std::size_t pos_ = 0;
    bool overrun_ = false;
};

// Bit reader over entropy-coded data, most significant bit first, 64 bits
// buffered. A stuffed FF 00 gives FF. At any other marker (or the end of
// the frame) it stops and supplies zero bits; using one of those means the
// scan ran into a marker or out of data, which Overrun() reports.
struct BitReader {
    std::uint64_t buf = 0;  // next bits at the top
    int count = 0;          // bits in buf
    int pad = 0;            // of those, zero bits supplied past a marker
    const BYTE* p = nullptr;
    const BYTE* end = nullptr;
    bool atMarker = false;

    void Open(const BYTE* data, std::size_t length, std::size_t pos)
    {
        p = data + pos;
        end = data + length;
        buf = 0;
        count = 0;
        pad = 0;
        atMarker = p >= end;
    }
    std::size_t Offset(const BYTE* data) const { return static_cast<std::size_t>(p - data); }

    // Tops the buffer up to at least 57 bits.
    void Fill()
    {
        // Fast path: eight bytes without an FF are all data. The top bits
        // of a byte only partly taken are taken again, whole, next time.
        if (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            w = __builtin_bswap64(w);
            const std::uint64_t x = ~w;
            if (((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) == 0) {
                const int bytes = (64 - count) >> 3;
                buf |= w >> count;
                p += bytes;
                count += 8 * bytes;
                return;
            }
        }
        while (count <= 56) {
            if (atMarker) {
                pad += 64 - count;
                count = 64;
                return;
            }
            if (p >= end) {
                atMarker = true;
                continue;
            }
            const BYTE b = *p;
            if (b == 0xFF) {
                if (p + 1 >= end || p[1] != 0x00) {
                    atMarker = true;
                    continue;
                }
                p += 2;
            } else {
                ++p;
            }
            buf |= static_cast<std::uint64_t>(b) << (56 - count);
            count += 8;
        }
    }
    void Ensure(int n)
    {
        if (count < n) Fill();
    }
    // n in 1-32.
    std::uint32_t Peek(int n) const { return static_cast<std::uint32_t>(buf >> (64 - n)); }
    void Skip(int n)
    {
        buf <<= n;
        count -= n;
    }
    // fgetv: n bits (0-16) as an unsigned number.
    std::uint32_t fgetv(int n)
    {
        if (n == 0) return 0;
        const std::uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    std::uint32_t fgetb() { return fgetv(1); }
    bool Overrun() const { return pad > count; }
    // Bits left before the marker (or all buffered bits when none is near).
    int RealBits() const { return count - pad; }
};

}  // namespace quil
