/*
 * Keeps the user's groups in a list and addresses them by one index that also covers the two
 * built-in groups, so user group 0 of the list has index 2. LoadGroups fills the list from the
 * file, the other methods change it in memory, and SaveGroups writes it back. The current index
 * decides where membership comes from: the channel table for a built-in group, the group's own
 * array otherwise. The count must stay at the list size plus two, since UserGroup relies on it for
 * its range check.
 */
#include "tv/channels/channel_groups.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "tv/channels/channel_strings.h"

namespace {

int BandOfSource(std::uint32_t source)
{
    // Only the low byte names the band; anything but Air is taken as Cable so
    // that a damaged file cannot produce a third band.
    return (source & 0xFF) == CHANNEL_BAND_AIR ? CHANNEL_BAND_AIR : CHANNEL_BAND_CABLE;
}

// The save writes the index and whole records, or no file at all; any other
// size is a file cut short (or not a group file), whose last group would
// read half zeros and be saved back that way.
bool IsWholeGroupFile(std::size_t size)
{
    // Two groups make 4 + 2 * 184 = 372 bytes, which passes; a bare 4-byte index does not. An
    // empty file counts as whole.
    return size == 0 || (size > 4 && (size - 4) % sizeof(ChannelGroupRecord) == 0);
}

}  // namespace

CChannelGroupList::CChannelGroupList(ChannelGroupHost& host, std::filesystem::path file)
    : m_host(host), m_path(std::move(file))
{
}

// The list and count are reset before the result is looked at, so a failed load leaves just the
// built-in groups.
void CChannelGroupList::LoadGroups()
{
    std::string bytes;
    const quil::FileRead read = quil::ReadFileChecked(m_path, kMaxGroupFileSize, bytes);
    m_groups.clear();
    m_nGroupCount = kBuiltInGroups;
    // A file cut short is read as one too short for a group: no group and
    // no index, the current group as it was.
    const bool cut = read == quil::FileRead::Ok && !IsWholeGroupFile(bytes.size());
    m_bDamaged = read == quil::FileRead::Damaged || cut;
    if (m_bDamaged) {
        char text[1024];
        std::snprintf(text, sizeof text, channel_text::kGroupsDamaged, m_path.c_str());
        MessageBox(nullptr, text, channel_text::kCaption, MB_OK | MB_ICONEXCLAMATION);
    }
    if (cut) return;
    if (read != quil::FileRead::Ok) {
        // With no readable file there is no stored index, so the group of the tuner's band becomes
        // current.
        m_nCurrentGroup = m_host.CurrentBand();
        return;
    }
    // The 4 index bytes are less than a record and do not change the quotient: 372 / 184 is 2.
    const std::size_t n = bytes.size() / sizeof(ChannelGroupRecord);
    if (n > 0) {
        std::uint32_t index = 0;
        std::memcpy(&index, bytes.data(), 4);
        std::size_t pos = 4;
        for (std::size_t i = 0; i < n; ++i) {
            ChannelGroupRecord record{};
            const std::size_t available = pos < bytes.size() ? bytes.size() - pos : 0;
            std::memcpy(&record, bytes.data() + pos, std::min(available, sizeof record));
            // The name comes from disk and may fill all 30 bytes, so the last one is forced to end
            // the string.
            record.name[sizeof record.name - 1] = '\0';
            m_groups.push_back(record);
            pos += sizeof record;
        }
        // Capped before the cast, so a huge stored value cannot turn negative; the range check
        // below then rejects it.
        m_nCurrentGroup = static_cast<int>(std::min<std::uint32_t>(index, INT32_MAX));
    }
    m_nGroupCount = static_cast<int>(n) + kBuiltInGroups;
    // A stored index that names no group falls back to the band's own group.
    if (m_nCurrentGroup < 0 || m_nCurrentGroup >= m_nGroupCount) m_nCurrentGroup = m_host.CurrentBand();
}

