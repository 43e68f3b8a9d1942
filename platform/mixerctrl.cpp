/*
 * Sets and reads volume and mute of mixer lines through one opened device, and tells the user when
 * opening fails. Open() must succeed before the line methods have any effect; without a device or
 * a matching control, setters still return TRUE and getters return -1. Each setter reads the
 * current values first, changes the first and last, and writes the whole set back, which keeps the
 * channel count the device expects.
 */
#include "platform/mixerctrl.h"

#include "platform/msgbox.h"

#include <algorithm>

namespace {

const char* OpenErrorText(UINT result)
{
    switch (result) {
    case MMSYSERR_ALLOCATED: return "MMSYSERR_ALLOCATED Error";
    case MMSYSERR_BADDEVICEID: return "MMSYSERR_BADDEVICEID Error";
    case MMSYSERR_INVALFLAG: return "MMSYSERR_INVALFLAG Error";
    case MMSYSERR_INVALHANDLE: return "MMSYSERR_INVALHANDLE Error";
    case MMSYSERR_INVALPARAM: return "MMSYSERR_INVALPARAM Error";
    case MMSYSERR_NODRIVER: return "MMSYSERR_NODRIVER Error";
    case MMSYSERR_NOMEM: return "MMSYSERR_NOMEM Error";
    default: return "Mixer Open Error";
    }
}

}  // namespace

// The system is bound here for the object's lifetime: a later SetMixerSystem does not redirect it,
// and the system must outlive this object.
CMixerCtrl::CMixerCtrl(IMixerSystem* system) : m_system(system ? *system : CurrentMixerSystem()) {}

CMixerCtrl::~CMixerCtrl() { Close(); }

BOOL CMixerCtrl::Open(void* /*callbackWindow*/)
{
    // The old device goes first, so a failed reopen leaves the object closed rather than on the
    // earlier device.
    Close();
    if (m_system.DeviceCount() == 0) {
        MessageBox(nullptr, "There are no mixer devices installed. This application is useless.", "Warning", MB_OK);
        return FALSE;
    }
    std::unique_ptr<IMixerDevice> device;
    UINT result = m_system.Open(0, &device);
    if (result != MMSYSERR_NOERROR || !device) {
        // Success without a device is turned into MMSYSERR_ERROR, which has no case of its own and
        // so shows "Mixer Open Error".
        MessageBox(nullptr, OpenErrorText(result == MMSYSERR_NOERROR ? MMSYSERR_ERROR : result), "Error", MB_OK);
        return FALSE;
    }
    m_device = std::move(device);
    return TRUE;
}

void CMixerCtrl::Close() { m_device.reset(); }

BOOL CMixerCtrl::SetVolume(DWORD componentType, long left, long right)
{
    MixerControlInfo info;
    if (!m_device || !m_device->FindControl(componentType, MIXERCONTROL_CONTROLTYPE_VOLUME, &info)) return TRUE;
    std::vector<long> values = m_device->ReadControl(componentType, MIXERCONTROL_CONTROLTYPE_VOLUME);
    if (values.empty()) return TRUE;
    left = std::clamp(left, info.minimum, info.maximum);
    right = std::clamp(right, info.minimum, info.maximum);
    // The last channel is written before the first so that left wins when there is a single value:
    // left 10 and right 20 on {5} give {10}. Channels in between keep what was read.
    values.back() = right;
    values.front() = left;
    m_device->WriteControl(componentType, MIXERCONTROL_CONTROLTYPE_VOLUME, values);
    return TRUE;
}

BOOL CMixerCtrl::SetMute(DWORD componentType, BOOL mute)
{
    MixerControlInfo info;
    if (!m_device || !m_device->FindControl(componentType, MIXERCONTROL_CONTROLTYPE_MUTE, &info)) return TRUE;
    std::vector<long> values = m_device->ReadControl(componentType, MIXERCONTROL_CONTROLTYPE_MUTE);
    if (values.empty()) return TRUE;
    values.front() = mute ? 1 : 0;
    values.back() = mute ? 1 : 0;
    m_device->WriteControl(componentType, MIXERCONTROL_CONTROLTYPE_MUTE, values);
    return TRUE;
}

long CMixerCtrl::GetVolume(DWORD componentType, BOOL first)
{
    MixerControlInfo info;
    if (!m_device || !m_device->FindControl(componentType, MIXERCONTROL_CONTROLTYPE_VOLUME, &info)) return -1;
    std::vector<long> values = m_device->ReadControl(componentType, MIXERCONTROL_CONTROLTYPE_VOLUME);
    if (values.empty()) return -1;
    return first ? values.front() : values.back();
}

int CMixerCtrl::GetMute(DWORD componentType)
{
    MixerControlInfo info;
    if (!m_device || !m_device->FindControl(componentType, MIXERCONTROL_CONTROLTYPE_MUTE, &info)) return -1;
    std::vector<long> values = m_device->ReadControl(componentType, MIXERCONTROL_CONTROLTYPE_MUTE);
    if (values.empty()) return -1;
    // One muted end is enough: {0, 1} gives 1, and a single value is simply compared twice.
    return (values.front() == 1 || values.back() == 1) ? 1 : 0;
}
