// The schedule file schdata.dat: 30 records of 80 bytes, no header, always
// written whole. The schedule editor writes it; the tray companion reads it
// and starts and stops the jobs. Every integer is a signed 32-bit
// little-endian value on disk whatever the host, so records go through the
// load and store helpers below rather than being copied as memory.
#pragma once

#include "common/inifiles.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

inline constexpr char kScheduleFileName[] = "schdata.dat";
inline constexpr std::size_t kScheduleEntryCount = 30;
inline constexpr std::size_t kScheduleEntrySize = 80;
inline constexpr std::size_t kScheduleFileSize = kScheduleEntryCount * kScheduleEntrySize;  // 2400
inline constexpr std::size_t kScheduleTextSize = 40;
inline constexpr std::size_t kScheduleTextMax = kScheduleTextSize - 1;  // room for the zero

// action
inline constexpr std::int32_t kScheduleActive = 0;  // "Active": the viewer switches to the source
inline constexpr std::int32_t kScheduleRecord = 1;  // "Record": the viewer records the source
// quality (kept for every entry, used by Record entries)
inline constexpr std::int32_t kScheduleCompressed = 0;
inline constexpr std::int32_t kScheduleUncompressed = 1;
// source
inline constexpr std::int32_t kScheduleSourceExtern = 0;  // composite input
inline constexpr std::int32_t kScheduleSourceSVideo = 1;
inline constexpr std::int32_t kScheduleSourceTv = 2;  // the tuner, on `channel`
// repeat
inline constexpr std::int32_t kScheduleMonthly = 0;  // day = day of the month 1-31
inline constexpr std::int32_t kScheduleWeekly = 1;   // day = 1 Monday ... 7 Sunday
inline constexpr std::int32_t kScheduleDaily = 2;    // day = 1
// state
inline constexpr std::int32_t kScheduleOn = 1;
inline constexpr std::int32_t kScheduleOff = -1;  // stays in its place, does not run

// A Record entry with exactly this text names its file by the time of day.
inline constexpr char kScheduleFileNameByTime[] = "File name by time.";

namespace schedule_detail {
// Length of a zero-terminated text that may lack its zero within max.
template <typename Char>
constexpr std::size_t TextLength(const Char* text, std::size_t max)
{
    return static_cast<std::size_t>(std::find(text, text + max, Char{0}) - text);
}
}  // namespace schedule_detail

// One job. Field order and sizes are those of the file.
struct ScheduleEntry {
    std::int32_t action = -1;
    std::int32_t channel = -1;  // TV channel 1-125, used with the tuner only
    std::int32_t day = -1;      // by repeat mode, see above
    std::int32_t hour = -1;     // start, 0-23
    std::int32_t length = -1;   // minutes, 1-999
    std::int32_t minute = -1;   // start, 0-59
    std::int32_t quality = -1;
    std::int32_t source = -1;
    std::int32_t repeat = -1;
    std::int32_t state = -1;
    // Zero-terminated: an Active entry's description (may be empty), or a
    // Record entry's AVI path or kScheduleFileNameByTime.
    char text[kScheduleTextSize] = {};

    // An empty slot: all integers -1 and no text (also what a default
    // constructed entry is).
    static constexpr ScheduleEntry Empty() { return ScheduleEntry{}; }

    std::string_view Text() const
    {
        return std::string_view(text, schedule_detail::TextLength(text, kScheduleTextSize));
    }

    // Refuses (and changes nothing) when the text does not fit its 39
    // characters or holds a zero byte; the caller decides whether to cut.
    bool SetText(std::string_view value)
    {
        if (value.size() > kScheduleTextMax || value.find('\0') != std::string_view::npos) return false;
        std::memset(text, 0, sizeof text);
        std::memcpy(text, value.data(), value.size());
        return true;
    }

    bool IsNameByTime() const { return Text() == kScheduleFileNameByTime; }

    friend bool operator==(const ScheduleEntry& a, const ScheduleEntry& b)
    {
        return a.action == b.action && a.channel == b.channel && a.day == b.day && a.hour == b.hour &&
               a.length == b.length && a.minute == b.minute && a.quality == b.quality && a.source == b.source &&
               a.repeat == b.repeat && a.state == b.state && a.Text() == b.Text();
    }
};

static_assert(sizeof(ScheduleEntry) == kScheduleEntrySize);
static_assert(offsetof(ScheduleEntry, action) == 0);
static_assert(offsetof(ScheduleEntry, channel) == 4);
static_assert(offsetof(ScheduleEntry, day) == 8);
static_assert(offsetof(ScheduleEntry, hour) == 12);
static_assert(offsetof(ScheduleEntry, length) == 16);
static_assert(offsetof(ScheduleEntry, minute) == 20);
static_assert(offsetof(ScheduleEntry, quality) == 24);
static_assert(offsetof(ScheduleEntry, source) == 28);
static_assert(offsetof(ScheduleEntry, repeat) == 32);
static_assert(offsetof(ScheduleEntry, state) == 36);
static_assert(offsetof(ScheduleEntry, text) == 40);

