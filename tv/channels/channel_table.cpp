/*
 * Loads one named channel table out of a multi-table file, lets callers edit it in memory, and
 * writes it back among the others. On disk a 4-byte count precedes the tables; each is an 80-byte
 * header followed by its air and then its cable records, 56 bytes apiece. Load decodes into a
 * fixed image with 150 slots per band, the accessors find records in it through Reach, and Save
 * encodes the image and splices it into a freshly read copy of the file. Reach yields no record
 * until a load has set m_bLoaded, and it also remembers the last position asked for.
 */
#include "tv/channels/channel_table.h"

#include "common/channel_table_file.h"
#include "platform/atomic_file.h"
#include "platform/profile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <span>
#include <vector>

namespace {

// File numbers are little-endian. Writing them byte by byte gives the same file on any host:
// 0x1234 goes out as 34 12.
void PutU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void PutU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutF32(std::uint8_t* p, float f)
{
    // The bit pattern is copied, not the value converted, so a float survives a load and save bit
    // for bit.
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(p, v);
}
std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t GetU32(const std::uint8_t* p)
{
    // Bytes are widened before shifting; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
float GetF32(const std::uint8_t* p)
{
    std::uint32_t v = GetU32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// A name may fill all 26 bytes without a terminator, hence the bounded length. The view points
// into h and must not outlive it.
std::string_view HeaderName(const ChannelTableHeader& h)
{
    return std::string_view(h.name, strnlen(h.name, sizeof h.name));
}

// Counts as the file states them; negative counts hold no records.
std::uint64_t StoredCount(std::int32_t count) { return count < 0 ? 0 : static_cast<std::uint64_t>(count); }

// Keeps a count within the slots of one band, since it later bounds indexes into the records: 200
// becomes 150, -3 becomes 0.
int ClampCount(std::int32_t count)
{
    if (count < 0) return 0;
    return count > kChannelSlotsPerBand ? kChannelSlotsPerBand : count;
}

// One table of a file: where its bytes start and how many there are.
struct TableSpan {
    std::size_t offset;
    std::size_t length;
};

// Finds the tables by walking from header to header. It uses the counts as stored, not clamped,
// because Save copies these spans verbatim. With 2 air and 3 cable records a table takes 80 + 5 *
// 56 = 360 bytes, so a first table at 4 puts the next one at 364.
std::vector<TableSpan> ListTables(const std::vector<std::uint8_t>& file)
{
    std::vector<TableSpan> spans;
    std::size_t pos = 4;
    while (file.size() >= pos + sizeof(ChannelTableHeader)) {
        ChannelTableHeader h;
        DecodeTableHeader(file.data() + pos, h);
        // 64-bit arithmetic: two counts near the 32-bit limit times 56 would overflow a 32-bit
        // size.
        std::uint64_t want =
            sizeof(ChannelTableHeader) + (StoredCount(h.airCount) + StoredCount(h.cableCount)) * kChannelRecordFileSize;
        // A table cut short by the end of the file gets what is left. The loop condition
        // guarantees at least a header's length, so pos moves on with every pass.
        std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(want, file.size() - pos));
        spans.push_back({pos, len});
        pos += len;
    }
    return spans;
}

}  // namespace

// Zeroes the whole rest of the field, so no bytes of an older, longer name reach the file. A null
// text empties the field. A 26-byte field takes at most 25 characters. The text must not overlap
// the field.
void CopyBoundedName(char* field, std::size_t fieldSize, const char* text)
{
    if (fieldSize == 0) return;
    std::size_t n = text ? strnlen(text, fieldSize - 1) : 0;
    if (n) std::memcpy(field, text, n);
    std::memset(field + n, 0, fieldSize - n);
}

// Writes exactly 80 bytes at the offsets the header's static_asserts pin down. An offset changed
// here must change in DecodeTableHeader as well.
void EncodeTableHeader(const ChannelTableHeader& h, std::uint8_t out[sizeof(ChannelTableHeader)])
{
    PutU32(out + 0, h.reserved0);
    PutU32(out + 4, h.reserved1);
    std::memcpy(out + 8, h.name, sizeof h.name);
    PutU16(out + 34, h.lowBandControl);
    PutU16(out + 36, h.midBandControl);
    PutU16(out + 38, h.highBandControl);
    PutF32(out + 40, h.intermediateFrequency);
    PutU32(out + 44, static_cast<std::uint32_t>(h.airCount));
    PutU32(out + 48, static_cast<std::uint32_t>(h.cableCount));
    PutU32(out + 52, h.flags);
    PutF32(out + 56, h.midHighEdge);
    PutF32(out + 60, h.sweepStart);
    PutF32(out + 64, h.lowMidEdge);
    PutU32(out + 68, h.sweepEnd);
    PutF32(out + 72, h.secondIntermediateFrequency);
    std::memcpy(out + 76, h.reserved2, 4);
}

// Needs 80 readable bytes; both callers check that first. The counts come out unclamped, and Load
// limits them before using them as bounds.
void DecodeTableHeader(const std::uint8_t* in, ChannelTableHeader& h)
{
    h.reserved0 = GetU32(in + 0);
    h.reserved1 = GetU32(in + 4);
    std::memcpy(h.name, in + 8, sizeof h.name);
    h.lowBandControl = GetU16(in + 34);
    h.midBandControl = GetU16(in + 36);
    h.highBandControl = GetU16(in + 38);
    h.intermediateFrequency = GetF32(in + 40);
    h.airCount = static_cast<std::int32_t>(GetU32(in + 44));
    h.cableCount = static_cast<std::int32_t>(GetU32(in + 48));
    h.flags = GetU32(in + 52);
    h.midHighEdge = GetF32(in + 56);
    h.sweepStart = GetF32(in + 60);
    h.lowMidEdge = GetF32(in + 64);
    h.sweepEnd = GetU32(in + 68);
    h.secondIntermediateFrequency = GetF32(in + 72);
    std::memcpy(h.reserved2, in + 76, 4);
}

void EncodeChannelRecord(const ChannelRecord& r, std::uint8_t out[kChannelRecordFileSize])
{
    out[0] = r.flags;
    out[1] = r.number;
    PutF32(out + 2, r.frequency);
    // The lock-type byte goes out as it came in: its high nibble belongs to
    // whoever wrote the file. The length field holds 1-255 minutes.
    out[6] = r.lockType;
    // The day comes before hour and minute in the file but after them in ChannelRecord, so a plain
    // copy of the struct would mix them up.
    out[7] = r.lockDay;
    out[8] = r.lockHour;
    out[9] = r.lockMinute;
    out[10] = static_cast<std::uint8_t>(r.lockLength & 0xFF);
    std::memcpy(out + 11, r.lockCode, 4);
    // The first four characters of the name are stored twice, here and at the start of the full
    // name. The decoder reads only the full one at offset 19.
    std::memcpy(out + 15, r.name, 4);
    std::memcpy(out + 19, r.name, 31);
    PutU32(out + 50, static_cast<std::uint32_t>(r.fineTune));
    out[54] = r.mappedTo;
    out[55] = r.locked;
}

// Accepts a record cut off by the end of the file: the bytes it lacks read as zero. With 20 bytes
// available, the first character of the name survives, while fine tuning, mapping and lock state
// become 0.
void DecodeChannelRecord(const std::uint8_t* in, std::size_t available, ChannelRecord& r)
{
    std::uint8_t buf[kChannelRecordFileSize] = {};
    std::memcpy(buf, in, std::min(available, kChannelRecordFileSize));
    r.flags = buf[0];
    r.number = buf[1];
    r.frequency = GetF32(buf + 2);
    r.lockType = buf[6];
    r.lockDay = buf[7];
    r.lockHour = buf[8];
    r.lockMinute = buf[9];
    r.lockLength = buf[10];
    std::memcpy(r.lockCode, buf + 11, 4);
    std::memcpy(r.name, buf + 19, 31);
    // The file's 31 bytes need not contain a terminator, so one is forced.
    r.name[30] = '\0';
    r.fineTune = static_cast<int>(GetU32(buf + 50));
    r.mappedTo = buf[54];
    r.locked = buf[55];
}

// m_image is declared ahead of the two pointers and so is initialised before them. Load clears the
// image in place and never reallocates it, which keeps both pointers good for the object's
// lifetime.
CChannelTable::CChannelTable()
    : m_image(std::make_unique<Image>()), m_pHeader(&m_image->header), m_pRecords(m_image->records)
{
    std::memset(m_image.get(), 0, sizeof(Image));
}

CChannelTable::~CChannelTable() = default;

// Returns 1 on success and 0 for a refusal, a failure or an unknown mode.
int CChannelTable::TableFile(const char* path, int mode, const char* name)
{
    switch (mode) {
    case 0: return Load(path, name);
    case 1:
        if (!m_bLoaded) return 0;
        // Unloading only drops the flag. The image keeps its contents, so the counts still read as
        // before until the next load clears them.
        m_bLoaded = 0;
        return 1;
    case 2: return Save(path, name);
    default: return 0;
    }
}

// Returns 1 only when a table called name was found. On 0 the object may still be loaded, with the
// last table read in use; a null name always ends that way. IsLoaded tells the two kinds of 0
// apart.
int CChannelTable::Load(const char* path, const char* name)
{
    // A loaded table has to be unloaded with mode 1 first, so a second load cannot overwrite edits
    // in memory.
    if (m_bLoaded || !path) return 0;
    std::memset(m_image.get(), 0, sizeof(Image));
    m_lockInfo = {};
    m_pCurrent = nullptr;
    m_bDamaged = false;

    // The size is checked before anything is read, and the whole file
    // before any of it is used: a table that cannot be right is refused, so
    // it is neither tuned nor saved back.
    static thread_local std::string file;
    const quil::FileRead read = quil::ReadFileChecked(path, chtable::kMaxFileSize, file);
    // A missing file is an ordinary failure: m_bDamaged stays false, unlike for the refusal below.
    if (read == quil::FileRead::Missing) return 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    if (read == quil::FileRead::Damaged ||
        !chtable::LooksLikeChannelTableFile(std::span<const std::uint8_t>(bytes, file.size()))) {
        m_bDamaged = true;
        return 0;
    }
    m_bLoaded = 1;
    const std::uint32_t count = GetU32(bytes);
    const std::string_view wanted = name ? std::string_view(name) : std::string_view();
    std::size_t pos = 4;

    for (std::uint64_t t = 0;; ++t) {
        // Past the end nothing more is read: the last table stays in use.
        if (file.size() - pos < sizeof(ChannelTableHeader)) return 0;
        // Cleared for each table; otherwise records of a longer table would linger in the slots
        // behind a shorter one.
        std::memset(m_image.get(), 0, sizeof(Image));
        DecodeTableHeader(bytes + pos, *m_pHeader);
        // Clamping has to come before readBand, which would otherwise write past the slots of its
        // band.
        m_pHeader->airCount = ClampCount(m_pHeader->airCount);
        m_pHeader->cableCount = ClampCount(m_pHeader->cableCount);
        pos += sizeof(ChannelTableHeader);
        auto readBand = [&](int kept, int firstSlot) {
            // If the file ends early, the remaining slots stay zero although the header's count
            // still includes them.
            for (int i = 0; i < kept && pos < file.size(); ++i) {
                DecodeChannelRecord(bytes + pos, file.size() - pos, m_pRecords[firstSlot + i]);
                // A short last record moves pos exactly to the end of the file, never beyond, so
                // the unsigned subtractions on it cannot wrap.
                pos += std::min(kChannelRecordFileSize, file.size() - pos);
            }
        };
        readBand(m_pHeader->airCount, 0);
        readBand(m_pHeader->cableCount, kChannelSlotsPerBand);
        // Save looks for the table under this name, which still matches the file after the
        // header's name has been changed in memory.
        m_loadedName = std::string(HeaderName(*m_pHeader));

        // The comparison is exact, including case.
        if (name && HeaderName(*m_pHeader) == wanted) return 1;
        if (t >= count) return 0;
    }
}

// Reads the file again instead of reusing what Load saw, so changes made to other tables in the
// meantime are kept. Returns 1 only after the write has succeeded.
int CChannelTable::Save(const char* path, const char* name)
{
    if (!m_bLoaded || !path) return 0;
    m_pHeader->reserved0 = 0;

    // The file is never created here: without an installed table there is
    // nothing to keep the other countries of.
    // What stands in the file now must still be a table: a file damaged
    // since the load is left as it is rather than rewritten.
    static thread_local std::string text;
    if (quil::ReadFileChecked(path, chtable::kMaxFileSize, text) != quil::FileRead::Ok) return 0;
    std::vector<std::uint8_t> file(text.begin(), text.end());
    if (!chtable::LooksLikeChannelTableFile(file)) return 0;
    if (name) CopyBoundedName(m_pHeader->name, sizeof m_pHeader->name, name);

    static thread_local std::vector<std::uint8_t> mine;
    // Both counts must lie within 0 to 150 here. Load ensures it, but Header() hands out a
    // writable header, and the loops below use the counts as indexes.
    mine.resize(sizeof(ChannelTableHeader) +
                static_cast<std::size_t>(m_pHeader->airCount + m_pHeader->cableCount) * kChannelRecordFileSize);
    EncodeTableHeader(*m_pHeader, mine.data());
    std::uint8_t* out = mine.data() + sizeof(ChannelTableHeader);
    for (int i = 0; i < m_pHeader->airCount; ++i, out += kChannelRecordFileSize)
        EncodeChannelRecord(m_pRecords[i], out);
    for (int i = 0; i < m_pHeader->cableCount; ++i, out += kChannelRecordFileSize)
        EncodeChannelRecord(m_pRecords[kChannelSlotsPerBand + i], out);

    const std::vector<TableSpan> spans = file.size() >= 4 ? ListTables(file) : std::vector<TableSpan>{};
    // An index equal to spans.size() means that no table of that name was found.
    std::size_t replaced = spans.size();
    for (std::size_t i = 0; i < spans.size(); ++i) {
        ChannelTableHeader h;
        DecodeTableHeader(file.data() + spans[i].offset, h);
        // The first match wins, as in Load, so with duplicate names the same table is replaced
        // that was read.
        if (HeaderName(h) == m_loadedName) {
            replaced = i;
            break;
        }
    }
    // Counts the tables actually found rather than trusting the file's own number. Of 3 tables,
    // replacing one leaves 3 and appending gives 4.
    const std::size_t tableCount = spans.size() + (replaced == spans.size() ? 1 : 0);
    std::uint8_t countBytes[4];
    PutU32(countBytes, static_cast<std::uint32_t>(tableCount));

    // The other tables go out as they were read, the loaded one in its place.
    const auto bytes = [](const std::uint8_t* data, std::size_t size) {
        return std::string_view(reinterpret_cast<const char*>(data), size);
    };
    // The pieces are views into countBytes, mine and file, which must stay unchanged until the
    // write is done.
    std::vector<std::string_view> pieces;
    pieces.reserve(spans.size() + 2);
    pieces.push_back(bytes(countBytes, 4));
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (i == replaced)
            pieces.push_back(bytes(mine.data(), mine.size()));
        else
            pieces.push_back(bytes(file.data() + spans[i].offset, spans[i].length));
    }
    if (replaced == spans.size()) pieces.push_back(bytes(mine.data(), mine.size()));

