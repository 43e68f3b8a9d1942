/*
 * Turns the requests of the setup dialog into changes on a shared tuner object, which holds the
 * band, current channel, channel table and groups. Open takes a snapshot of group, band and
 * channel, and Close uses it to go back, so the two calls must enclose the rest. Actions on a list
 * row start by tuning that row, with a code prompt if it has a lock; a band change retunes through
 * RetuneCurrent, and a return to an earlier channel goes through ShowGuarded. The channel and fine
 * tune kept here are copies that TakeCurrent refreshes after tuning. The scan loop runs on a flag
 * that its progress callback may clear through StopScan.
 */
#include "tv/channels/channel_setup_logic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/inifiles.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "tv/channels/channel_strings.h"
#include "tv/channels/tuner_host.h"
#include "tv/channels/tv_tuner.h"

// The tuner is held by reference and must outlive this object. The host may be null and the lock
// editor may be empty; both are tested before use.
ChannelSetupLogic::ChannelSetupLogic(CTVTuner& tuner, IChannelSetupHost* host, LockEditor lockEditor)
    : m_tuner(tuner), m_pHost(host), m_lockEditor(std::move(lockEditor))
{
}

void ChannelSetupLogic::Open()
{
    if (m_pHost) m_pHost->SetDialogOpen(true);
    m_bScanning = false;
    // Must be read before the first change, because Close and DeleteGroup rely on the state as it
    // was at opening.
    m_nOpenGroup = m_tuner.m_groups.GetCurrentGroup();
    m_nOpenBand = m_tuner.m_nBand;
    m_nOpenChannel = m_tuner.GetCurrentChannel();
    TakeCurrent();
}

void ChannelSetupLogic::Close(bool exitPressed)
{
    m_bScanning = false;
    if (m_pHost) m_pHost->SetDialogOpen(false);
    if (!exitPressed) {
        // What is on screen is noted before SelectGroup, which can change the band and with it the
        // current channel. ShowGuarded compares these values with the channel to return to, and
        // skips the code prompt if that channel never left the screen.
        const int shownBand = m_tuner.m_nBand;
        const unsigned char shownChannel = m_tuner.GetCurrentChannel();
        const bool shownParked = m_tuner.m_bParked != 0;
        m_tuner.m_groups.SelectGroup(m_nOpenGroup);
        ShowGuarded(m_nOpenChannel, shownBand, shownChannel, shownParked);
    }
    if (m_pHost) m_pHost->UpdateChannelDisplay(m_tuner.GetCurrentChannel());
}

// Picks the table count of the current band and bounds it, so that a count outside
// 0..kChannelSlotsPerBand cannot drive the row loops past the slots.
int ChannelSetupLogic::Count() const
{
    const int count =
        m_tuner.m_nBand == CHANNEL_BAND_CABLE ? m_tuner.m_table.GetCableCount() : m_tuner.m_table.GetAirCount();
    return std::clamp(count, 0, kChannelSlotsPerBand);
}

unsigned char ChannelSetupLogic::MaxChannel() const
{
    return m_tuner.m_nBand == CHANNEL_BAND_CABLE ? m_tuner.m_nCableMaxChannel : m_tuner.m_nAirMaxChannel;
}

// Slot 0 is counted but has no row: a count of 100 gives 99 rows for channels 1 to 99. A count of
// 0 gives 0 rows, not -1.
int ChannelSetupLogic::RowCount() const { return std::max(Count() - 1, 0); }

int ChannelSetupLogic::CurrentRow() const
{
    const int row = m_tuner.GetCurrentChannel() - 1;
    return row >= 0 && row < RowCount() ? row : -1;
}

