/*
 * Plays audio discs through libcdio and answers in MCI error codes, modes and packed positions.
 * Open finds the drive's path, which later reopening and the door commands depend on. Playback and
 * seek commands check for a disc, which may replace the handle, and work in absolute block
 * addresses. The cue and the stopped flag are shared by them all: Stop and a seek on an unpaused
 * disc set the flag, a successful PlayFrom clears it, and Play and Status weigh it against the
 * drive's subchannel report.
 */
#include "cdpanel/cdiodevice.h"

// cdio.h first: the audio header relies on its types.
#include <cdio/cdio.h>
#include <cdio/audio.h>
#include <cdio/memory.h>
#include <cdio/mmc.h>

#include <string>

namespace {

MciError FromDriver(driver_return_code_t result)
{
    if (result == DRIVER_OP_SUCCESS) return MCI_NO_ERROR;
    if (result == DRIVER_OP_UNSUPPORTED) return MCIERR_UNSUPPORTED_FUNCTION;
    // Any other libcdio failure is folded into one hardware error, so the finer cause is lost
    // here.
    return MCIERR_HARDWARE;
}

}  // namespace

struct CdioDevice::Drive {
    // Owned by this struct; null while closed or after a failed open.
    CdIo_t* cdio = nullptr;
    std::string path;
    // Block addresses of 0 and up are cues; -1 means none is set.
    lba_t cue = -1;  // where a play without position starts while stopped
    // Decides whether a paused report from the drive counts: it is believed only while this is
    // false.
    bool stopped = true;

    ~Drive() { Release(); }
    void Release()
    {
        if (cdio) cdio_destroy(cdio);
        // Clearing the pointer makes a second Release harmless, as when Close is followed by the
        // destructor.
        cdio = nullptr;
    }
    bool Reopen()
    {
        Release();
        cdio = cdio_open(path.empty() ? nullptr : path.c_str(), DRIVER_DEVICE);
        return cdio != nullptr;
    }
    int TrackCount() const
    {
        track_t count = cdio_get_num_tracks(cdio);
        // The invalid marker becomes 0, so an unreadable disc looks like one without tracks.
        return count == CDIO_INVALID_TRACK ? 0 : count;
    }
    bool HasDisc()
    {
        if (!cdio) return false;
        // The table of contents is read when the drive opens: a new disc
        // needs a fresh handle.
        if (cdio_get_media_changed(cdio) == 1 && !Reopen()) return false;
        return TrackCount() > 0;
    }
    lba_t TrackStart(int track) const
    {
        // Tracks are counted from 1 whatever number the disc starts at: on a disc whose first
        // track is 3, track 2 here is number 4 there.
        const int first = cdio_get_first_track_num(cdio);
        return cdio_get_track_lba(cdio, static_cast<track_t>(first + track - 1));
    }
    lba_t DiscEnd() const { return cdio_get_track_lba(cdio, CDIO_CDROM_LEADOUT_TRACK); }
    // Absolute address of a position, or CDIO_INVALID_LBA.
    lba_t Address(DWORD tmsf) const
    {
        const int track = TmsfTrack(tmsf);
        if (track < 1 || track > TrackCount()) return CDIO_INVALID_LBA;
        lba_t start = TrackStart(track);
        if (start == CDIO_INVALID_LBA) return start;
        // At 75 frames per second, 2:10 and 5 frames lies 130 * 75 + 5 = 9755 blocks after the
        // start of the track.
        return start + (TmsfMinute(tmsf) * 60 + TmsfSecond(tmsf)) * CDIO_CD_FRAMES_PER_SEC + TmsfFrame(tmsf);
    }
    MciError PlayFrom(lba_t from)
    {
        msf_t start, end;
        cdio_lba_to_msf(from, &start);
        // The end is always the lead-out, so play runs on through the following tracks.
        cdio_lba_to_msf(DiscEnd(), &end);
        MciError error = FromDriver(cdio_audio_play_msf(cdio, &start, &end));
        if (error == MCI_NO_ERROR) stopped = false;
        return error;
    }
    // The track and the offset inside it of an absolute address.
    DWORD Position(lba_t address) const
    {
        int track = 1;
        // Searches from the last track down for the first one starting at or before the address.
        // With starts at 150 and 15150, address 16000 is track 2, 850 blocks in, or 0:11 and 25
        // frames.
        for (int t = TrackCount(); t >= 1; --t) {
            if (TrackStart(t) <= address) {
                track = t;
                break;
            }
        }
        lba_t offset = address - TrackStart(track);
        // An address ahead of track 1 shows as 0:00 of that track.
        if (offset < 0) offset = 0;
        const int seconds = offset / CDIO_CD_FRAMES_PER_SEC;
        return MakeTmsf(track, seconds / 60, seconds % 60, offset % CDIO_CD_FRAMES_PER_SEC);
    }
    bool Subchannel(cdio_subchannel_t* sub) const { return cdio_audio_read_subchannel(cdio, sub) == DRIVER_OP_SUCCESS; }
};

