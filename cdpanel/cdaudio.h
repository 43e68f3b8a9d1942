// The panel's CD-audio device: commands and status queries over a CD
// device, each failing command showing the device's error text.
#pragma once

#include "cdpanel/cddevice.h"

#include <memory>

class CCdAudio {
public:
    explicit CCdAudio(std::unique_ptr<ICdDevice> device);
    ~CCdAudio();
    CCdAudio(const CCdAudio&) = delete;
    CCdAudio& operator=(const CCdAudio&) = delete;

    // Shows nothing: the caller reports a failed open.
    MciError Open(void* owner);
    MciError Close();
    MciError Stop();
    MciError PlayTrack(int track);
    MciError PlayFrom(int track, int minutes, int seconds);
    MciError Pause();
    MciError Resume();
    BOOL Seek(int track, int minutes, int seconds, int frames);
    MciError OpenDoor();
    MciError CloseDoor();
    MciError GetTrackCount(BYTE* count);
    MciError IsMediaPresent(BOOL* present);
    MciError IsPlaying(BOOL* playing);
    MciError IsPaused(BOOL* paused);
    DWORD GetMode();
    MciError GetTrackLength(int track, BYTE* minutes, BYTE* seconds);
    MciError GetPosition(BYTE* track, BYTE* minutes, BYTE* seconds);

    bool IsOpen() const { return m_open; }

private:
    MciError Report(MciError error);
    MciError ModeIs(DWORD mode, BOOL* result);

    std::unique_ptr<ICdDevice> m_device;
    void* m_owner = nullptr;
    bool m_open = false;
};