// A row outside the list yields a default row with channel 0 and empty texts. A missing record
// still yields a numbered row, unlocked and without a name.
ChannelSetupRow ChannelSetupLogic::Row(int row)
{
    ChannelSetupRow out;
    if (row < 0 || row >= RowCount()) return out;
    out.channel = static_cast<unsigned char>(row + 1);
    const ChannelRecord* record = m_tuner.m_table.GetRecord(m_tuner.m_nBand, out.channel);
    out.member = m_tuner.m_groups.IsMember(out.channel) != 0;
    out.locked = record && record->locked != 0;
    char number[8];
    std::snprintf(number, sizeof number, "%3d", out.channel);
    out.number = number;
    out.lock = out.locked ? setup_text::kLock : setup_text::kUnlock;
    // The record's name may fill its array with no terminating zero, so the length is bounded by
    // the array size.
    if (record) out.name.assign(record->name, strnlen(record->name, sizeof record->name));
    return out;
}

std::vector<ChannelSetupRow> ChannelSetupLogic::Rows()
{
    std::vector<ChannelSetupRow> rows;
    for (int row = 0; row < RowCount(); ++row) rows.push_back(Row(row));
    return rows;
}

bool ChannelSetupLogic::NeedsCode(unsigned char channel)
{
    // Any lock asks, in force or not: the list lets a lock be changed, and a
    // remapped number shows the locked station it tunes.
    const ChannelRecord* record = m_tuner.m_table.GetRecord(m_tuner.m_nBand, channel);
    return (record && record->locked != 0) || m_tuner.IsChannelLockedNow(channel);
}

// Has to run after whatever changes the current channel or band. ScrollFineTune steps from
// m_nFineTune and stores the result for the current channel, so a stale copy would carry one
// channel's offset over to another.
void ChannelSetupLogic::TakeCurrent()
{
    m_nChannel = m_tuner.GetCurrentChannel();
    m_nFineTune = m_tuner.m_table.GetFineTune(m_tuner.m_nBand, m_nChannel);
}

ChannelSetupLogic::Tune ChannelSetupLogic::TuneRow(int row)
{
    if (row < 0 || row >= RowCount()) return Tune::Refused;
    const auto channel = static_cast<unsigned char>(row + 1);
    unsigned char& current = m_tuner.CurrentChannelOf(m_tuner.m_nBand);
    // The current row returns here without a code prompt, even if it has a lock. Callers that need
    // the code in this case must ask themselves, as EditLock does.
    if (channel == current) return Tune::Unchanged;
    const unsigned char previous = current;
    if (NeedsCode(channel)) {
        // The confirmation takes no channel argument and works on the tuner's current one, so the
        // new channel is put in place first. On refusal the old number goes back, and as nothing
        // was written to the tuner the picture stays as it was.
        current = channel;
        if (!m_tuner.ConfirmCurrentChannelCode()) {
            current = previous;
            return Tune::Refused;
        }
    }
    current = channel;
    // The previous channel is set to the new one as well, not to the one just left.
    m_tuner.PreviousChannelOf(m_tuner.m_nBand) = channel;
    m_tuner.ComputeTuning();
    m_tuner.WriteTuner();
    TakeCurrent();
    return Tune::Tuned;
}

// Both Unchanged and Tuned go on to flip the membership, so clicking the row already shown works
// too.
bool ChannelSetupLogic::ToggleMember(int row)
{
    if (TuneRow(row) == Tune::Refused) return false;
    const auto channel = static_cast<unsigned char>(row + 1);
    m_tuner.m_groups.SetMember(channel, m_tuner.m_groups.IsMember(channel) ? 0 : 1);
    return true;
}

bool ChannelSetupLogic::BeginRename(int row) { return TuneRow(row) != Tune::Refused; }

bool ChannelSetupLogic::Rename(int row, const std::string& name)
{
    const auto channel = static_cast<unsigned char>(row + 1);
    // The row must still be the current channel, so BeginRename has to succeed first; a name typed
    // for a row that is no longer current is dropped.
    if (row < 0 || row >= RowCount() || channel != m_tuner.GetCurrentChannel()) return false;
    ChannelRecord* record = m_tuner.m_table.GetRecord(m_tuner.m_nBand, channel);
    if (!record) return false;
    // The whole record is copied and written back, which keeps its lock, flags and other fields.
    // The name is cut to kMaxChannelNameEdit bytes first, then bounded again by the field.
    ChannelRecord changed = *record;
    const std::string text = name.substr(0, kMaxChannelNameEdit);
    CopyBoundedName(changed.name, sizeof changed.name, text.c_str());
    m_tuner.m_table.SetRecord(m_tuner.m_nBand, &changed, channel);
    return true;
}