CdioDevice::CdioDevice() : m_drive(std::make_unique<Drive>()) {}

// Defined here because unique_ptr needs the complete Drive type to delete it.
CdioDevice::~CdioDevice() = default;

MciError CdioDevice::Open()
{
    char* path = cdio_get_default_device(nullptr);
    if (!path) return MCIERR_INVALID_DEVICE_NAME;
    m_drive->path = path;
    // libcdio allocates the name, so it is copied into the path and then freed.
    cdio_free(path);
    return m_drive->Reopen() ? MCI_NO_ERROR : MCIERR_INVALID_DEVICE_NAME;
}

MciError CdioDevice::Close()
{
    m_drive->Release();
    return MCI_NO_ERROR;
}

MciError CdioDevice::Play(std::optional<DWORD> fromTmsf)
{
    if (!m_drive->HasDisc()) return MCIERR_DEVICE_NOT_READY;
    if (fromTmsf) {
        lba_t from = m_drive->Address(*fromTmsf);
        if (from == CDIO_INVALID_LBA) return MCIERR_OUTOFRANGE;
        return m_drive->PlayFrom(from);
    }
    cdio_subchannel_t sub{};
    // A true pause is resumed where it stands. In other states play starts anew from the cue, or
    // from track 1 without one.
    if (m_drive->Subchannel(&sub) && sub.audio_status == CDIO_MMC_READ_SUB_ST_PAUSED && !m_drive->stopped)
        return FromDriver(cdio_audio_resume(m_drive->cdio));
    lba_t from = m_drive->cue >= 0 ? m_drive->cue : m_drive->TrackStart(1);
    // A cue serves one play only; left set, it would send a later play without position back to
    // the same place.
    m_drive->cue = -1;
    return m_drive->PlayFrom(from);
}

MciError CdioDevice::Pause()
{
    if (!m_drive->HasDisc()) return MCIERR_DEVICE_NOT_READY;
    return FromDriver(cdio_audio_pause(m_drive->cdio));
}

MciError CdioDevice::Stop()
{
    if (!m_drive->HasDisc()) return MCIERR_DEVICE_NOT_READY;
    // Set before the drive answers, so the disc counts as stopped even if the command fails.
    m_drive->stopped = true;
    return FromDriver(cdio_audio_stop(m_drive->cdio));
}

MciError CdioDevice::Seek(DWORD tmsf)
{
    if (!m_drive->HasDisc()) return MCIERR_DEVICE_NOT_READY;
    lba_t target = m_drive->Address(tmsf);
    if (target == CDIO_INVALID_LBA) return MCIERR_OUTOFRANGE;
    cdio_subchannel_t sub{};
    const bool paused = m_drive->Subchannel(&sub) && sub.audio_status == CDIO_MMC_READ_SUB_ST_PAUSED;
    if (paused && !m_drive->stopped) {
        // The drive moves its paused place only by playing, so it starts at the target and is
        // paused again at once.
        if (MciError error = m_drive->PlayFrom(target)) return error;
        return FromDriver(cdio_audio_pause(m_drive->cdio));
    }
    // A playing disc is stopped too; the target waits as a cue for the next play without a
    // position.
    cdio_audio_stop(m_drive->cdio);
    m_drive->stopped = true;
    m_drive->cue = target;
    return MCI_NO_ERROR;
}

