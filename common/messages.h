// The private window messages the programs exchange, their numbers and how
// their parameters are packed. Only integers cross between programs, so
// every parameter below is a plain number; senders and receivers both use
// the encoders and decoders here so the two sides cannot drift apart.
#pragma once

#include "common/schedule_entry.h"
#include "platform/types.h"
#include "platform/winmsg.h"

#include <cstdint>
#include <optional>

inline constexpr UINT kWmUser = WM_USER;

// ---------------------------------------------------------------------------
// Message numbers. Receivers are named by window title (common/window_titles.h).
// Two pairs share a number; the members of a pair never reach the same
// window, so a receiver never has to tell them apart.
// ---------------------------------------------------------------------------

// To the TV viewer, sent (blocking) by the tray companion when a scheduled
// job starts. wParam: 0 for a watch job, else (length in minutes << 16) |
// quality; lParam: 200 composite, 300 S-video, else the channel 1-125.
// The viewer answers 1, or -1 when an open dialog keeps it from tuning.
inline constexpr UINT WM_SCHEDULE_START = kWmUser + 10;
// To the TV viewer, sent by the tray companion at a job's end, and by the
// viewer to itself for the exit and power commands. Parameters 0.
inline constexpr UINT WM_SCHEDULE_STOP = kWmUser + 11;
// To the tray companion ("Schedule Transmit"), sent by the schedule editor
// after it saved the schedule file. Parameters 0.
inline constexpr UINT WM_SCHEDULE_RELOAD = kWmUser + 13;
// To the TV viewer, posted by the tray companion for remote-control keys and
// by the album for its snapshot key. wParam: RemoteCommand; lParam: see
// the remote-command parameter helpers below.
inline constexpr UINT WM_REMOTE_COMMAND = kWmUser + 14;
// To the TV viewer, posted by the CD-audio panel's mode buttons.
// wParam: ModeSwitch; lParam 0.
inline constexpr UINT WM_MODE_SWITCH = kWmUser + 15;
// To the CD-audio panel ("QuilCD"), posted by the tray companion.
// wParam: CD_REMOTE_VOLUME; lParam 0 up, non-zero down. Answers 1.
inline constexpr UINT WM_CD_REMOTE_COMMAND = kWmUser + 15;
// To the TV viewer's own window: the capture graph has events pending.
// Parameters 0.
inline constexpr UINT WM_GRAPH_NOTIFY = kWmUser + 16;
// To the CD-audio panel from programs outside the system.
// wParam: CdCommand (4021-4033); lParam 0.
inline constexpr UINT WM_CD_COMMAND = kWmUser + 2;
// Posted by the CD-audio panel at start to the outside tuner and remote
// programs (kOutsideTunerTitle, kOutsideRemoteTitle).
// wParam CD_PANEL_ANNOUNCE_CODE; lParam 0.
inline constexpr UINT CD_PANEL_ANNOUNCE = kWmUser + 2;
// To the tray companion from its own notification-area icon.
// wParam: icon id; lParam: the mouse message.
inline constexpr UINT WM_TRAY_NOTIFY = kWmUser + 101;
// To the album ("MORVIX Album"), sent by the TV viewer after a snapshot.
// Parameters 0.
inline constexpr UINT WM_ALBUM_NEW_SNAPSHOT = kWmUser + 101;
// To the album; nothing in the system sends these three. Parameters 0.
inline constexpr UINT WM_ALBUM_QUIT = kWmUser + 102;
inline constexpr UINT WM_ALBUM_HIDE = kWmUser + 103;
inline constexpr UINT WM_ALBUM_SHOW = kWmUser + 104;
// To the album, sent by the TV viewer's skin dialog after a skin change.
// Parameters 0.
inline constexpr UINT WM_ALBUM_RELOAD_SKIN = kWmUser + 105;
// To the TV viewer from the mixer: a control changed. wParam: mixer handle;
// lParam: control id. The viewer ignores it.
inline constexpr UINT MM_MIXM_CONTROL_CHANGE = 0x3D1;

// ---------------------------------------------------------------------------
// WM_REMOTE_COMMAND
// ---------------------------------------------------------------------------