    if (!quil::WriteFileAtomically(path, pieces)) {
        // errno is handed on right after the failed write, before another call can change it.
        quil::ReportFailedSave(path, errno, "channel table",
                               "Channel changes (scans, names, fine tuning, locks) are lost");
        return 0;
    }
    // Updated only after a successful write: if a save under a new name fails, the next attempt
    // still finds the table under its old one.
    m_loadedName = std::string(HeaderName(*m_pHeader));
    return 1;
}

// The common way to a record, without following a remapping. Cable index 3 is slot 153. The
// position is noted even when there is no such record, and GetFineTuneCurrent depends on it.
ChannelRecord* CChannelTable::Reach(int band, unsigned char index)
{
    m_nCurrentBand = band;
    m_nCurrentIndex = index;
    if (!m_bLoaded) return nullptr;
    if (band == CHANNEL_BAND_AIR && index < m_pHeader->airCount) return &m_pRecords[index];
    if (band == CHANNEL_BAND_CABLE && index < m_pHeader->cableCount) return &m_pRecords[kChannelSlotsPerBand + index];
    return nullptr;
}

// Follows one remapping step only; the target's own mapping is ignored. In a band of 12, a channel
// mapped to 9 tunes with record 9, while one mapped to 20 keeps its own.
ChannelRecord* CChannelTable::TuningRecord(int band, unsigned char index)
{
    ChannelRecord* record = Reach(band, index);
    if (!record || record->mappedTo == record->number) return record;
    const int count = band == CHANNEL_BAND_AIR ? m_pHeader->airCount : m_pHeader->cableCount;
    // A target outside the band names no record: the channel keeps its own.
    if (record->mappedTo == 0 || record->mappedTo >= count) return record;
    const int base = band == CHANNEL_BAND_AIR ? 0 : kChannelSlotsPerBand;
    return &m_pRecords[base + record->mappedTo];
}

