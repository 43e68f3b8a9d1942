/*
 * Turns panel buttons and remote codes into calls on the CD device and the mixer, and keeps the
 * state the panel displays. Poll maintains m_discPresent, which the playback, track and seek
 * commands test before they act, so they go by the last poll. A seek run moves only the record
 * m_seek and the display while the disc is paused, and the drive is sent there once at the end.
 * The remote's forward steps use the same record, counted by m_remoteSteps.
 */
#include "cdpanel/cdpanelcontroller.h"

#include "common/messages.h"

// The starting level is clamped and stored, but not sent to the mixer.
CdPanelController::CdPanelController(CCdAudio& cd, CdMixer& mixer, int volumeLevel)
    : m_cd(cd), m_mixer(mixer), m_volumeLevel(cdpanel::ClampVolumeLevel(volumeLevel))
{
}

bool CdPanelController::DiscPlaying()
{
    BOOL playing = FALSE;
    m_cd.IsPlaying(&playing);
    return playing;
}

bool CdPanelController::DiscPlayingOrPaused()
{
    BOOL playing = FALSE, paused = FALSE;
    m_cd.IsPlaying(&playing);
    m_cd.IsPaused(&paused);
    return playing || paused;
}

void CdPanelController::ShowPosition()
{
    BYTE track = 0, minutes = 0, seconds = 0;
    // On a failed query the display keeps its last position.
    if (m_cd.GetPosition(&track, &minutes, &seconds) != MCI_NO_ERROR) return;
    m_displayTrack = track;
    m_displayMinutes = minutes;
    m_displaySeconds = seconds;
}

void CdPanelController::ShowSeekRecord()
{
    m_displayTrack = m_seek.track;
    m_displayMinutes = m_seek.minutes;
    m_displaySeconds = m_seek.seconds;
}

bool CdPanelController::Poll()
{
    BOOL present = FALSE;
    // A failed query counts as no disc.
    if (m_cd.IsMediaPresent(&present) != MCI_NO_ERROR) present = FALSE;
    // The old values are kept so the return value can tell whether the display changed.
    const int track = m_displayTrack, minutes = m_displayMinutes, seconds = m_displaySeconds;
    if (m_discPresent && !present) {
        m_displayTrack = m_displayMinutes = m_displaySeconds = 0;
    } else if (m_discPresent && present) {
        // During a seek run the display belongs to the seek record; the paused drive's position
        // would overwrite it.
        if (!SeekRunActive()) ShowPosition();
    } else if (!m_discPresent && present) {
        // A new disc only has its tracks counted on this poll; its position is first read on the
        // next one.
        BYTE count = 0;
        m_cd.GetTrackCount(&count);
        m_trackCount = count;
        m_currentTrack = 1;
    }
    m_discPresent = present;
    return track != m_displayTrack || minutes != m_displayMinutes || seconds != m_displaySeconds;
}

void CdPanelController::Play()
{
    if (!m_discPresent || DiscPlaying()) return;
    m_cd.Resume();
    m_paused = false;
}

void CdPanelController::Stop()
{
    if (!m_discPresent || !DiscPlayingOrPaused()) return;
    m_cd.Stop();
    // The device is closed and opened again after a stop, so the track count is read afresh and
    // the current track returns to 1.
    m_cd.Close();
    m_cd.Open(nullptr);
    BYTE count = 0;
    m_cd.GetTrackCount(&count);
    m_trackCount = count;
    m_currentTrack = 1;
    m_paused = false;
}

void CdPanelController::PauseOrResume()
{
    if (!m_discPresent || !DiscPlayingOrPaused()) return;
    // Past the check above, a disc that is not playing must be paused, so the other branch resumes
    // it.
    if (DiscPlaying()) {
        m_cd.Pause();
        m_paused = true;
    } else {
        m_cd.Resume();
        m_paused = false;
    }
}

void CdPanelController::NextTrack() { StepTrack(cdpanel::NextTrack); }

void CdPanelController::PreviousTrack() { StepTrack(cdpanel::PreviousTrack); }

void CdPanelController::StepTrack(int (*step)(int track, int trackCount))
{
    if (!m_discPresent) return;
    BYTE track = 0, minutes = 0, seconds = 0, count = 0;
    m_cd.GetPosition(&track, &minutes, &seconds);
    m_cd.GetTrackCount(&count);
    m_trackCount = count;
    // Steps from the track the device reports, not from m_currentTrack, which may be behind after
    // the disc has played on.
    m_currentTrack = step(track, count);
    // Seek keeps a playing disc playing, so the new track starts at once in that case.
    m_cd.Seek(m_currentTrack, 0, 0, 0);
}

void CdPanelController::EjectOrClose()
{
    // One button serves both ways: with a disc present it opens the door, otherwise it closes it.
    if (m_discPresent) {
        m_cd.OpenDoor();
        m_paused = false;
        m_doorOpen = true;
    } else {
        m_cd.CloseDoor();
        m_doorOpen = false;
    }
}

void CdPanelController::StartSeekRecord()
{
    // Must be read before the disc is paused, or the end of the run could not tell whether to go
    // on playing.
    m_playedBeforeSeek = DiscPlaying();
    // Track 1 is the default, so a failed position query still asks for the length of a real
    // track.
    BYTE track = 1, minutes = 0, seconds = 0, lengthMinutes = 0, lengthSeconds = 0;
    m_cd.GetPosition(&track, &minutes, &seconds);
    m_cd.GetTrackLength(track, &lengthMinutes, &lengthSeconds);
    m_seek = {track, minutes, seconds, lengthMinutes, lengthSeconds};
}