// wParam of WM_REMOTE_COMMAND. Codes outside 1-18 do nothing in the viewer.
enum RemoteCommand : int {
    RC_EXIT_SCHEDULED = 1,  // close the viewer, stopping a recording first
    RC_NEXT_GROUP = 2,
    RC_NEXT_SOURCE = 3,
    RC_AUDIO = 4,
    RC_DIGIT = 5,    // lParam: the digit 0-9
    RC_VOLUME = 6,   // lParam: RemoteDirection
    RC_CHANNEL = 7,  // lParam: RemoteDirection
    RC_DISPLAY = 8,
    RC_RECALL = 9,
    RC_MUTE = 10,
    RC_SCAN = 11,
    RC_SNAPSHOT = 12,
    RC_NO_ACTION = 13,
    RC_PREVIEW16 = 14,
    RC_FULL_SCREEN = 15,
    RC_POWER = 16,  // as RC_EXIT_SCHEDULED
    RC_CD_MODE = 17,
    RC_TV_FM_MODE = 18,
    // Sent by the tray companion for one key on boards with a tuner system
    // set; no command of the viewer answers it.
    RC_TUNER_SYSTEM = 19,
};

inline constexpr int kFirstRemoteCommand = RC_EXIT_SCHEDULED;
inline constexpr int kLastRemoteCommand = RC_TV_FM_MODE;

// The viewer's decoding of wParam: a command it acts on, or nothing.
constexpr std::optional<RemoteCommand> DecodeRemoteCommand(WPARAM wParam)
{
    if (wParam < static_cast<WPARAM>(kFirstRemoteCommand) || wParam > static_cast<WPARAM>(kLastRemoteCommand))
        return std::nullopt;
    return static_cast<RemoteCommand>(wParam);
}

// lParam of RC_VOLUME and RC_CHANNEL. The receiver reads any non-zero value
// as down.
enum class RemoteDirection : int { Up = 0, Down = 1 };

constexpr LPARAM EncodeRemoteDirection(RemoteDirection d) { return static_cast<LPARAM>(d); }
constexpr RemoteDirection DecodeRemoteDirection(LPARAM lParam)
{
    return lParam == 0 ? RemoteDirection::Up : RemoteDirection::Down;
}

// lParam of RC_DIGIT: the digit itself.
constexpr LPARAM EncodeRemoteDigit(int digit) { return static_cast<LPARAM>(digit); }
// Anything but 0-9 is no digit and does nothing.
constexpr std::optional<int> DecodeRemoteDigit(LPARAM lParam)
{
    if (lParam < 0 || lParam > 9) return std::nullopt;
    return static_cast<int>(lParam);
}

// ---------------------------------------------------------------------------
// WM_MODE_SWITCH
// ---------------------------------------------------------------------------

enum ModeSwitch : int {
    MS_TV_PANEL = 1025,
    MS_FM_PANEL = 1026,   // acted on only by the panel family with FM
    MS_VCR_PANEL = 1027,  // recording mode
};

constexpr std::optional<ModeSwitch> DecodeModeSwitch(WPARAM wParam)
{
    switch (wParam) {
    case MS_TV_PANEL: return MS_TV_PANEL;
    case MS_FM_PANEL: return MS_FM_PANEL;
    case MS_VCR_PANEL: return MS_VCR_PANEL;
    default: return std::nullopt;
    }
}

// ---------------------------------------------------------------------------
// CD-audio panel
// ---------------------------------------------------------------------------

// wParam of WM_CD_REMOTE_COMMAND; lParam a RemoteDirection (0 up, non-zero
// down). Other wParam values are ignored.
inline constexpr WPARAM CD_REMOTE_VOLUME = 20;

// wParam of WM_CD_COMMAND. 4025 (the backward seek step) does nothing.
enum CdCommand : int {
    CD_CMD_PLAY = 4021,   // when a disc is present and not playing
    CD_CMD_PAUSE = 4022,  // pause or resume
    CD_CMD_STOP = 4023,
    CD_CMD_SEEK_FORWARD_STEP = 4024,  // one second further; the run pauses play
    CD_CMD_SEEK_BACKWARD_STEP = 4025,
    CD_CMD_NEXT_TRACK = 4026,
    CD_CMD_PREVIOUS_TRACK = 4027,
    CD_CMD_EJECT = 4028,  // eject or close the door
    CD_CMD_VOLUME_UP = 4029,
    CD_CMD_VOLUME_DOWN = 4030,
    CD_CMD_POWER_OFF = 4031,         // closes the panel only
    CD_CMD_SEEK_FORWARD_END = 4032,  // end of a forward run: resume if it played
    CD_CMD_SEEK_BACKWARD_END = 4033,
};

