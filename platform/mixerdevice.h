// The sound card's mixer as the mixer helper sees it: lines named by their
// component type, each with at most one volume and one mute control.
#pragma once

#include "platform/types.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

// Line component types (the mixer interface's numbering).
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY = 0x1009;

// Control types.
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;

// Results of opening a mixer device.
inline constexpr UINT MMSYSERR_NOERROR = 0;
inline constexpr UINT MMSYSERR_ERROR = 1;
inline constexpr UINT MMSYSERR_BADDEVICEID = 2;
inline constexpr UINT MMSYSERR_ALLOCATED = 4;
inline constexpr UINT MMSYSERR_INVALHANDLE = 5;
inline constexpr UINT MMSYSERR_NODRIVER = 6;
inline constexpr UINT MMSYSERR_NOMEM = 7;
inline constexpr UINT MMSYSERR_INVALFLAG = 10;
inline constexpr UINT MMSYSERR_INVALPARAM = 11;

struct MixerControlInfo {
    long minimum = 0;
    long maximum = 0;
    int channels = 1;      // channels of the line
    bool uniform = false;  // one value stands for every channel
};

// One opened mixer device.
class IMixerDevice {
public:
    virtual ~IMixerDevice() = default;
    // False when the line lacks a control of that type.
    virtual bool FindControl(DWORD componentType, DWORD controlType, MixerControlInfo* info) = 0;
    // One value per channel (one when uniform); empty when there is no such control.
    virtual std::vector<long> ReadControl(DWORD componentType, DWORD controlType) = 0;
    virtual void WriteControl(DWORD componentType, DWORD controlType, const std::vector<long>& values) = 0;
};

// The machine's mixer devices.
class IMixerSystem {
public:
    virtual ~IMixerSystem() = default;
    virtual UINT DeviceCount() = 0;
    // MMSYSERR_NOERROR and a device in *device, or an error code.
    virtual UINT Open(UINT deviceId, std::unique_ptr<IMixerDevice>* device) = 0;
};

// A mixer kept in memory: where the machine has no sound card, and in tests.
// Every device opened from one MemoryMixerSystem shares its lines.
class MemoryMixerSystem : public IMixerSystem {
public:
    struct Control {
        MixerControlInfo info;
        std::vector<long> values;
    };
    struct Line {
        std::map<DWORD, Control> controls;  // by control type
    };

    // The four lines the viewer prepares, stereo, volume 0..65535 and a mute switch.
    MemoryMixerSystem();

    UINT DeviceCount() override { return m_deviceCount; }
    UINT Open(UINT deviceId, std::unique_ptr<IMixerDevice>* device) override;

    // Test hooks.
    void SetDeviceCount(UINT count) { m_deviceCount = count; }
    void SetOpenResult(UINT result) { m_openResult = result; }
    void SetLine(DWORD componentType, Line line);
    void RemoveControl(DWORD componentType, DWORD controlType);
    std::vector<long> Values(DWORD componentType, DWORD controlType) const;
    void SetValues(DWORD componentType, DWORD controlType, std::vector<long> values);

private:
    class Device;
    struct State {
        mutable std::mutex mutex;
        std::map<DWORD, Line> lines;
    };
    std::shared_ptr<State> m_state;
    UINT m_deviceCount = 1;
    UINT m_openResult = MMSYSERR_NOERROR;
};

// The ALSA mixer of sound card 0.
class AlsaMixerSystem : public IMixerSystem {
public:
    UINT DeviceCount() override;
    UINT Open(UINT deviceId, std::unique_ptr<IMixerDevice>* device) override;
};

// The ALSA mixer when the machine has a sound card, else a process-wide
// in-memory mixer. SetMixerSystem replaces it (nullptr restores it).
IMixerSystem& CurrentMixerSystem();
void SetMixerSystem(IMixerSystem* system);
