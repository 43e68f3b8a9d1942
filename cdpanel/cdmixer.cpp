#include "cdpanel/cdmixer.h"

#include "cdpanel/cdpanellogic.h"

CdMixer::CdMixer(IMixerSystem* system) : m_system(system ? *system : CurrentMixerSystem()), m_mixer(&m_system)
{
    // The helper addresses mixer device 0; a machine without one leaves the
    // lines alone.
    if (m_system.DeviceCount() > 0) m_mixer.Open(nullptr);
}

void CdMixer::SaveAndRaise()
{
    m_lineIn = {m_mixer.GetVolume(MIXERLINE_COMPONENTTYPE_SRC_LINE, TRUE),
                m_mixer.GetVolume(MIXERLINE_COMPONENTTYPE_SRC_LINE, FALSE)};
    m_speakers = {m_mixer.GetVolume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, TRUE),
                  m_mixer.GetVolume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, FALSE)};
    m_saved = true;
    // The helper clamps to each control's maximum.
    m_mixer.SetVolume(MIXERLINE_COMPONENTTYPE_SRC_LINE, 70000, 70000);
    m_mixer.SetVolume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 70000, 70000);
}

void CdMixer::Restore()
{
    if (!m_saved) return;
    // A line that had no volume control (-1) was never changed.
    if (m_lineIn.first >= 0) m_mixer.SetVolume(MIXERLINE_COMPONENTTYPE_SRC_LINE, m_lineIn.first, m_lineIn.last);
    if (m_speakers.first >= 0)
        m_mixer.SetVolume(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, m_speakers.first, m_speakers.last);
    m_saved = false;
}

void CdMixer::ApplyLevel(int level)
{
    std::unique_ptr<IMixerDevice> device;
    if (m_system.DeviceCount() == 0 || m_system.Open(0, &device) != MMSYSERR_NOERROR || !device) return;
    MixerControlInfo info;
    DWORD line = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    if (!device->FindControl(line, MIXERCONTROL_CONTROLTYPE_VOLUME, &info)) {
        line = MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY;
        if (!device->FindControl(line, MIXERCONTROL_CONTROLTYPE_VOLUME, &info)) return;
    }
    const long value = cdpanel::VolumeForLevel(info.minimum, info.maximum, level);
    m_mixer.SetVolume(line, value, value);
}

void CdMixer::SetMute(bool mute)
{
    // A card whose speakers have no mute switch is left as it is: writing the
    // switch value into a volume would only silence it by accident.
    m_mixer.SetMute(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, mute ? TRUE : FALSE);
}