// The pointer leads into the image itself, so edits through it are saved, and a later load changes
// what it shows.
ChannelRecord* CChannelTable::GetRecord(int band, unsigned char index)
{
    m_pCurrent = Reach(band, index);
    return m_pCurrent;
}

int CChannelTable::SetRecord(int band, const ChannelRecord* source, unsigned char index)
{
    ChannelRecord* record = Reach(band, index);
    if (!record || !source) return 0;
    // The source may be a pointer from GetRecord, even to this very record, so overlap has to be
    // allowed.
    if (record != source) std::memmove(record, source, sizeof(ChannelRecord));
    record->name[30] = '\0';
    return 1;
}

// Without the single-IF flag, lowMidEdge is where the second intermediate frequency takes over; a
// frequency exactly on the edge already uses it.
float CChannelTable::IntermediateFrequencyFor(float mhz) const
{
    if (m_pHeader->flags & TABLE_FLAG_SINGLE_IF) return m_pHeader->intermediateFrequency;
    return mhz < m_pHeader->lowMidEdge ? m_pHeader->intermediateFrequency : m_pHeader->secondIntermediateFrequency;
}

// Sums the channel and intermediate frequencies and counts in sixteenths of a MHz: 55.25 + 45.75 =
// 101, times 16 gives 1616.
float CChannelTable::FrequencyToDivider(float mhz) const
{
    if (!m_bLoaded) return 0.0f;
    const double scaled = (static_cast<double>(mhz) + static_cast<double>(IntermediateFrequencyFor(mhz))) * 16.0;
    // Converting NaN or a value outside the range of long long is undefined, so such input ends
    // here as 0.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 1e15) return 0.0f;
    const long long whole = static_cast<long long>(scaled);
    return static_cast<float>(static_cast<std::uint16_t>(whole & 0xFFFF));
}