using ScheduleTable = std::array<ScheduleEntry, kScheduleEntryCount>;

namespace schedule_detail {
inline std::int32_t LoadLe32(const std::uint8_t* p)
{
    const std::uint32_t v =
        std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
    return static_cast<std::int32_t>(v);
}

inline void StoreLe32(std::int32_t value, std::uint8_t* p)
{
    const auto v = static_cast<std::uint32_t>(value);
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline constexpr std::int32_t ScheduleEntry::*kIntegerFields[] = {
    &ScheduleEntry::action, &ScheduleEntry::channel, &ScheduleEntry::day,     &ScheduleEntry::hour,
    &ScheduleEntry::length, &ScheduleEntry::minute,  &ScheduleEntry::quality, &ScheduleEntry::source,
    &ScheduleEntry::repeat, &ScheduleEntry::state,
};
}  // namespace schedule_detail

// One record from its 80 bytes. The text is cut at its first zero byte; a
// text field without one keeps 39 characters, so the entry's text is always
// terminated whatever the file held.
inline ScheduleEntry LoadScheduleEntry(std::span<const std::uint8_t, kScheduleEntrySize> bytes)
{
    ScheduleEntry e;
    const std::uint8_t* p = bytes.data();
    for (auto field : schedule_detail::kIntegerFields) {
        e.*field = schedule_detail::LoadLe32(p);
        p += 4;
    }
    const std::size_t len = schedule_detail::TextLength(p, kScheduleTextMax);
    std::memcpy(e.text, p, len);
    return e;
}

// One record into its 80 bytes; the text field is zero after the text.
inline void StoreScheduleEntry(const ScheduleEntry& e, std::span<std::uint8_t, kScheduleEntrySize> bytes)
{
    std::uint8_t* p = bytes.data();
    for (auto field : schedule_detail::kIntegerFields) {
        schedule_detail::StoreLe32(e.*field, p);
        p += 4;
    }
    std::memset(p, 0, kScheduleTextSize);
    const std::size_t len = schedule_detail::TextLength(e.text, kScheduleTextMax);
    std::memcpy(p, e.text, len);
}

// The whole table from a file's contents. Bytes past 2400 are ignored; a
// short file leaves the slots it does not fully cover empty.
inline ScheduleTable LoadScheduleTable(std::span<const std::uint8_t> bytes)
{
    ScheduleTable table{};
    const std::size_t whole = std::min(bytes.size(), kScheduleFileSize) / kScheduleEntrySize;
    for (std::size_t i = 0; i < whole; ++i)
        table[i] = LoadScheduleEntry(bytes.subspan(i * kScheduleEntrySize).first<kScheduleEntrySize>());
    return table;
}

// Reads the file both programs share. A file larger than 2400 bytes, a
// folder or an unreadable file is Damaged and nothing of it is used; a
// shorter file fills the slots it covers. `table` changes only on Ok.
inline quil::FileRead ReadScheduleTableFile(const std::filesystem::path& path, ScheduleTable& table)
{
    std::string bytes;
    const quil::FileRead read = quil::ReadFileChecked(path, kScheduleFileSize, bytes);
    if (read == quil::FileRead::Ok)
        table = LoadScheduleTable(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return read;
}

// The file's 2400 bytes for a table.
inline std::array<std::uint8_t, kScheduleFileSize> StoreScheduleTable(const ScheduleTable& table)
{
    std::array<std::uint8_t, kScheduleFileSize> bytes{};
    std::span<std::uint8_t> all(bytes);
    for (std::size_t i = 0; i < kScheduleEntryCount; ++i)
        StoreScheduleEntry(table[i], all.subspan(i * kScheduleEntrySize).first<kScheduleEntrySize>());
    return bytes;
}

// Used entries fill the table from slot 0 without gaps. The two programs
// recognise the end of them by slightly different fields; with files the
// editor wrote both give the same count.
// The editor's count: slots while day and minute are not negative.
inline std::size_t CountEntriesForEditing(const ScheduleTable& table)
{
    std::size_t n = 0;
    while (n < table.size() && table[n].day >= 0 && table[n].minute >= 0) ++n;
    return n;
}

// The trigger's count: slots while day is at least 1 and hour not negative.
inline std::size_t CountEntriesForRunning(const ScheduleTable& table)
{
    std::size_t n = 0;
    while (n < table.size() && table[n].day >= 1 && table[n].hour >= 0) ++n;
    return n;
}

// The schedule file's path for a PATH_NAME folder (see ini::JoinPathName).
inline std::string ScheduleFilePath(std::string_view pathName)
{
    return ini::JoinPathName(pathName, kScheduleFileName);
}
