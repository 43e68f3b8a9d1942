/*
 * Translates between the device's property values and the page's button choices. A refresh reads
 * standard, input and sound into the form, the user's picks then change only the form, and an
 * apply writes them back as up to three property sets. The mute choice is also kept in a memory
 * object the form only refers to, which must outlive it.
 */
#include "proppage/videosource.h"

namespace quil::proppage {

StandardButton StandardButtonFor(std::uint32_t standard)
{
    switch (standard) {
    case KS_AnalogVideo_PAL_B:
    case KS_AnalogVideo_PAL_D:
    case KS_AnalogVideo_PAL_G:
    case KS_AnalogVideo_PAL_H: return StandardButton::Pal;
    case KS_AnalogVideo_PAL_M: return StandardButton::PalM;
    case KS_AnalogVideo_PAL_N: return StandardButton::PalN;
    default: break;
    }
    // A range test, both ends included; values outside it that the switch did not catch, zero
    // among them, show as NTSC.
    if (standard >= KS_AnalogVideo_SECAM_B && standard <= 0x80000) return StandardButton::Secam;
    return StandardButton::Ntsc;
}

// Not an exact inverse of StandardButtonFor: a device reporting PAL_G shows as Pal, and applying
// that writes PAL_B.
std::uint32_t StandardValueOf(StandardButton button)
{
    switch (button) {
    case StandardButton::Secam: return KS_AnalogVideo_SECAM_L;
    case StandardButton::PalN: return KS_AnalogVideo_PAL_N;
    case StandardButton::Pal: return KS_AnalogVideo_PAL_B;
    case StandardButton::PalM: return KS_AnalogVideo_PAL_M;
    case StandardButton::Ntsc: break;
    }
    return KS_AnalogVideo_NTSC_M;
}

VideoSourceForm::VideoSourceForm(KsPropertyAccess& device, MuteMemory& memory) : m_device(device), m_memory(memory) {}

void VideoSourceForm::Refresh()
{
    // The other fields keep their earlier values; only the page is switched off.
    if (m_device.QueryDeviceChanged()) {
        m_pageEnabled = false;
        return;
    }
    m_pageEnabled = true;

    // A failed read shows no standard rather than a guess.
    auto standard = m_device.GetKsProperty(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD);
    m_standard.reset();
    if (standard) m_standard = StandardButtonFor((*standard)[0]);

    auto input = m_device.GetKsProperty(PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_INPUT);
    // Without an input reading, source and mute stay as they were before the refresh.
    if (!input) return;
    switch ((*input)[0]) {
    case kInputTuner:
        m_source = SourceButton::TvTuner;
        m_muteEnabled = true;
        m_muteChecked = ShownMute();
        break;
    case kInputSVideo:
        m_source = SourceButton::SVideo;
        m_muteEnabled = false;
        break;
    default:
        m_source = SourceButton::Composite;
        m_muteEnabled = false;
        break;
    }
}

bool VideoSourceForm::ShownMute()
{
    // Other programs (the viewer's mute) change the box's sound: show what
    // it plays when it can say, else what the last apply chose.
    const auto audio = m_device.GetKsProperty(PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_AUDIO);
    if (!audio) return m_memory.muted;
    // Only 0x42 counts as sounding; 0x41, for example, shows as muted.
    return (*audio)[0] != kAudioOn;
}

void VideoSourceForm::SelectSource(SourceButton source)
{
    m_source = source;
    m_muteEnabled = source == SourceButton::TvTuner;
}

void VideoSourceForm::Apply()
{
    // With no standard shown (its read failed) there is nothing to send.
    if (m_standard)
        m_device.SetKsProperty(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD,
                               StandardValueOf(*m_standard));
    // No source is known until a refresh has read one or the user has picked one.
    if (!m_source) return;

    // Composite and S-Video go out with the sound muted, whatever the check box says, and leave
    // the remembered mute choice alone.
    std::uint32_t input = kInputComposite;
    std::uint32_t audio = kAudioMuted;
    switch (*m_source) {
    case SourceButton::TvTuner:
        m_memory.muted = m_muteChecked;
        input = kInputTuner;
        audio = m_muteChecked ? kAudioMuted : kAudioOn;
        break;
    case SourceButton::SVideo: input = kInputSVideo; break;
    case SourceButton::Composite: break;
    }
    // The device's answers change nothing on the page.
    m_device.SetKsProperty(PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_INPUT, input);
    m_device.SetKsProperty(PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_AUDIO, audio);
}

}  // namespace quil::proppage
