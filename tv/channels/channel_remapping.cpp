/*
 * Works out which channels of the tuner's current band may be renumbered and holds the planned
 * numbers in tables indexed by channel until they are accepted. Open or Reset fills the tables,
 * Assign changes single entries, and Accept checks the whole plan before it writes the first
 * record, so a refused plan leaves the channel table as it was. List positions refer to the list
 * as last built by Open or Reset.
 */
#include "tv/channels/channel_remapping.h"

#include <algorithm>

#include "tv/channels/tv_tuner.h"

bool IsChannelLocked(CChannelTable& table, int band, unsigned char channel)
{
    const ChannelLockInfo* info = table.GetLockInfo(band, channel);
    return info != nullptr && info->locked != 0;
}

std::vector<unsigned char> RemappableChannels(CTVTuner& tuner)
{
    const int band = tuner.m_nBand;
    // Capped at the last slot because these numbers index arrays of kChannelSlotsPerBand entries.
    const int maximum = std::min<int>(band == CHANNEL_BAND_AIR ? tuner.m_nAirMaxChannel : tuner.m_nCableMaxChannel,
                                      kChannelSlotsPerBand - 1);
    std::vector<unsigned char> channels;
    for (int c = 1; c <= maximum; ++c) {
        const auto channel = static_cast<unsigned char>(c);
        if (tuner.m_table.IsValid(band, channel) && !IsChannelLocked(tuner.m_table, band, channel))
            channels.push_back(channel);
    }
    return channels;
}

ChannelRemapping::ChannelRemapping(CTVTuner& tuner) : m_tuner(tuner) {}

int ChannelRemapping::BandCount() const
{
    const int count =
        m_tuner.m_nBand == CHANNEL_BAND_AIR ? m_tuner.m_table.GetAirCount() : m_tuner.m_table.GetCableCount();
    return std::clamp(count, 0, kChannelSlotsPerBand);
}

void ChannelRemapping::List()
{
    m_listed = RemappableChannels(m_tuner);
    // Clears the tail, so a shorter list leaves no channel from an earlier one behind.
    m_tables.listed.fill(0);
    std::copy(m_listed.begin(), m_listed.end(), m_tables.listed.begin());
}

void ChannelRemapping::Open()
{
    List();
    for (unsigned char c : m_listed) {
        const ChannelRecord* record = m_tuner.m_table.GetRecord(m_tuner.m_nBand, c);
        if (record != nullptr) m_tables.target[c] = record->mappedTo;
    }
}

void ChannelRemapping::Reset()
{
    m_tables.changed.fill(0);
    m_tables.target.fill(0);
    // Numbers without a channel keep target 0, which Accept skips.
    for (int c = 1; c < BandCount(); ++c) {
        const auto channel = static_cast<unsigned char>(c);
        if (m_tuner.m_table.IsValid(m_tuner.m_nBand, channel)) m_tables.target[channel] = channel;
    }
    List();
}

std::vector<std::string> ChannelRemapping::Entries() const
{
    std::vector<std::string> entries;
    for (unsigned char c : m_listed) {
        std::string text = std::to_string(c);
        const unsigned char t = m_tables.target[c];
        if (t != 0 && t != c) text += "->" + std::to_string(t);
        entries.push_back(std::move(text));
    }
    return entries;
}

unsigned char ChannelRemapping::ChannelAt(int position) const
{
    if (position < 0 || position >= static_cast<int>(m_listed.size())) return 0;
    return m_listed[static_cast<std::size_t>(position)];
}

int ChannelRemapping::PositionOf(unsigned char channel) const
{
    const auto it = std::find(m_listed.begin(), m_listed.end(), channel);
    return it == m_listed.end() ? -1 : static_cast<int>(it - m_listed.begin());
}

void ChannelRemapping::Assign(unsigned char channel, unsigned char newNumber)
{
    // Both numbers serve as array indexes later, so a call with one out of range is dropped and
    // the plan stays unchanged.
    if (channel == 0 || channel >= kChannelSlotsPerBand || newNumber >= kChannelSlotsPerBand) return;
    m_tables.target[channel] = newNumber;
    m_tables.changed[channel] = 1;
}

ChannelRemapping::Verdict ChannelRemapping::Accept(int* badPosition)
{
    const auto& target = m_tables.target;
    const auto& changed = m_tables.changed;
    for (int i = 1; i < kChannelSlotsPerBand; ++i) {
        if (target[i] == 0) continue;
        // With 5 and 7 both mapped to themselves, giving 5 the number 7 fails here; giving 7 the
        // number 5 as well makes the swap pass.
        for (int j = i + 1; j < kChannelSlotsPerBand; ++j)
            if (target[j] == target[i]) return Verdict::SameTarget;
    }
    const int band = m_tuner.m_nBand;
    for (int i = 1; i < kChannelSlotsPerBand; ++i) {
        if (changed[i] != 1) continue;
        const unsigned char t = target[i];
        // A number held by an existing channel is free only if that channel was reassigned too. A
        // locked 7 is not listed and gets no target from Open, so 5->7 passes the first check and
        // is stopped here.
        if (changed[t] == 0 && m_tuner.m_table.IsValid(band, t)) {
            if (badPosition) *badPosition = PositionOf(static_cast<unsigned char>(i));
            return Verdict::DuplicateRemap;
        }
    }
    // Read once before the loop: in a swap of 5 and 7, comparing with a value that SetChannel had
    // just moved to 7 would match again at 7 and tune back to 5.
    const unsigned char current = band == CHANNEL_BAND_AIR ? m_tuner.m_nAirChannel : m_tuner.m_nCableChannel;
    for (int i = 0; i < kChannelSlotsPerBand; ++i) {
        if (target[i] == 0) continue;
        const auto channel = static_cast<unsigned char>(i);
        const ChannelRecord* stored = m_tuner.m_table.GetRecord(band, channel);
        if (stored == nullptr) continue;
        ChannelRecord record = *stored;
        record.mappedTo = target[i];
        m_tuner.m_table.SetRecord(band, &record, channel);
        if (channel == current) m_tuner.SetChannel(target[i], 0, 0);
    }
    return Verdict::Accepted;
}
