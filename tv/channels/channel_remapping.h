// The working state of the ReMapping dialog: which channel number takes the
// station of which, kept aside until the user accepts, then stored in the
// channel records' mapped-to numbers.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tv/channels/channel_table.h"

class CTVTuner;

namespace remap_text {
inline constexpr const char* kSameTarget = "Cannot mapping to the same channel!";      // 213
inline constexpr const char* kErrorCaption = "Error!";                                 // 214
inline constexpr const char* kDuplicateRemap = "Duplicate remapping is not allowed!";  // 215
inline constexpr const char* kRemapHelp = "Double - Click the Channel you want to remap.";
inline constexpr const char* kMappingToHelp = "Select a new channel number you want to assign.";
}  // namespace remap_text

// The three tables both remapping dialogs work on.
struct RemapTables {
    // 1 when the channel was given a new number in this dialog.
    std::array<unsigned char, kChannelSlotsPerBand> changed{};
    // The mapped-to number to store; 0 leaves the record alone.
    std::array<unsigned char, kChannelSlotsPerBand> target{};
    // The channel shown at each list position.
    std::array<unsigned char, kChannelSlotsPerBand> listed{};
};

// The channels 1..maximum of the current band that exist and carry no
// lock (whatever the time), ascending: the only ones the lists offer.
std::vector<unsigned char> RemappableChannels(CTVTuner& tuner);

// The record of the channel of the band carries a lock, whatever the time.
bool IsChannelLocked(CChannelTable& table, int band, unsigned char channel);

class ChannelRemapping {
public:
    enum class Verdict { Accepted, SameTarget, DuplicateRemap };

    explicit ChannelRemapping(CTVTuner& tuner);

    // Takes each listed channel's stored number as its target.
    void Open();
    // Every existing channel of the band, locked ones too, maps to itself.
    void Reset();
    // The list texts: "5", or "5->7" for a channel mapped elsewhere.
    std::vector<std::string> Entries() const;
    // The channel at a list position, 0 when there is none.
    unsigned char ChannelAt(int position) const;
    // The list position of a channel, -1 when it is not listed.
    int PositionOf(unsigned char channel) const;
    // The user picked a new number for the channel.
    void Assign(unsigned char channel, unsigned char newNumber);

    // Checks the mapping; on Accepted it is stored in the table and, when it
    // moves the current channel, the tuner follows. `badPosition` is the
    // list entry to select for DuplicateRemap.
    Verdict Accept(int* badPosition = nullptr);

    const RemapTables& Tables() const { return m_tables; }
    void SetTables(const RemapTables& tables) { m_tables = tables; }

private:
    void List();
    int BandCount() const;

    CTVTuner& m_tuner;
    RemapTables m_tables;
    std::vector<unsigned char> m_listed;
};