void CChannelGroupList::SaveGroups()
{
    // A damaged file is kept for the user to look at, never replaced.
    if (m_bDamaged) {
        std::error_code ec;
        // symlink_status does not follow links, so a link whose target is gone still counts as
        // present. If the move fails, the damaged flag stays set and the next save tries again.
        if (std::filesystem::symlink_status(m_path, ec).type() != std::filesystem::file_type::not_found &&
            quil::MoveDamagedFileAside(m_path).empty()) {
            ReportNotSaved(errno);
            return;
        }
        m_bDamaged = false;
    }
    if (m_groups.empty()) {
        // A file left in place would bring the deleted groups back.
        std::error_code ec;
        if (std::filesystem::symlink_status(m_path, ec).type() == std::filesystem::file_type::not_found) return;
        std::filesystem::remove(m_path, ec);
        if (ec) ReportNotSaved(ec.value());
        return;
    }
    std::string bytes(4 + m_groups.size() * sizeof(ChannelGroupRecord), '\0');
    // The current index goes into the first 4 bytes in the machine's own byte order, as LoadGroups
    // copies it back.
    const std::uint32_t index = static_cast<std::uint32_t>(m_nCurrentGroup);
    std::memcpy(bytes.data(), &index, 4);
    std::size_t pos = 4;
    for (const ChannelGroupRecord& record : m_groups) {
        std::memcpy(bytes.data() + pos, &record, sizeof record);
        pos += sizeof record;
    }
    if (!quil::WriteFileAtomically(m_path, bytes)) ReportNotSaved(errno);
}

void CChannelGroupList::ReportNotSaved(int error) const
{
    quil::ReportFailedSave(m_path, error, "channel groups", "Changes to the channel groups are lost");
}

const ChannelGroupRecord* CChannelGroupList::UserGroup(int index) const
{
    // Built-in groups have no record, so they give null just like an index out of range.
    if (index < kBuiltInGroups || index >= m_nGroupCount) return nullptr;
    auto it = m_groups.begin();
    std::advance(it, index - kBuiltInGroups);
    return &*it;
}

ChannelGroupRecord* CChannelGroupList::CurrentUserGroup()
{
    // The cast is sound because this method is not const, so the list it points into may be
    // changed.
    return const_cast<ChannelGroupRecord*>(UserGroup(m_nCurrentGroup));
}

// The name buffer needs room for 30 bytes, 29 characters and the terminator; nameLength is
// written, not read as a limit.
int CChannelGroupList::GetGroupInfo(char* name, int* nameLength, int* source, int index) const
{
    if (index < 0 || index >= m_nGroupCount || !name || !nameLength || !source) return 0;
    const char* text = nullptr;
    if (index == 0) {
        text = kGroupNameAir;
        *source = CHANNEL_BAND_AIR;
    } else if (index == 1) {
        text = kGroupNameCable;
        *source = CHANNEL_BAND_CABLE;
    } else {
        // Not null here: the index passed the range check and is 2 or more.
        const ChannelGroupRecord* group = UserGroup(index);
        text = group->name;
        *source = static_cast<int>(group->source);
    }
    const std::size_t length = strnlen(text, sizeof(ChannelGroupRecord::name) - 1);
    std::memcpy(name, text, length);
    name[length] = '\0';
    *nameLength = static_cast<int>(length);
    return 1;
}

int CChannelGroupList::SelectGroup(int index)
{
    // Choosing the current group again returns early, so the host's band is not set a second time.
    if (index == m_nCurrentGroup) return 1;
    if (index < 0 || index >= m_nGroupCount) return 0;
    // For a built-in group the index itself serves as the band number.
    const int band = index < kBuiltInGroups ? index : BandOfSource(UserGroup(index)->source);
    m_host.SetBand(band);
    m_nCurrentGroup = index;
    m_host.StoreBandSetting(band);
    return 1;
}