constexpr std::optional<CdCommand> DecodeCdCommand(WPARAM wParam)
{
    if (wParam < static_cast<WPARAM>(CD_CMD_PLAY) || wParam > static_cast<WPARAM>(CD_CMD_SEEK_BACKWARD_END))
        return std::nullopt;
    return static_cast<CdCommand>(wParam);
}

// wParam of CD_PANEL_ANNOUNCE.
inline constexpr WPARAM CD_PANEL_ANNOUNCE_CODE = 3012;

// ---------------------------------------------------------------------------
// WM_SCHEDULE_START
// ---------------------------------------------------------------------------

// Quality in the low word of a record job's wParam.
enum class ScheduleQuality : WORD { Compressed = 1, Uncompressed = 2 };

inline constexpr WPARAM kScheduleWatchWParam = 0;
inline constexpr LPARAM kScheduleCompositeLParam = 200;
inline constexpr LPARAM kScheduleSVideoLParam = 300;

// A record job's wParam. The length travels in the high word of the 32-bit
// value; longer lengths are cut to 16 bits, far above the 999 minutes a job
// may last. The quality keeps the value non-zero, so a record job is never
// mistaken for a watch job.
constexpr WPARAM EncodeScheduleRecordWParam(std::uint32_t lengthMinutes, ScheduleQuality quality)
{
    return (static_cast<WPARAM>(lengthMinutes & 0xFFFFu) << 16) | static_cast<WORD>(quality);
}

// The schedule file keeps 0 for compressed and 1 for uncompressed; any
// value other than 0 records uncompressed.
constexpr ScheduleQuality ScheduleQualityFromStored(std::int32_t storedQuality)
{
    return storedQuality == kScheduleCompressed ? ScheduleQuality::Compressed : ScheduleQuality::Uncompressed;
}

// lParam for a job's source and channel as the schedule file stores them;
// a source the file should not hold gives nothing, and then no start
// message is sent.
constexpr std::optional<LPARAM> EncodeScheduleStartLParam(std::int32_t source, std::int32_t channel)
{
    switch (source) {
    case kScheduleSourceExtern: return kScheduleCompositeLParam;
    case kScheduleSourceSVideo: return kScheduleSVideoLParam;
    case kScheduleSourceTv: return static_cast<LPARAM>(channel);
    default: return std::nullopt;
    }
}

// What the viewer makes of a start message. videoSource uses the viewer's
// numbering (0 tuner, 1 composite, 2 S-video); colorFormat is the capture
// setting (0 compressed, 1 uncompressed).
struct ScheduleStartRequest {
    bool record = false;
    int lengthMinutes = 0;  // carried along; the stop message ends the job
    int colorFormat = 0;
    int videoSource = 0;
    BYTE channel = 0;  // meaningful with the tuner only

    friend constexpr bool operator==(const ScheduleStartRequest&, const ScheduleStartRequest&) = default;
};

inline constexpr int kViewerSourceTuner = 0;
inline constexpr int kViewerSourceComposite = 1;
inline constexpr int kViewerSourceSVideo = 2;

constexpr ScheduleStartRequest DecodeScheduleStart(WPARAM wParam, LPARAM lParam)
{
    ScheduleStartRequest r;
    // Only the low 32 bits ever carry anything.
    const auto w = static_cast<std::uint32_t>(wParam);
    r.record = w != 0;
    if (r.record) {
        r.lengthMinutes = static_cast<int>(w >> 16);
        r.colorFormat = (w & 0xFFFFu) == static_cast<WORD>(ScheduleQuality::Compressed) ? 0 : 1;
    }
    if (lParam == kScheduleCompositeLParam) {
        r.videoSource = kViewerSourceComposite;
    } else if (lParam == kScheduleSVideoLParam) {
        r.videoSource = kViewerSourceSVideo;
    } else {
        r.videoSource = kViewerSourceTuner;
        r.channel = static_cast<BYTE>(lParam & 0xFF);
    }
    return r;
}
