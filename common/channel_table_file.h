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
// table count of at most kMaxTables, a first header in the file, and every
// header in it with band counts of 0 to 150. Records cut short by the end of
// the file are allowed (they read as zero).
inline bool LooksLikeChannelTableFile(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > kMaxFileSize || bytes.size() < kCountSize + kHeaderSize) return false;
    if (LoadU32(bytes.data()) > kMaxTables) return false;
    std::size_t pos = kCountSize;
    while (bytes.size() - pos >= kHeaderSize) {
        const std::uint32_t air = LoadU32(bytes.data() + pos + kAirCountOffset);
        const std::uint32_t cable = LoadU32(bytes.data() + pos + kCableCountOffset);
        if (air > kRecordsPerBand || cable > kRecordsPerBand) return false;
        const std::size_t length = kHeaderSize + (air + cable) * kRecordSize;
        if (bytes.size() - pos <= length) break;
        pos += length;
    }
    return true;
}

}  // namespace chtable
