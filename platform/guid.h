// GUID: the identifiers of property sets, filter classes and commands.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Holds a 128-bit identifier as fields that compare and sort by value, and turns its text form
// into those fields. guid_detail::Parse does the conversion as a constexpr function, with HexValue
// reading single digits, and GuidFromString runs it at compile time, so a GUID literal costs
// nothing at run time.
struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
    // Members compare in declaration order, so GUIDs sort as their text would in a single letter
    // case.
    friend constexpr auto operator<=>(const GUID&, const GUID&) = default;
};

using IID = GUID;
using CLSID = GUID;

namespace guid_detail {
constexpr int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", optionally in braces.
constexpr std::optional<GUID> Parse(std::string_view s)
{
    // Braces come off only as a pair: 38 characters become the 36 checked below.
    if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
    if (s.size() != 36) return std::nullopt;
    for (std::size_t dash : {8u, 13u, 18u, 23u})
        if (s[dash] != '-') return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t out = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '-') {
            ++i;
            continue;
        }
        int hi = HexValue(s[i]);
        int lo = HexValue(s[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[out++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    GUID g;
    // The text is read most significant digit first on any host: "C6E13343" gives the bytes C6,
    // E1, 33, 43 and Data1 0xC6E13343.
    g.Data1 =
        (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
    g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[static_cast<std::size_t>(i)] = bytes[static_cast<std::size_t>(8 + i)];
    return g;
}
}  // namespace guid_detail

// A GUID written in the source as text; a malformed literal fails to compile.
consteval GUID GuidFromString(std::string_view s)
{
    auto g = guid_detail::Parse(s);
    // Reaching a throw in a consteval call is a compile error, so nothing is thrown at run time.
    if (!g) throw "malformed GUID literal";
    return *g;
}

// Text and stored forms: "{C6E13343-30AC-11D0-A18C-00A0C9118956}".
std::optional<GUID> ParseGuid(std::string_view text);
std::string FormatGuid(const GUID& g);

inline constexpr GUID GUID_NULL{};