void CdPanelController::StepOnce(bool forward)
{
    if (forward)
        cdpanel::StepForward(m_seek);
    else
        cdpanel::StepBackward(m_seek);
}

void CdPanelController::BeginSeekRun(bool forward)
{
    // One run at a time: a second start would overwrite the record and the remembered play state.
    if (!m_discPresent || SeekRunActive()) return;
    StartSeekRecord();
    StepOnce(forward);
    ShowSeekRecord();
    (forward ? m_seekForward : m_seekBackward) = true;
    // Comes after StartSeekRecord, which needs the play state from before the pause.
    m_cd.Pause();
}

void CdPanelController::StepSeekRun()
{
    if (!SeekRunActive()) return;
    // A false m_seekForward means that the run goes backward.
    StepOnce(m_seekForward);
    ShowSeekRecord();
}

void CdPanelController::EndSeekRun()
{
    if (m_seekForward) {
        // Ending the run adds a last step, so a start, three repeats and an end move the record
        // five steps.
        StepOnce(true);
        ShowSeekRecord();
        // The disc is paused at this point, so Seek only moves it, and it resumes just if it was
        // playing before.
        m_cd.Seek(m_seek.track, m_seek.minutes, m_seek.seconds, 0);
        m_seekForward = false;
        if (m_playedBeforeSeek) m_cd.Resume();
    } else if (m_seekBackward) {
        StepOnce(false);
        ShowSeekRecord();
        // This direction lands by playing from the record, so here it is the disc that was not
        // playing that needs the extra call, a pause.
        m_cd.PlayFrom(m_seek.track, m_seek.minutes, m_seek.seconds);
        m_seekBackward = false;
        if (!m_playedBeforeSeek) m_cd.Pause();
    }
}

void CdPanelController::SetVolumeLevel(int level)
{
    level = cdpanel::ClampVolumeLevel(level);
    // An unchanged level is not sent to the mixer, whereas VolumeUp and VolumeDown send theirs
    // even at the limit.
    if (level == m_volumeLevel) return;
    m_volumeLevel = level;
    m_mixer.ApplyLevel(m_volumeLevel);
}

void CdPanelController::VolumeUp()
{
    m_volumeLevel = cdpanel::ClampVolumeLevel(m_volumeLevel + 1);
    m_mixer.ApplyLevel(m_volumeLevel);
}

void CdPanelController::VolumeDown()
{
    m_volumeLevel = cdpanel::ClampVolumeLevel(m_volumeLevel - 1);
    m_mixer.ApplyLevel(m_volumeLevel);
}

void CdPanelController::ToggleMute()
{
    m_muted = !m_muted;
    m_mixer.SetMute(m_muted);
}

bool CdPanelController::OnCdCommand(WPARAM code)
{
    // Returns true for CD_CMD_POWER_OFF alone; unknown codes and the other commands give false.
    auto command = DecodeCdCommand(code);
    if (!command) return false;
    switch (*command) {
    case CD_CMD_PLAY:
        if (m_discPresent && !DiscPlaying()) Play();
        break;
    case CD_CMD_PAUSE: PauseOrResume(); break;
    case CD_CMD_STOP: Stop(); break;
    case CD_CMD_SEEK_FORWARD_STEP:
        if (!m_discPresent) break;
        // Only the first step of a run records the position and pauses. Three step codes and an
        // end code give one pause, three moves of the record and one seek.
        if (m_remoteSteps == 0) {
            StartSeekRecord();
            m_cd.Pause();
        }
        ++m_remoteSteps;
        StepOnce(true);
        ShowSeekRecord();
        break;
    case CD_CMD_SEEK_BACKWARD_STEP: break;
    case CD_CMD_NEXT_TRACK: NextTrack(); break;
    case CD_CMD_PREVIOUS_TRACK: PreviousTrack(); break;
    case CD_CMD_EJECT: EjectOrClose(); break;
    case CD_CMD_VOLUME_UP: VolumeUp(); break;
    case CD_CMD_VOLUME_DOWN: VolumeDown(); break;
    case CD_CMD_POWER_OFF: return true;
    case CD_CMD_SEEK_FORWARD_END:
        // Only a run of steps has a record to land on.
        if (m_remoteSteps == 0) break;
        // Cleared so that the next step code starts a new record.
        m_remoteSteps = 0;
        m_cd.Seek(m_seek.track, m_seek.minutes, m_seek.seconds, 0);
        if (m_playedBeforeSeek) m_cd.Resume();
        break;
    case CD_CMD_SEEK_BACKWARD_END:
        m_cd.Seek(m_seek.track, m_seek.minutes, m_seek.seconds, 0);
        if (m_playedBeforeSeek) m_cd.Resume();
        break;
    }
    return false;
}

LRESULT CdPanelController::OnCdRemoteCommand(WPARAM wParam, LPARAM lParam)
{
    if (wParam == CD_REMOTE_VOLUME) {
        // Zero turns the volume up and any other value turns it down.
        if (lParam == 0)
            VolumeUp();
        else
            VolumeDown();
    }
    return 1;
}

void CdPanelController::Shutdown()
{
    // The open check comes first, so a closed device is not queried and cannot raise an error
    // message; Close then does nothing.
    if (m_cd.IsOpen() && DiscPlaying()) m_cd.Stop();
    m_cd.Close();
}
