// The channel table of one country: records of the Air and Cable bands and
// the header that turns a frequency into the tuner's divider and control word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

inline constexpr int CHANNEL_BAND_AIR = 0;
inline constexpr int CHANNEL_BAND_CABLE = 1;

inline constexpr int kChannelSlotsPerBand = 150;
inline constexpr int kChannelSlots = 2 * kChannelSlotsPerBand;
inline constexpr std::size_t kChannelRecordFileSize = 56;
// The record keeps a lock length in one byte.
inline constexpr int kMaxLockLength = 255;

inline constexpr unsigned char CHANNEL_FLAG_VALID = 0x80;
inline constexpr unsigned char CHANNEL_FLAG_SECAM_DK = 0x10;
inline constexpr std::uint32_t TABLE_FLAG_SINGLE_IF = 0x02;

// Same layout in memory and on disk.
struct ChannelTableHeader {
    std::uint32_t reserved0;
    std::uint32_t reserved1;
    char name[26];
    std::uint16_t lowBandControl;
    std::uint16_t midBandControl;
    std::uint16_t highBandControl;
    float intermediateFrequency;
    std::int32_t airCount;
    std::int32_t cableCount;
    std::uint32_t flags;
    float midHighEdge;
    float sweepStart;
    float lowMidEdge;
    std::uint32_t sweepEnd;
    float secondIntermediateFrequency;
    std::uint8_t reserved2[4];
};
static_assert(sizeof(ChannelTableHeader) == 80);
static_assert(offsetof(ChannelTableHeader, lowBandControl) == 34);
static_assert(offsetof(ChannelTableHeader, intermediateFrequency) == 40);
static_assert(offsetof(ChannelTableHeader, secondIntermediateFrequency) == 72);

// In-memory order; the file keeps another order (see the codec).
struct ChannelRecord {
    unsigned char flags;
    unsigned char number;
    float frequency;
    unsigned char lockType;
    unsigned char lockHour;
    unsigned char lockMinute;
    unsigned char lockDay;
    unsigned short lockLength;
    char lockCode[4];
    char name[31];
    int fineTune;
    unsigned char mappedTo;
    unsigned char locked;
};

struct ChannelLockInfo {
    unsigned char type;
    unsigned char day;
    unsigned char hour;
    unsigned char minute;
    unsigned short length;
    char code[4];
    unsigned char locked;
};

// The 56-byte file form of a record.
void EncodeChannelRecord(const ChannelRecord& record, std::uint8_t out[kChannelRecordFileSize]);
void DecodeChannelRecord(const std::uint8_t* in, std::size_t available, ChannelRecord& record);
void EncodeTableHeader(const ChannelTableHeader& header, std::uint8_t out[sizeof(ChannelTableHeader)]);
void DecodeTableHeader(const std::uint8_t* in, ChannelTableHeader& header);

// Copies text into a fixed field, always terminated, cut to fit.
void CopyBoundedName(char* field, std::size_t fieldSize, const char* text);

class CChannelTable {
public:
    CChannelTable();
    ~CChannelTable();
    CChannelTable(const CChannelTable&) = delete;
    CChannelTable& operator=(const CChannelTable&) = delete;

    // mode 0 load the table called name, 1 unload, 2 save (name, when given,
    // renames the table first).
    int TableFile(const char* path, int mode, const char* name);

    ChannelRecord* GetRecord(int band, unsigned char index);
    int SetRecord(int band, const ChannelRecord* source, unsigned char index);
    float GetDivider(int band, unsigned char index);
    float FrequencyToDivider(float mhz) const;
    unsigned short GetControlWord(int band, unsigned char index);
    unsigned short FrequencyToControlWord(float mhz) const;
    void SetFrequency(int band, unsigned char index, float mhz);
    ChannelLockInfo* GetLockInfo(int band, unsigned char index);
    // The channel whose frequency (band, index) tunes: its remapping target
    // when that names a channel of the band, else index itself.
    unsigned char TuningIndex(int band, unsigned char index);
    int SetLockInfo(int band, unsigned char index, const ChannelLockInfo* info);
    int IsValid(int band, unsigned char index);
    int SetValid(int band, unsigned char index, int flag);
    bool IsLocked(int band, unsigned char index);
    int GetFineTune(int band, unsigned char index);
    int SetFineTune(int band, unsigned char index, int value);
    int GetFineTuneCurrent();
    int GetAirCount() const;
    int GetCableCount() const;

    bool IsLoaded() const { return m_bLoaded != 0; }
    // The last load found a file that cannot be a table (or could not read
    // it) and refused it; the file was left as it is.
    bool WasRefusedAsDamaged() const { return m_bDamaged; }
    const ChannelTableHeader& Header() const { return *m_pHeader; }
    ChannelTableHeader& Header() { return *m_pHeader; }

private:
    int Load(const char* path, const char* name);
    int Save(const char* path, const char* name);
    ChannelRecord* Reach(int band, unsigned char index);
    // The record whose frequency tunes (band, index): its remapping target
    // when that names a channel of the band, else the record itself.
    ChannelRecord* TuningRecord(int band, unsigned char index);
    float IntermediateFrequencyFor(float mhz) const;

    struct Image {
        ChannelTableHeader header;
        ChannelRecord records[kChannelSlots];
    };
    std::unique_ptr<Image> m_image;
    ChannelTableHeader* m_pHeader;
    ChannelRecord* m_pRecords;
    ChannelRecord* m_pCurrent = nullptr;
    ChannelLockInfo m_lockInfo{};
    int m_nCurrentBand = CHANNEL_BAND_AIR;
    unsigned char m_nCurrentIndex = 0;
    int m_bLoaded = 0;
    std::string m_loadedName;  // the name the table had in the file
    bool m_bDamaged = false;
};
