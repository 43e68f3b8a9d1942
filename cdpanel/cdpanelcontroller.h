// What the CD-audio panel does, apart from drawing: the disc poll, the
// transport buttons, the seek runs, the volume level and mute, and the
// commands other programs send. The window feeds it events and reads its
// state to paint.
#pragma once

#include "cdpanel/cdaudio.h"
#include "cdpanel/cdmixer.h"
#include "cdpanel/cdpanellogic.h"
#include "platform/types.h"

class CdPanelController {
public:
    CdPanelController(CCdAudio& cd, CdMixer& mixer, int volumeLevel);

    // Timer 1: the disc poll. Returns true when the display changed.
    bool Poll();

    // Transport, as the buttons' release does it.
    void Play();
    void Stop();
    void PauseOrResume();
    void NextTrack();
    void PreviousTrack();
    void EjectOrClose();

    // Seek runs: Begin on press (one step, disc paused), Step on each repeat
    // tick, End on release.
    void BeginSeekRun(bool forward);
    void StepSeekRun();
    void EndSeekRun();
    bool SeekRunActive() const { return m_seekForward || m_seekBackward; }

    // Volume 0-32 and mute.
    void VolumeUp();
    void VolumeDown();
    void SetVolumeLevel(int level);
    void ToggleMute();

    // WM_CD_COMMAND and WM_CD_REMOTE_COMMAND. A power-off command returns
    // true: the window closes the panel.
    bool OnCdCommand(WPARAM code);
    LRESULT OnCdRemoteCommand(WPARAM wParam, LPARAM lParam);

    // Stops a playing disc and closes the device, before the panel closes.
    void Shutdown();

    bool DiscPresent() const { return m_discPresent; }
    bool DiscPlaying();
    bool DiscPlayingOrPaused();
    bool Paused() const { return m_paused; }
    bool Muted() const { return m_muted; }
    bool DoorOpen() const { return m_doorOpen; }
    int VolumeLevel() const { return m_volumeLevel; }
    int TrackCount() const { return m_trackCount; }
    // What the display shows.
    int DisplayTrack() const { return m_displayTrack; }
    int DisplayMinutes() const { return m_displayMinutes; }
    int DisplaySeconds() const { return m_displaySeconds; }

private:
    // Moves to the track the step gives from the one playing now.
    void StepTrack(int (*step)(int track, int trackCount));
    void StartSeekRecord();
    void StepOnce(bool forward);
    void ShowSeekRecord();
    void ShowPosition();

    CCdAudio& m_cd;
    CdMixer& m_mixer;
    int m_volumeLevel;
    bool m_muted = false;
    bool m_paused = false;
    bool m_doorOpen = false;
    bool m_discPresent = false;
    int m_currentTrack = 1;
    int m_trackCount = 0;
    bool m_seekForward = false;
    bool m_seekBackward = false;
    bool m_playedBeforeSeek = false;
    int m_remoteSteps = 0;
    cdpanel::SeekRecord m_seek;
    int m_displayTrack = 0;
    int m_displayMinutes = 0;
    int m_displaySeconds = 0;
};