MciError CdioDevice::SeekToStart()
{
    if (!m_drive->HasDisc()) return MCIERR_DEVICE_NOT_READY;
    // Only the cue changes; the drive itself gets no command.
    m_drive->cue = m_drive->TrackStart(1);
    return MCI_NO_ERROR;
}

MciError CdioDevice::SetDoor(bool open)
{
    if (m_drive->path.empty()) return MCIERR_INVALID_DEVICE_NAME;
    if (open) {
        // The handle is given up first, because the eject call opens the drive by its path.
        m_drive->Release();
        MciError error = FromDriver(cdio_eject_media_drive(m_drive->path.c_str()));
        m_drive->Reopen();
        return error;
    }
    driver_id_t driver = DRIVER_DEVICE;
    MciError error = FromDriver(cdio_close_tray(m_drive->path.c_str(), &driver));
    // A fresh handle is needed to read the contents of whatever disc the tray brought in.
    m_drive->Reopen();
    return error;
}

MciError CdioDevice::Status(CdStatusItem item, int track, DWORD* value)
{
    if (!m_drive->cdio) return MCIERR_INVALID_DEVICE_NAME;
    if (item == CdStatusItem::MediaPresent) {
        *value = m_drive->HasDisc() ? 1 : 0;
        return MCI_NO_ERROR;
    }
    if (!m_drive->HasDisc()) {
        // Without a disc, Mode still succeeds with "not ready"; the remaining items fail.
        if (item == CdStatusItem::Mode) {
            *value = MCI_MODE_NOT_READY;
            return MCI_NO_ERROR;
        }
        return MCIERR_DEVICE_NOT_READY;
    }
    cdio_subchannel_t sub{};
    // Without subchannel data the mode reads as stopped and the position comes from the cue.
    const bool haveSub = m_drive->Subchannel(&sub);
    switch (item) {
    case CdStatusItem::TrackCount: *value = static_cast<DWORD>(m_drive->TrackCount()); return MCI_NO_ERROR;
    case CdStatusItem::Mode:
        if (haveSub && sub.audio_status == CDIO_MMC_READ_SUB_ST_PLAY)
            *value = MCI_MODE_PLAY;
        else if (haveSub && sub.audio_status == CDIO_MMC_READ_SUB_ST_PAUSED && !m_drive->stopped)
            *value = MCI_MODE_PAUSE;
        else
            *value = MCI_MODE_STOP;
        return MCI_NO_ERROR;
    case CdStatusItem::TrackLength: {
        if (track < 1 || track > m_drive->TrackCount()) return MCIERR_OUTOFRANGE;
        // The last track has no successor, so it ends at the lead-out. A span of 15000 frames is
        // 200 seconds, returned as 3:20.
        lba_t end = track == m_drive->TrackCount() ? m_drive->DiscEnd() : m_drive->TrackStart(track + 1);
        lba_t frames = end - m_drive->TrackStart(track);
        if (frames < 0) frames = 0;
        const int seconds = frames / CDIO_CD_FRAMES_PER_SEC;
        *value = MakeMsf(seconds / 60, seconds % 60, frames % CDIO_CD_FRAMES_PER_SEC);
        return MCI_NO_ERROR;
    }
    case CdStatusItem::Position: {
        // While stopped, the drive knows nothing of a cue, so the cue is reported as the position.
        if (m_drive->stopped || !haveSub) {
            *value = m_drive->Position(m_drive->cue >= 0 ? m_drive->cue : m_drive->TrackStart(1));
            return MCI_NO_ERROR;
        }
        *value = m_drive->Position(cdio_msf_to_lba(&sub.abs_addr));
        return MCI_NO_ERROR;
    }
    default: return MCIERR_OUTOFRANGE;
    }
}

std::string CdioDevice::ErrorText(MciError error)
{
    switch (error) {
    case MCIERR_DEVICE_NOT_READY: return "The CD drive is not ready: there is no audio disc in it.";
    case MCIERR_INVALID_DEVICE_NAME: return "There is no CD drive on this machine.";
    case MCIERR_OUTOFRANGE: return "The position is not on the disc.";
    case MCIERR_UNSUPPORTED_FUNCTION: return "The CD drive cannot do this.";
    case MCIERR_HARDWARE: return "The CD drive reported an error.";
    // An empty text makes CCdAudio::Report use its general message.
    default: return {};
    }
}