float CChannelTable::GetDivider(int band, unsigned char index)
{
    ChannelRecord* record = TuningRecord(band, index);
    return record ? FrequencyToDivider(record->frequency) : 0.0f;
}

// An edge belongs to the band above it. With edges at 150 and 450, 150 gets the mid word and 450
// the high one.
unsigned short CChannelTable::FrequencyToControlWord(float mhz) const
{
    if (!m_bLoaded) return 0;
    if (mhz < m_pHeader->lowMidEdge) return m_pHeader->lowBandControl;
    if (mhz < m_pHeader->midHighEdge) return m_pHeader->midBandControl;
    return m_pHeader->highBandControl;
}

unsigned short CChannelTable::GetControlWord(int band, unsigned char index)
{
    ChannelRecord* record = TuningRecord(band, index);
    return record ? FrequencyToControlWord(record->frequency) : 0;
}

// Sets the channel's own frequency, not that of its remapping target, so the divider of a remapped
// channel does not follow.
void CChannelTable::SetFrequency(int band, unsigned char index, float mhz)
{
    if (ChannelRecord* record = Reach(band, index)) record->frequency = mhz;
}

unsigned char CChannelTable::TuningIndex(int band, unsigned char index)
{
    const ChannelRecord* record = TuningRecord(band, index);
    if (!record) return index;
    const int base = band == CHANNEL_BAND_AIR ? 0 : kChannelSlotsPerBand;
    // Turns the record's position back into an index within the band: slot 159 in cable is 159 -
    // 150 = 9.
    return static_cast<unsigned char>(record - m_pRecords - base);
}

