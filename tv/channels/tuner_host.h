// What the tuner object needs of the main window that owns it.
#pragma once

// Decoder standards as the capture graph numbers them.
inline constexpr int kVideoStandardSecamDK = 4;
inline constexpr int kVideoStandardPalDK = 8;
// The on-screen display kind the scans show while they run.
inline constexpr int kTunerOsdVolume = 1;
// The main window's video source index of the tuner input.
inline constexpr int kTunerVideoSourceIndex = 0;

class ITunerHost {
public:
    virtual ~ITunerHost() = default;
    virtual bool IsMuted() const = 0;
    virtual int VideoSourceIndex() const = 0;
    // Switches the sound of the current input off (1) or back on (0).
    virtual void SetMute(int mute) = 0;
    // The decoder's standard, 1-9.
    virtual int GetVideoStandard() = 0;
    // Applies the standard now stored in the settings.
    virtual void SetVideoStandard() = 0;
    virtual void ShowOSD(int kind, int value) = 0;
};
