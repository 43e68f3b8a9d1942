/*
 * Passes the panel's requests on to an ICdDevice and turns failures into message boxes. Commands
 * and queries other than Open, Seek and GetMode end in Report, which shows the error and hands the
 * same code back. Queries write their results only on success, so callers set defaults beforehand.
 * m_open records whether the device is held: Close does nothing without it and Seek refuses to
 * run.
 */
#include "cdpanel/cdaudio.h"

#include "cdpanel/cdstrings.h"
#include "platform/msgbox.h"

CCdAudio::CCdAudio(std::unique_ptr<ICdDevice> device) : m_device(std::move(device)) {}

CCdAudio::~CCdAudio()
{
    // Goes to the device directly and not through Close, so tearing down the object never raises a
    // message box.
    if (m_open) m_device->Close();
}

MciError CCdAudio::Report(MciError error)
{
    if (error == MCI_NO_ERROR) return error;
    std::string text = m_device->ErrorText(error);
    // The text is cut to 256 bytes; an error without text gets the general message instead.
    if (text.size() > 256) text.resize(256);
    if (text.empty()) text = kCdStringUnknownError;
    MessageBox(m_owner, text.c_str(), "", MB_OK | MB_ICONEXCLAMATION);
    return error;
}

MciError CCdAudio::Open(void* owner)
{
    if (m_open) Close();
    m_owner = owner;
    MciError error = m_device->Open();
    if (error == MCI_NO_ERROR) m_open = true;
    return error;
}

MciError CCdAudio::Close()
{
    if (!m_open) return MCI_NO_ERROR;
    MciError error = m_device->Close();
    // A failed close leaves m_open set, so a later Close tries again.
    if (error == MCI_NO_ERROR) m_open = false;
    return Report(error);
}

MciError CCdAudio::Stop()
{
    MciError error = m_device->Stop();
    // The rewind's own result is dropped; the error reported is that of the stop.
    m_device->SeekToStart();
    return Report(error);
}

MciError CCdAudio::PlayTrack(int track) { return Report(m_device->Play(MakeTmsf(track, 0, 0, 0))); }

MciError CCdAudio::PlayFrom(int track, int minutes, int seconds)
{
    return Report(m_device->Play(MakeTmsf(track, minutes, seconds, 0)));
}

MciError CCdAudio::Pause() { return Report(m_device->Pause()); }

MciError CCdAudio::Resume()
{
    // Stays FALSE if the query fails, so a failed query is handled like a disc that is not
    // playing.
    BOOL playing = FALSE;
    IsPlaying(&playing);
    if (!playing) {
        // The end of the disc is recognised in whole seconds. If the last of 12 tracks lasts 3:20,
        // a position of track 12 at 3:20 sends the disc back to track 1 before it plays.
        BYTE count = 0, track = 0, minutes = 0, seconds = 0, lengthMinutes = 0, lengthSeconds = 0;
        GetTrackCount(&count);
        GetPosition(&track, &minutes, &seconds);
        GetTrackLength(track, &lengthMinutes, &lengthSeconds);
        // A disc that played to its end starts over.
        if (track == count && minutes == lengthMinutes && seconds == lengthSeconds) Seek(1, 0, 0, 0);
    }
    // No position means the device goes on from where it stands, including a place set by the Seek
    // above.
    return Report(m_device->Play(std::nullopt));
}

BOOL CCdAudio::Seek(int track, int minutes, int seconds, int frames)
{
    if (!m_open) return FALSE;
    DWORD mode = 0;
    m_device->Status(CdStatusItem::Mode, 0, &mode);
    const bool wasPlaying = mode == MCI_MODE_PLAY;
    // Pausing first lets the device move within a paused disc; PlayTrack then starts the track
    // from its beginning.
    if (wasPlaying) m_device->Pause();
    if (m_device->Seek(MakeTmsf(track, minutes, seconds, frames)) != MCI_NO_ERROR) return FALSE;
    if (wasPlaying) PlayTrack(track);
    return TRUE;
}

MciError CCdAudio::OpenDoor() { return Report(m_device->SetDoor(true)); }
MciError CCdAudio::CloseDoor() { return Report(m_device->SetDoor(false)); }

MciError CCdAudio::GetTrackCount(BYTE* count)
{
    DWORD value = 0;
    MciError error = m_device->Status(CdStatusItem::TrackCount, 0, &value);
    if (error == MCI_NO_ERROR) *count = static_cast<BYTE>(value);
    return Report(error);
}

MciError CCdAudio::IsMediaPresent(BOOL* present)
{
    DWORD value = 0;
    MciError error = m_device->Status(CdStatusItem::MediaPresent, 0, &value);
    if (error == MCI_NO_ERROR) *present = value ? TRUE : FALSE;
    return Report(error);
}

MciError CCdAudio::ModeIs(DWORD mode, BOOL* result)
{
    DWORD value = 0;
    MciError error = m_device->Status(CdStatusItem::Mode, 0, &value);
    if (error == MCI_NO_ERROR) *result = value == mode ? TRUE : FALSE;
    return Report(error);
}

MciError CCdAudio::IsPlaying(BOOL* playing) { return ModeIs(MCI_MODE_PLAY, playing); }
MciError CCdAudio::IsPaused(BOOL* paused) { return ModeIs(MCI_MODE_PAUSE, paused); }

DWORD CCdAudio::GetMode()
{
    // A failed query returns 0, which is none of the mode values, and shows no message.
    DWORD value = 0;
    m_device->Status(CdStatusItem::Mode, 0, &value);
    return value;
}

MciError CCdAudio::GetTrackLength(int track, BYTE* minutes, BYTE* seconds)
{
    DWORD value = 0;
    // Lengths carry minutes in the low byte, where positions carry the track, so the two sets of
    // unpacking functions cannot be swapped. A length of 3:20 arrives as 0x1403.
    MciError error = m_device->Status(CdStatusItem::TrackLength, track, &value);
    if (error == MCI_NO_ERROR) {
        *minutes = static_cast<BYTE>(MsfMinute(value));
        *seconds = static_cast<BYTE>(MsfSecond(value));
    }
    return Report(error);
}

MciError CCdAudio::GetPosition(BYTE* track, BYTE* minutes, BYTE* seconds)
{
    DWORD value = 0;
    MciError error = m_device->Status(CdStatusItem::Position, 0, &value);
    if (error == MCI_NO_ERROR) {
        *track = static_cast<BYTE>(TmsfTrack(value));
        *minutes = static_cast<BYTE>(TmsfMinute(value));
        *seconds = static_cast<BYTE>(TmsfSecond(value));
    }
    return Report(error);
}