// The result is one member shared by all calls, so the next call overwrites it; copy it to keep
// it. Only the low nibble of the type byte is the lock type.
ChannelLockInfo* CChannelTable::GetLockInfo(int band, unsigned char index)
{
    ChannelRecord* record = Reach(band, index);
    if (!record) return nullptr;
    m_lockInfo.type = record->lockType & 0x0F;
    m_lockInfo.day = record->lockDay;
    m_lockInfo.hour = record->lockHour;
    m_lockInfo.minute = record->lockMinute;
    m_lockInfo.length = record->lockLength;
    std::memcpy(m_lockInfo.code, record->lockCode, 4);
    m_lockInfo.locked = record->locked ? 1 : 0;
    return &m_lockInfo;
}

int CChannelTable::SetLockInfo(int band, unsigned char index, const ChannelLockInfo* info)
{
    ChannelRecord* record = Reach(band, index);
    if (!record || !info) return 0;
    record->locked = info->locked;
    // Replaces the low nibble and keeps the high one: a stored 0x30 with type 2 becomes 0x32.
    record->lockType = static_cast<unsigned char>((record->lockType & 0xF0) | (info->type & 0x0F));
    record->lockDay = info->day;
    record->lockHour = info->hour;
    record->lockMinute = info->minute;
    record->lockLength = info->length;
    std::memcpy(record->lockCode, info->code, 4);
    return 1;
}