int CChannelGroupList::IsMember(unsigned char channel)
{
    if (m_nCurrentGroup < kBuiltInGroups) return m_host.Table().IsValid(m_nCurrentGroup, channel);
    ChannelGroupRecord* group = CurrentUserGroup();
    // The array covers channels 0 to 149; a higher number is no member.
    return group && channel < sizeof group->members ? group->members[channel] : 0;
}

int CChannelGroupList::SetMember(unsigned char channel, int value)
{
    if (m_nCurrentGroup < kBuiltInGroups) {
        m_host.Table().SetValid(m_nCurrentGroup, channel, value);
        return 1;
    }
    ChannelGroupRecord* group = CurrentUserGroup();
    if (group && channel < sizeof group->members) group->members[channel] = static_cast<std::uint8_t>(value);
    return 1;
}

// The new group starts without members and becomes current, but the host's band is left alone.
int CChannelGroupList::AddGroup(const char* name, int source)
{
    ChannelGroupRecord record{};
    CopyBoundedName(record.name, sizeof record.name, name);
    record.source = static_cast<std::uint32_t>(source);
    m_groups.push_back(record);
    // The old count is the new index: with one user group the count is 3, so the next group gets
    // index 3.
    m_nCurrentGroup = m_nGroupCount;
    ++m_nGroupCount;
    return m_nCurrentGroup;
}

int CChannelGroupList::ModifyCurrentGroup(const char* name, int source)
{
    ChannelGroupRecord* group = CurrentUserGroup();
    if (!group) return 0;
    CopyBoundedName(group->name, sizeof group->name, name);
    group->source = static_cast<std::uint32_t>(source);
    return 1;
}

int CChannelGroupList::DeleteCurrentGroup()
{
    if (!CurrentUserGroup()) return m_nCurrentGroup;
    auto it = m_groups.begin();
    std::advance(it, m_nCurrentGroup - kBuiltInGroups);
    m_groups.erase(it);
    --m_nGroupCount;
    // Just user groups get this far, so the current index is at least 2 and the previous one at
    // least 1, which is always selectable.
    const int previous = m_nCurrentGroup - 1;
    m_nCurrentGroup = -1;  // the old index is gone; selecting always applies
    SelectGroup(previous);
    return m_nCurrentGroup;
}

unsigned int CChannelGroupList::NextChannel() { return Walk(+1); }
unsigned int CChannelGroupList::PrevChannel() { return Walk(-1); }

// Looks for the next member channel that is not locked, going round at the ends. A hit returns -1
// as unsigned; otherwise the starting channel is returned and stays current.
unsigned int CChannelGroupList::Walk(int step)
{
    const int band = m_nCurrentGroup < kBuiltInGroups ? m_nCurrentGroup : m_host.CurrentBand();
    const ChannelGroupRecord* group = CurrentUserGroup();
    unsigned char& current = m_host.CurrentChannelOf(band);
    const unsigned char start = current;
    // Recorded before the search, so it is set even when no other channel is found.
    m_host.PreviousChannelOf(band) = start;
    const int max = m_host.MaxChannelOf(band);

    int c = start;
    // At most one full round: a start outside 1..max never comes round again.
    for (int tries = 0; tries < max; ++tries) {
        c += step;
        // With a maximum of 125, one step up from 125 gives 126 and wraps to 1; one step down from
        // 1 gives 0 and wraps to 125.
        if (c > max) c = 1;
        if (c < 1) c = max;
        if (c == start) break;
        const unsigned char channel = static_cast<unsigned char>(c);
        const bool qualifies = group ? (channel < sizeof group->members && group->members[channel] != 0)
                                     : m_host.Table().IsValid(band, channel) != 0;
        if (qualifies && !m_host.IsChannelLockedNow(channel)) {
            current = channel;
            return static_cast<unsigned int>(-1);
        }
    }
    current = start;
    return start;
}