bool ChannelSetupLogic::EditLock(int row)
{
    const Tune tuned = TuneRow(row);
    if (tuned == Tune::Refused) return false;
    const unsigned char channel = m_tuner.GetCurrentChannel();
    // The list length comes from the table count but this limit comes from the band's maximum
    // channel, so a listed row can be refused here. It has already been tuned by then and stays
    // current.
    if (channel == 0 || channel > MaxChannel()) {
        MessageBox(nullptr, setup_text::kOutOfRange, channel_text::kCaption, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // The tune just now asked for the code of a locked channel; the current
    // row asks here, whether or not its lock window began while it was shown.
    bool confirmed = tuned == Tune::Tuned && NeedsCode(channel);
    if (!confirmed && NeedsCode(channel)) {
        if (!m_tuner.ConfirmCurrentChannelCode()) return false;
        confirmed = true;
        // With the code now given, a channel that was parked for want of it can be tuned before
        // the editor opens.
        if (m_tuner.m_bParked) {
            m_tuner.ComputeTuning();
            m_tuner.WriteTuner();
        } else if (m_tuner.m_nBand == CHANNEL_BAND_CABLE && !m_tuner.IsChannelLockedNow(channel)) {
            m_tuner.SetChannel(channel, 1, 0);
        }
    }
    if (m_lockEditor) m_lockEditor(m_tuner, confirmed);
    TakeCurrent();
    return true;
}

std::string ChannelSetupLogic::FineTuneText() const
{
    // Eight bytes are enough for the clamped range: 5 becomes "  5" and -100 takes four characters
    // plus the terminator.
    char text[8];
    std::snprintf(text, sizeof text, "%3i", m_nFineTune);
    return text;
}

void ChannelSetupLogic::ScrollFineTune(Scroll code, int thumb)
{
    int value = m_nFineTune;
    switch (code) {
    case Scroll::LineLeft: value -= 1; break;
    case Scroll::LineRight: value += 1; break;
    case Scroll::PageLeft: value -= kFineTunePage; break;
    case Scroll::PageRight: value += kFineTunePage; break;
    case Scroll::Thumb: value = thumb; break;
    case Scroll::Other: return;
    }
    // Steps stop at the limits: from 98 a page right gives 103, which becomes 100. Scroll::Other
    // has returned before this point, so it stores and tunes nothing.
    m_nFineTune = std::clamp(value, -kFineTuneLimit, kFineTuneLimit);
    ApplyFineTune();
}

void ChannelSetupLogic::ApplyFineTune()
{
    const unsigned char channel = m_tuner.GetCurrentChannel();
    // The value is stored even if the channel is parked, so it is in the table when the channel is
    // next tuned.
    m_tuner.m_table.SetFineTune(m_tuner.m_nBand, channel, m_nFineTune);
    // A channel kept off the screen for want of its code stays off.
    if (m_tuner.m_bParked && m_tuner.IsChannelLockedNow(channel)) return;
    m_tuner.ComputeTuning();
    m_tuner.WriteTuner();
}

bool ChannelSetupLogic::PalSecamShown() const { return m_tuner.m_nPalSecam != 0; }

bool ChannelSetupLogic::PalSecamEnabled() const
{
    const ITunerHost* owner = m_tuner.Owner();
    // The choice is open for the built-in groups alone, and only while the tuner is the video
    // source; having no owner counts as being on the tuner.
    return PalSecamShown() && !IsUserGroup() && (!owner || owner->VideoSourceIndex() == kTunerVideoSourceIndex);
}

bool ChannelSetupLogic::IsSecam() const
{
    const ChannelRecord* record = m_tuner.m_table.GetRecord(m_tuner.m_nBand, m_tuner.GetCurrentChannel());
    return record && (record->flags & CHANNEL_FLAG_SECAM_DK) != 0;
}

void ChannelSetupLogic::ChooseStandard(bool secam)
{
    if (secam == IsSecam()) return;
    const unsigned char channel = m_tuner.GetCurrentChannel();
    const ChannelRecord* record = m_tuner.m_table.GetRecord(m_tuner.m_nBand, channel);
    if (!record) return;
    ChannelRecord changed = *record;
    if (secam)
        changed.flags |= CHANNEL_FLAG_SECAM_DK;
    else
        changed.flags &= static_cast<unsigned char>(~CHANNEL_FLAG_SECAM_DK);
    // The per-channel flag is stored before the owner is consulted, so the choice is kept even
    // with no owner or when the standard already matches.
    m_tuner.m_table.SetRecord(m_tuner.m_nBand, &changed, channel);

    ITunerHost* owner = m_tuner.Owner();
    if (!owner) return;
    const int wanted = secam ? kVideoStandardSecamDK : kVideoStandardPalDK;
    if (owner->GetVideoStandard() == wanted) return;
    // SetVideoStandard is called without the wanted value, so the profile entry is written first.
    WritePrivateProfileString(ini::tvinfo_upper::kSection, ini::tvinfo_upper::kTvSystem, secam ? "SECAMDK" : "PALDK",
                              m_tuner.m_szIniPath.c_str());
    owner->SetVideoStandard();
}

int ChannelSetupLogic::QuickScanLast() const
{
    const int last = m_tuner.m_nBand == CHANNEL_BAND_CABLE ? kQuickScanLastCable : kQuickScanLastAir;
    // Keeps the scan inside the list: on cable with 99 rows it ends at 99, not at 125.
    return std::min(last, RowCount());
}

void ChannelSetupLogic::QuickScan(const ScanProgress& progress)
{
    ITunerHost* owner = m_tuner.Owner();
    // Remembered so that sound muted before the scan is still muted after it.
    const bool wasMuted = owner && owner->IsMuted();
    if (owner && !wasMuted) owner->SetMute(1);
    const int band = m_tuner.m_nBand;
    const unsigned char start = m_tuner.GetCurrentChannel();
    const int last = QuickScanLast();
    // The code prompt and the progress callback can run other code, and the tuner may be gone when
    // they return. The token is tested after both, and a false value ends the function without
    // restoring channel or sound.
    auto alive = m_tuner.AliveToken();
    bool finished = false;
    {
        CTVTuner::ScanScope scope(m_tuner);
        m_bScanning = true;
        // StopScan, called from the callback, or the tuner's own stop request ends the loop after
        // the channel in hand. A stop during the last channel therefore leaves finished false, as
        // the end test is not reached.
        for (int channel = 1; m_bScanning; ++channel) {
            if (channel > last) {
                finished = true;
                break;
            }
            const auto c = static_cast<unsigned char>(channel);
            // A locked channel whose code is not given is neither shown nor
            // judged: its valid flag stays as it was.
            const bool tuned = TuneRow(channel - 1) != Tune::Refused;
            if (!*alive) return;
            bool valid = m_tuner.m_table.IsValid(band, c) != 0;
            if (tuned) {
                // The status is read after a short pause, since the channel may have been tuned
                // only a moment ago.
                quil::Sleep(20);
                valid = m_tuner.ReadTunerStatus();
                m_tuner.m_table.SetValid(band, c, valid ? 1 : 0);
            }
            if (progress) progress(c, valid);
            if (!*alive) return;
            if (m_tuner.ScanStopRequested()) m_bScanning = false;
        }
        m_bScanning = false;
    }
    // Valid flags beyond the scanned range are cleared after a full pass only; a stopped scan
    // leaves them alone. With last at 69, clearing starts at channel 70.
    if (finished)
        for (int channel = last + 1; channel < kChannelSlotsPerBand; ++channel)
            m_tuner.m_table.SetValid(band, static_cast<unsigned char>(channel), 0);
    // The scan has moved the current channel, so the starting one is treated as a return: if its
    // lock is in force and it is not what the scan left on screen, its code is asked.
    ShowGuarded(start, band, m_tuner.GetCurrentChannel(), m_tuner.m_bParked != 0);
    // Sound is turned on again only if the scan muted it and it is still muted, so a change made
    // meanwhile is respected.
    if (owner && !wasMuted && owner->IsMuted()) owner->SetMute(0);
}

void ChannelSetupLogic::ShowGuarded(unsigned char channel, int shownBand, unsigned char shownChannel, bool shownParked)
{
    unsigned char& current = m_tuner.CurrentChannelOf(m_tuner.m_nBand);
    // All three must hold. Channel 5 on air does not count as shown when channel 5 on cable was on
    // screen, nor does a parked channel. Here only a lock in force leads to a prompt, unlike
    // NeedsCode, which goes by any lock.
    const bool onScreen = !shownParked && shownBand == m_tuner.m_nBand && shownChannel == channel;
    current = channel;
    if (!onScreen && m_tuner.IsChannelLockedNow(channel) && !m_tuner.ConfirmCurrentChannelCode()) {
        m_tuner.TuneCurrentOrPark();
    } else {
        m_tuner.ComputeTuning();
        m_tuner.WriteTuner();
    }
    TakeCurrent();
}

// Unlike TuneRow, a refusal does not bring back the earlier channel, since that may belong to
// another band. The number stays current, the tuner is parked and the previous channel is left
// unchanged.
bool ChannelSetupLogic::RetuneCurrent()
{
    const unsigned char channel = m_tuner.GetCurrentChannel();
    bool shown = true;
    if (NeedsCode(channel) && !m_tuner.ConfirmCurrentChannelCode()) {
        m_tuner.TuneCurrentOrPark();
        shown = false;
    } else {
        m_tuner.PreviousChannelOf(m_tuner.m_nBand) = channel;
        m_tuner.ComputeTuning();
        m_tuner.WriteTuner();
    }
    TakeCurrent();
    return shown;
}

std::vector<std::string> ChannelSetupLogic::GroupNames() const
{
    std::vector<std::string> names;
    for (int i = 0; i < m_tuner.m_groups.GetGroupCount(); ++i) {
        // One byte longer than the record's field and zeroed, so a name that fills the field still
        // ends in a zero.
        char name[sizeof(ChannelGroupRecord::name) + 1] = {};
        int length = 0, source = 0;
        m_tuner.m_groups.GetGroupInfo(name, &length, &source, i);
        names.emplace_back(name);
    }
    return names;
}

int ChannelSetupLogic::Group() const { return m_tuner.m_groups.GetCurrentGroup(); }

bool ChannelSetupLogic::SelectGroup(int index)
{
    if (index == Group()) return true;
    const int band = m_tuner.m_nBand;
    // False can mean that the group was not selected, or that it was selected but its channel
    // stays hidden. The channel is retuned only if the band changed; within a band it stays on
    // screen.
    if (!m_tuner.m_groups.SelectGroup(index)) return false;
    bool shown = true;
    if (m_tuner.m_nBand != band) shown = RetuneCurrent();
    TakeCurrent();
    if (m_pHost) m_pHost->UpdateChannelDisplay(m_tuner.GetCurrentChannel());
    return shown;
}

std::string ChannelSetupLogic::DefaultNewGroupName() const
{
    char name[32];
    // The number is the present group count, which is also the index the new group would get if
    // added at the end: with two groups it offers "Group 2".
    std::snprintf(name, sizeof name, setup_text::kDefaultGroupName, m_tuner.m_groups.GetGroupCount());
    return name;
}

int ChannelSetupLogic::GroupNameLimit() const
{
    // "Group 10" and on are longer than the usual limit; the offered name
    // must pass the dialog's own check.
    return std::max(kMaxGroupNameEdit, static_cast<int>(DefaultNewGroupName().size()));
}

ChannelSetupLogic::GroupName ChannelSetupLogic::CheckGroupName(const std::string& name, int renameIndex) const
{
    if (static_cast<int>(name.size()) > GroupNameLimit()) return GroupName::TooLong;
    const std::vector<std::string> names = GroupNames();
    // The comparison is exact, including case. A renameIndex of -1 matches no index, so a new
    // group is checked against all names.
    for (int i = 0; i < static_cast<int>(names.size()); ++i)
        if (i != renameIndex && names[static_cast<std::size_t>(i)] == name) return GroupName::Duplicate;
    return GroupName::Accepted;
}

bool ChannelSetupLogic::InsertGroup(const std::string& name, int source)
{
    if (source != CHANNEL_BAND_AIR && source != CHANNEL_BAND_CABLE) return false;
    if (CheckGroupName(name, -1) != GroupName::Accepted) return false;
    m_tuner.m_groups.AddGroup(name.c_str(), source);
    // From here on the group exists. A false result after this point means only that the code was
    // refused, whereas the two returns above leave the groups untouched.
    bool shown = true;
    if (source != m_tuner.m_nBand) {
        m_tuner.m_nBand = static_cast<unsigned char>(source);
        WritePrivateProfileString(ini::tvinfo::kSection, ini::tvinfo::kChannelType,
                                  source == CHANNEL_BAND_CABLE ? channel_text::kCable : channel_text::kAir,
                                  m_tuner.m_szIniPath.c_str());
        shown = RetuneCurrent();
    }
    TakeCurrent();
    if (m_pHost) m_pHost->UpdateChannelDisplay(m_tuner.GetCurrentChannel());
    return shown;
}

bool ChannelSetupLogic::DeleteGroup()
{
    if (!IsUserGroup()) {
        MessageBox(nullptr, setup_text::kCannotDeleteDefault, setup_text::kMessage, MB_OK);
        return false;
    }
    if (MessageBox(nullptr, setup_text::kAskDeleteGroup, setup_text::kPleaseCheck, MB_OKCANCEL) != IDOK) return false;
    // Index and band are taken before the deletion, which changes the current group. If the dialog
    // opened on group 4 and group 3 is deleted, the group to return to becomes 3; if group 4
    // itself is deleted, the opening band serves as the index of a built-in group.
    const int deleted = Group();
    const int band = m_tuner.m_nBand;
    m_tuner.m_groups.DeleteCurrentGroup();
    // Escape goes back to the group of the opening, which may have moved up
    // a place or be gone with this one.
    if (deleted == m_nOpenGroup)
        m_nOpenGroup = m_nOpenBand;
    else if (deleted < m_nOpenGroup)
        --m_nOpenGroup;
    // A refused code does not alter the result, because the group is already deleted.
    if (m_tuner.m_nBand != band) RetuneCurrent();
    TakeCurrent();
    if (m_pHost) m_pHost->UpdateChannelDisplay(m_tuner.GetCurrentChannel());
    return true;
}

// Shows the refusal message itself, so a caller just stops on false.
bool ChannelSetupLogic::CanRenameGroup() const
{
    if (IsUserGroup()) return true;
    MessageBox(nullptr, setup_text::kCannotModifyDefault, setup_text::kMessage, MB_OK);
    return false;
}

bool ChannelSetupLogic::RenameGroup(const std::string& name, int source)
{
    // The group's own index is passed as the exception, so keeping the name and changing just the
    // source is accepted.
    if (!IsUserGroup() || CheckGroupName(name, Group()) != GroupName::Accepted) return false;
    return m_tuner.m_groups.ModifyCurrentGroup(name.c_str(), source) != 0;
}
