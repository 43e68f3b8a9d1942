// Builds channel-table files byte by byte, independently of the table code,
// so the tests pin the file layout itself.
#pragma once

#include "testing/temp_dir.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fixture {

// Turns plain structs into the bytes of a channel-table file: a count, then for each table an
// 80-byte header, its Air channels and its Cable channels, 56 bytes a channel. Tests fill a Table
// by hand or start from SimpleTable, alter fields, and pass the result through FileBytes to Write.
// The writers append to one growing vector, so the order of the calls is the file layout. Counts
// can be set apart from the real number of records, to build files that contradict themselves.
struct Channel {
    std::uint8_t flags = 0x80;
    float frequency = 0.0f;
    std::uint8_t lockType = 0, lockDay = 0, lockHour = 0, lockMinute = 0, lockLength = 0;
    std::string code = "\0\0\0\0";
    std::string name;
    std::int32_t fineTune = 0;
    int mappedTo = -1;  // -1: the channel's own number
    std::uint8_t locked = 0;
};

struct Table {
    std::string name = "Taiwan(NTSC)";
    std::uint16_t low = 0xA0, mid = 0x90, high = 0x30;
    float ifMHz = 45.75f;
    std::uint32_t flags = 0x02;
    float midHigh = 454.0f, sweepStart = 55.25f, lowMid = 160.0f;
    std::uint32_t sweepEnd = 801;
    float secondIf = 45.75f;
    std::uint32_t second = 0x12345678;  // the header's second word, kept as loaded
    std::uint8_t tail[4] = {1, 2, 3, 4};
    std::vector<Channel> air, cable;
    // When set, written in the header instead of the vector's size; the records that follow stay
    // the same. An override of -1 goes out as FF FF FF FF.
    std::optional<std::int32_t> airCountOverride, cableCountOverride;
};

// Low byte first by shifting, so the result does not depend on the host's byte order: 0xA0 becomes
// A0 00.
inline void U16(std::vector<std::uint8_t>& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void U32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void F32(std::vector<std::uint8_t>& b, float f)
{
    std::uint32_t v;
    // Copies the bit pattern without converting the value: 55.25 is 0x425D0000 and lands in the
    // file as 00 00 5D 42.
    std::memcpy(&v, &f, 4);
    U32(b, v);
}

inline void AppendChannel(std::vector<std::uint8_t>& b, const Channel& c, int number)
{
    const std::size_t at = b.size();
    b.push_back(c.flags);
    // One byte only, so index 256 would be written as 0.
    b.push_back(static_cast<std::uint8_t>(number));
    F32(b, c.frequency);
    b.push_back(c.lockType);
    b.push_back(c.lockDay);
    b.push_back(c.lockHour);
    b.push_back(c.lockMinute);
    b.push_back(c.lockLength);
    // A code shorter than four bytes is filled up with zeros, a longer one is cut.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(i < static_cast<int>(c.code.size()) ? c.code[i] : 0));
    char name[31] = {};
    // At most 30 characters are copied into the zeroed 31 bytes, so the long name keeps its
    // terminator.
    std::memcpy(name, c.name.data(), std::min<std::size_t>(c.name.size(), 30));
    // The name's first four bytes go out once more ahead of the full name. "A12" gives A, 1, 2, 0;
    // a name of four or more characters leaves no terminator here.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(name[i]));
    for (int i = 0; i < 31; ++i) b.push_back(static_cast<std::uint8_t>(name[i]));
    U32(b, static_cast<std::uint32_t>(c.fineTune));
    b.push_back(static_cast<std::uint8_t>(c.mappedTo < 0 ? number : c.mappedTo));
    b.push_back(c.locked);
    // 1+1+4 bytes, 5 for the lock, 4 for the code, 4+31 for the names, 4+1+1 at the end: 56. A
    // field added or dropped above stops the test program, in builds without assert too.
    if (b.size() - at != 56) std::abort();
}

inline std::vector<std::uint8_t> TableBytes(const Table& t)
{
    std::vector<std::uint8_t> b;
    U32(b, 0);
    U32(b, t.second);
    char name[26] = {};
    // 25 characters at most, so the 26-byte field ends in a zero.
    std::memcpy(name, t.name.data(), std::min<std::size_t>(t.name.size(), 25));
    b.insert(b.end(), name, name + 26);
    U16(b, t.low);
    U16(b, t.mid);
    U16(b, t.high);
    F32(b, t.ifMHz);
    U32(b, static_cast<std::uint32_t>(t.airCountOverride.value_or(static_cast<int>(t.air.size()))));
    U32(b, static_cast<std::uint32_t>(t.cableCountOverride.value_or(static_cast<int>(t.cable.size()))));
    U32(b, t.flags);
    F32(b, t.midHigh);
    F32(b, t.sweepStart);
    F32(b, t.lowMid);
    U32(b, t.sweepEnd);
    F32(b, t.secondIf);
    b.insert(b.end(), t.tail, t.tail + 4);
    // The position in the vector becomes the channel's number, and Air and Cable both count from
    // 0. With 3 Air and 2 Cable channels the table takes 80 + 5 * 56 = 360 bytes.
    for (std::size_t i = 0; i < t.air.size(); ++i) AppendChannel(b, t.air[i], static_cast<int>(i));
    for (std::size_t i = 0; i < t.cable.size(); ++i) AppendChannel(b, t.cable[i], static_cast<int>(i));
    return b;
}

// The count is the caller's and is not compared with tables.size(), so a file can announce more or
// fewer tables than it holds.
inline std::vector<std::uint8_t> FileBytes(const std::vector<Table>& tables, std::uint32_t count)
{
    std::vector<std::uint8_t> b;
    U32(b, count);
    for (const Table& t : tables) {
        auto tb = TableBytes(t);
        b.insert(b.end(), tb.begin(), tb.end());
    }
    return b;
}

// A table with `airCount` Air and `cableCount` Cable channels at 6 MHz
// spacing from 55.25 MHz, all valid.
inline Table SimpleTable(const std::string& name, int airCount, int cableCount)
{
    Table t;
    t.name = name;
    for (int i = 0; i < airCount; ++i) {
        Channel c;
        // Index 0 gets frequency 0 and the spacing starts at index 1: index 3 gets 55.25 + 12 =
        // 67.25.
        c.frequency = i == 0 ? 0.0f : 55.25f + 6.0f * static_cast<float>(i - 1);
        c.name = "A" + std::to_string(i);
        t.air.push_back(c);
    }
    for (int i = 0; i < cableCount; ++i) {
        Channel c;
        // Cable starts higher, at 73.25 for index 1, so index 3 gets 85.25.
        c.frequency = i == 0 ? 0.0f : 73.25f + 6.0f * static_cast<float>(i - 1);
        c.name = "C" + std::to_string(i);
        t.cable.push_back(c);
    }
    return t;
}

inline void Write(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<std::uint8_t> Read(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A private folder removed at the end of the test.
using TempDir = quil::test::TempDir;

}  // namespace fixture
