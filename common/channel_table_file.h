// What MORVIX2K.tbl can hold, and whether a file's bytes can be a channel
// table at all. The viewer refuses a table that fails this check (rather
// than tuning random bytes and saving them back), and the installation
// replaces such a file with its default table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace chtable {

inline constexpr std::size_t kCountSize = 4;
inline constexpr std::size_t kHeaderSize = 80;
inline constexpr std::size_t kRecordSize = 56;
inline constexpr std::size_t kRecordsPerBand = 150;
inline constexpr std::size_t kAirCountOffset = 44;
inline constexpr std::size_t kCableCountOffset = 48;
// More countries than any published plan list has.
inline constexpr std::size_t kMaxTables = 256;
inline constexpr std::size_t kMaxTableSize = kHeaderSize + 2 * kRecordsPerBand * kRecordSize;
inline constexpr std::size_t kMaxFileSize = kCountSize + kMaxTables * kMaxTableSize;

inline std::uint32_t LoadU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// True when the bytes can be a table file: no larger than kMaxFileSize, a
// table count of at most kMaxTables, every header with band counts of 0 to
// 150, and the tables filling the file exactly, at least as many as the
// count names. A file cut short (in a header, in a table's records, or at a
// table's edge) is not a table file: loaded, its missing records would read
// as zeros and the save would write them back as channels.
inline bool LooksLikeChannelTableFile(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > kMaxFileSize || bytes.size() < kCountSize + kHeaderSize) return false;
    const std::uint32_t count = LoadU32(bytes.data());
    if (count > kMaxTables) return false;
    std::size_t tables = 0;
    std::size_t pos = kCountSize;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < kHeaderSize) return false;
        const std::uint32_t air = LoadU32(bytes.data() + pos + kAirCountOffset);
        const std::uint32_t cable = LoadU32(bytes.data() + pos + kCableCountOffset);
        if (air > kRecordsPerBand || cable > kRecordsPerBand) return false;
        const std::size_t length = kHeaderSize + (air + cable) * kRecordSize;
        if (bytes.size() - pos < length) return false;
        pos += length;
        ++tables;
    }
    return tables >= count;
}

}  // namespace chtable
