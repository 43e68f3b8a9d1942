// Reads and sets the volume and mute of the sound card's mixer lines on mixer
// device 0. The TV viewer prepares the lines while it runs and puts them back
// at exit; the CD-audio panel uses it for the lines it changes.
#pragma once

#include "platform/types.h"
#include "platform/mixerdevice.h"

#include <memory>

class CMixerCtrl {
public:
    // The mixer system defaults to CurrentMixerSystem().
    explicit CMixerCtrl(IMixerSystem* system = nullptr);
    virtual ~CMixerCtrl();
    CMixerCtrl(const CMixerCtrl&) = delete;
    CMixerCtrl& operator=(const CMixerCtrl&) = delete;

    // Opens mixer device 0; shows the matching message and returns FALSE
    // when there is no device or it will not open. Line changes are not
    // reported to the callback window: the viewer ignores them anyway.
    BOOL Open(void* callbackWindow);
    void Close();
    bool IsOpen() const { return m_device != nullptr; }

    // Always TRUE; a line without the control is left alone.
    BOOL SetVolume(DWORD componentType, long left, long right);
    BOOL SetMute(DWORD componentType, BOOL mute);
    // First (non-zero) or last channel's value; -1 without a volume control.
    long GetVolume(DWORD componentType, BOOL first);
    // 1 when the first or the last channel is muted, 0 when not, -1 without a mute control.
    int GetMute(DWORD componentType);

private:
    IMixerSystem& m_system;
    std::unique_ptr<IMixerDevice> m_device;
};
