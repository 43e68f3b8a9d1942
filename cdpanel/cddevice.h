// The CD-audio drive as the panel's device object drives it: a small command
// set in the media control interface's terms (error codes, status items,
// positions packed as track/minutes/seconds/frames). One backend talks to
// the machine's drive, another lives in memory for tests.
#pragma once

#include "platform/types.h"

#include <optional>
#include <string>

using MciError = DWORD;

inline constexpr MciError MCI_NO_ERROR = 0;
inline constexpr MciError MCIERR_BASE = 256;
inline constexpr MciError MCIERR_HARDWARE = MCIERR_BASE + 6;
inline constexpr MciError MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
inline constexpr MciError MCIERR_OUTOFRANGE = MCIERR_BASE + 26;
inline constexpr MciError MCIERR_DEVICE_NOT_READY = MCIERR_BASE + 20;
inline constexpr MciError MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18;

// Mode values of the status query.
inline constexpr DWORD MCI_MODE_NOT_READY = 524;
inline constexpr DWORD MCI_MODE_STOP = 525;
inline constexpr DWORD MCI_MODE_PLAY = 526;
inline constexpr DWORD MCI_MODE_SEEK = 528;
inline constexpr DWORD MCI_MODE_PAUSE = 529;
inline constexpr DWORD MCI_MODE_OPEN = 530;

// A position: track in bits 0-7, minutes 8-15, seconds 16-23, frames 24-31.
constexpr DWORD MakeTmsf(int track, int minutes, int seconds, int frames)
{
    return static_cast<DWORD>(track & 0xFF) | (static_cast<DWORD>(minutes & 0xFF) << 8) |
           (static_cast<DWORD>(seconds & 0xFF) << 16) | (static_cast<DWORD>(frames & 0xFF) << 24);
}
constexpr int TmsfTrack(DWORD tmsf) { return static_cast<int>(tmsf & 0xFF); }
constexpr int TmsfMinute(DWORD tmsf) { return static_cast<int>((tmsf >> 8) & 0xFF); }
constexpr int TmsfSecond(DWORD tmsf) { return static_cast<int>((tmsf >> 16) & 0xFF); }
constexpr int TmsfFrame(DWORD tmsf) { return static_cast<int>((tmsf >> 24) & 0xFF); }

// A track length: minutes in bits 0-7, seconds 8-15, frames 16-23.
constexpr DWORD MakeMsf(int minutes, int seconds, int frames)
{
    return static_cast<DWORD>(minutes & 0xFF) | (static_cast<DWORD>(seconds & 0xFF) << 8) |
           (static_cast<DWORD>(frames & 0xFF) << 16);
}
constexpr int MsfMinute(DWORD msf) { return static_cast<int>(msf & 0xFF); }
constexpr int MsfSecond(DWORD msf) { return static_cast<int>((msf >> 8) & 0xFF); }

enum class CdStatusItem { TrackCount, MediaPresent, Mode, TrackLength, Position };

class ICdDevice {
public:
    virtual ~ICdDevice() = default;
    virtual MciError Open() = 0;
    virtual MciError Close() = 0;
    // From a position, or on from where the disc stands.
    virtual MciError Play(std::optional<DWORD> fromTmsf) = 0;
    virtual MciError Pause() = 0;
    virtual MciError Stop() = 0;
    virtual MciError Seek(DWORD tmsf) = 0;
    virtual MciError SeekToStart() = 0;
    virtual MciError SetDoor(bool open) = 0;
    // `track` only for TrackLength.
    virtual MciError Status(CdStatusItem item, int track, DWORD* value) = 0;
    // The device's text for an error; empty when it has none.
    virtual std::string ErrorText(MciError error) = 0;
};
