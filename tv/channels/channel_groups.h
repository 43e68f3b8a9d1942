// The channel groups: the two built-in groups (every valid Air or Cable
// channel) and the user's own groups kept in CHGroup.dta.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>

#include "tv/channels/channel_table.h"

// Same layout in memory and on disk.
struct ChannelGroupRecord {
    char name[30];
    std::uint8_t members[150];
    std::uint32_t source;
};
static_assert(sizeof(ChannelGroupRecord) == 184);

// What the group list needs of the tuner it belongs to.
class ChannelGroupHost {
public:
    virtual ~ChannelGroupHost() = default;
    virtual int CurrentBand() const = 0;
    virtual void SetBand(int band) = 0;
    virtual unsigned char& CurrentChannelOf(int band) = 0;
    virtual unsigned char& PreviousChannelOf(int band) = 0;
    virtual unsigned char MaxChannelOf(int band) const = 0;
    virtual CChannelTable& Table() = 0;
    virtual bool IsChannelLockedNow(unsigned char channel) = 0;
    // The band chosen by a group, remembered for the next start.
    virtual void StoreBandSetting(int band) = 0;
};

inline constexpr int kBuiltInGroups = 2;
inline constexpr const char* kGroupNameAir = "TV Air";      // string 173
inline constexpr const char* kGroupNameCable = "TV Cable";  // string 174

class CChannelGroupList {
public:
    CChannelGroupList(ChannelGroupHost& host, std::filesystem::path file);

    void LoadGroups();
    void SaveGroups();
    int GetCurrentGroup() const { return m_nCurrentGroup; }
    int GetGroupCount() const { return m_nGroupCount; }
    int GetGroupInfo(char* name, int* nameLength, int* source, int index) const;
    int SelectGroup(int index);
    int IsMember(unsigned char channel);
    int SetMember(unsigned char channel, int value);
    int AddGroup(const char* name, int source);
    int ModifyCurrentGroup(const char* name, int source);
    int DeleteCurrentGroup();
    unsigned int NextChannel();
    unsigned int PrevChannel();

    const std::filesystem::path& FilePath() const { return m_path; }
    // The last load found the file damaged and started without it.
    bool WasRefusedAsDamaged() const { return m_bDamaged; }

private:
    unsigned int Walk(int step);
    ChannelGroupRecord* CurrentUserGroup();
    const ChannelGroupRecord* UserGroup(int index) const;
    // Tells the person the groups were not saved (a full or read-only folder).
    void ReportNotSaved(int error) const;

    ChannelGroupHost& m_host;
    int m_nCurrentGroup = 1;
    int m_nGroupCount = kBuiltInGroups;
    std::list<ChannelGroupRecord> m_groups;
    std::filesystem::path m_path;
    // Set by a load that refused the file; the save then moves it aside
    // before anything takes its place.
    bool m_bDamaged = false;
};

// More groups than the group dialog's list could ever be filled with; a
// larger file is not a group file.
inline constexpr std::size_t kMaxUserGroups = 1000;
inline constexpr std::size_t kMaxGroupFileSize = 4 + kMaxUserGroups * sizeof(ChannelGroupRecord);
