// The working state of the Channel Setup dialog: the channel list of the
// current band, tuning a row, names, membership, locks, fine tune, the
// per-channel PAL/SECAM choice, the quick scan and the channel groups.
// Every change takes effect at once in the tuner object and its table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tv/channels/channel_table.h"

class CTVTuner;

namespace setup_text {
inline constexpr const char* kTitle = "Channel Setup";
inline constexpr const char* kStop = "Stop";                  // 80
inline constexpr const char* kScan = "Scan";                  // 81
inline constexpr const char* kOutOfRange = "Out of range !";  // 82
inline constexpr const char* kAllScanWarning =
    "Warning: You will need to perform All Channels Scan only if the default autoscan is unable to completely "
    "memorize all channels.\nAfter scan all the channels,the channel number maybe not match the real channel.\n "
    "Do you want to continue?";                                                                                  // 83
inline constexpr const char* kDuplicateGroup = "ERROR: Duplicate group name found! Please input another name.";  // 154
inline constexpr const char* kColumnNumber = "CH";
inline constexpr const char* kLock = "LOCK";                                                // 178
inline constexpr const char* kColumnName = "CHANNEL NAME";                                  // 179
inline constexpr const char* kUnlock = "UnLock";                                            // 180
inline constexpr const char* kCannotDeleteDefault = "Can not delete the default group.";    // 181
inline constexpr const char* kMessage = "Message";                                          // 182
inline constexpr const char* kAskDeleteGroup = "Do you want to delete the channel group.";  // 183
inline constexpr const char* kPleaseCheck = "Please check";                                 // 184
inline constexpr const char* kCannotModifyDefault = "Can not modify the default group.";    // 185
inline constexpr const char* kGroupTitle = "Channel Group";
inline constexpr const char* kDefaultGroupName = "Group %i";
}  // namespace setup_text

// Names typed into the list's name editor.
inline constexpr int kMaxChannelNameEdit = 25;
// Names of channel groups, unless the offered default is longer.
inline constexpr int kMaxGroupNameEdit = 7;
inline constexpr int kFineTuneLimit = 100;
inline constexpr int kFineTunePage = 5;
// The quick scan's last channel of each band.
inline constexpr int kQuickScanLastAir = 69;
inline constexpr int kQuickScanLastCable = 125;

// What the dialog's owner shows of it: the panels' "a dialog is open" flag
// and the panel's channel display.
class IChannelSetupHost {
public:
    virtual ~IChannelSetupHost() = default;
    virtual void SetDialogOpen(bool open) = 0;
    virtual void UpdateChannelDisplay(unsigned char channel) = 0;
};

struct ChannelSetupRow {
    unsigned char channel = 0;
    bool member = false;  // icon 1 when set, else icon 0
    bool locked = false;  // the record's locked byte
    std::string number;   // "%3d"
    std::string lock;     // "LOCK" or "UnLock"
    std::string name;
};

class ChannelSetupLogic {
public:
    enum class Tune { Unchanged, Tuned, Refused };
    enum class Scroll { LineLeft, LineRight, PageLeft, PageRight, Thumb, Other };
    enum class GroupName { Accepted, TooLong, Duplicate };

    // Runs the Channel LockOut dialog for the tuner's current channel;
    // codeConfirmed: its code was given just before.
    using LockEditor = std::function<void(CTVTuner&, bool codeConfirmed)>;
    // Called after each channel of the quick scan; the dialog repaints the
    // row and lets the Stop button through.
    using ScanProgress = std::function<void(unsigned char channel, bool valid)>;

    ChannelSetupLogic(CTVTuner& tuner, IChannelSetupHost* host, LockEditor lockEditor);
    ChannelSetupLogic(const ChannelSetupLogic&) = delete;
    ChannelSetupLogic& operator=(const ChannelSetupLogic&) = delete;

    // Remembers the group and channel to go back to on Escape.
    void Open();
    // Escape and the close box (exitPressed false) go back to the group and
    // channel of the opening; Exit keeps the new ones.
    void Close(bool exitPressed);

    // Rows for channels 1..count-1 of the current band; row = channel - 1.
    std::vector<ChannelSetupRow> Rows();
    ChannelSetupRow Row(int row);
    int RowCount() const;
    // The row of the current channel, -1 when it has none.
    int CurrentRow() const;
    unsigned char ChannelInHand() const { return m_nChannel; }

    // Tunes the row's channel; a channel with a lock asks for its code, and
    // a refused code keeps the previous channel.
    Tune TuneRow(int row);
    // The actions of the list cells. Each tunes the row first and does
    // nothing more when that was refused, so none ever acts on another
    // channel than the row's. They return false when nothing was done.
    bool ToggleMember(int row);
    bool Rename(int row, const std::string& name);
    // Tunes the row for the name editor; false when refused.
    bool BeginRename(int row);
    bool EditLock(int row);

    int FineTuneValue() const { return m_nFineTune; }
    std::string FineTuneText() const;
    void ScrollFineTune(Scroll code, int thumb = 0);

    bool PalSecamShown() const;
    bool PalSecamEnabled() const;
    bool IsSecam() const;
    void ChooseStandard(bool secam);

    // Quick scan of the table channels of the current band; StopScan ends
    // it after the channel in hand.
    void QuickScan(const ScanProgress& progress);
    void StopScan() { m_bScanning = false; }
    bool IsScanning() const { return m_bScanning; }
    int QuickScanLast() const;

    std::vector<std::string> GroupNames() const;
    int Group() const;
    bool IsUserGroup() const { return Group() >= 2; }
    // False when the new group's channel is locked and its code was refused
    // (the list then shows no selection).
    bool SelectGroup(int index);
    std::string DefaultNewGroupName() const;
    int GroupNameLimit() const;
    // renameIndex: the group being renamed (its own name is no duplicate),
    // -1 for a new group.
    GroupName CheckGroupName(const std::string& name, int renameIndex) const;
    bool InsertGroup(const std::string& name, int source);
    // Asks, then deletes the current user group; refuses the built-in ones.
    bool DeleteGroup();
    bool CanRenameGroup() const;
    bool RenameGroup(const std::string& name, int source);

    // Makes the current channel shown again after a band change or a scan
    // dialog, asking for its code when it has a lock; a refused code leaves
    // it hidden (false).
    bool RetuneCurrent();
    // Takes the current channel and its fine tune again after another
    // dialog changed them.
    void Reload() { TakeCurrent(); }

private:
    bool NeedsCode(unsigned char channel);
    // Shows `channel` of the current band unless it is locked now and was
    // not the one on screen; without its code the tuner stays parked.
    void ShowGuarded(unsigned char channel, int shownBand, unsigned char shownChannel, bool shownParked);
    void TakeCurrent();
    void ApplyFineTune();
    int Count() const;
    unsigned char MaxChannel() const;

    CTVTuner& m_tuner;
    IChannelSetupHost* m_pHost;
    LockEditor m_lockEditor;
    unsigned char m_nChannel = 0;
    int m_nFineTune = 0;
    bool m_bScanning = false;
    int m_nOpenGroup = 0;
    int m_nOpenBand = 0;
    unsigned char m_nOpenChannel = 0;
};