int CChannelTable::IsValid(int band, unsigned char index)
{
    ChannelRecord* record = Reach(band, index);
    return record && (record->flags & CHANNEL_FLAG_VALID) ? 1 : 0;
}

int CChannelTable::SetValid(int band, unsigned char index, int flag)
{
    ChannelRecord* record = Reach(band, index);
    if (!record) return 0;
    // Touches only the valid bit; the other flags share the byte and must survive.
    if (flag)
        record->flags |= CHANNEL_FLAG_VALID;
    else
        record->flags &= static_cast<unsigned char>(~CHANNEL_FLAG_VALID);
    return 1;
}

bool CChannelTable::IsLocked(int band, unsigned char index)
{
    ChannelRecord* record = Reach(band, index);
    return record && record->locked == 1;
}

// 0 can mean either no offset or no such channel.
int CChannelTable::GetFineTune(int band, unsigned char index)
{
    ChannelRecord* record = Reach(band, index);
    return record ? record->fineTune : 0;
}

int CChannelTable::SetFineTune(int band, unsigned char index, int value)
{
    ChannelRecord* record = Reach(band, index);
    if (!record) return 0;
    record->fineTune = value;
    return 1;
}

// The current channel is the one last passed to Reach by any accessor, so even an IsValid query
// about another channel moves it.
int CChannelTable::GetFineTuneCurrent()
{
    ChannelRecord* record = Reach(m_nCurrentBand, m_nCurrentIndex);
    return record ? record->fineTune : 0;
}

int CChannelTable::GetAirCount() const { return m_pHeader->airCount; }
int CChannelTable::GetCableCount() const { return m_pHeader->cableCount; }
