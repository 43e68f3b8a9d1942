// Text as other programs may have saved it, for the tests of the readers
// that must recognise it (or refuse it whole).
#pragma once

#include <string>
#include <string_view>

namespace quil::test {

// `ascii` in a wider encoding: `width` bytes a character (2 for UTF-16, 4
// for UTF-32), in either byte order, with or without the byte-order mark.
inline std::string Wide(std::string_view ascii, int width, bool bigEndian, bool mark)
{
    std::string out;
    auto put = [&](char32_t c) {
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (bigEndian ? width - 1 - i : i);
            out += static_cast<char>((c >> shift) & 0xFF);
        }
    };
    if (mark) put(0xFEFF);
    for (char c : ascii) put(static_cast<unsigned char>(c));
    return out;
}

}  // namespace quil::test
