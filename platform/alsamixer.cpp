/*
 * Presents the ALSA simple mixer of the first sound card as Windows-style mixer lines, addressed
 * by component type and control type. AlsaMixerSystem::Open prepares a mixer handle and passes it
 * to an AlsaMixerDevice, which owns and closes it. FindControl, ReadControl and WriteControl each
 * look up the card's element for the line first, then check that it has the wanted volume or
 * switch, and otherwise report nothing or do nothing. Volumes are converted between the card's
 * range and 0 to 65535, and mute is the inverse of the ALSA switch.
 */
#include "platform/mixerdevice.h"

#include <alsa/asoundlib.h>

#include <array>
#include <cerrno>

namespace {

// The volume scale the callers use: the card's own range is mapped onto it.
constexpr long kScaleMax = 65535;

struct LineElement {
    DWORD componentType;
    std::array<const char*, 3> names;  // first present wins
    // Chooses between ALSA's capture and playback functions, which are separate for volume,
    // switch, range and mono.
    bool capture;
};

constexpr std::array<LineElement, 4> kLines{{
    {MIXERLINE_COMPONENTTYPE_SRC_LINE, {"Line", "Line In", nullptr}, false},
    {MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY, {"Aux", "Aux In", nullptr}, false},
    {MIXERLINE_COMPONENTTYPE_DST_WAVEIN, {"Capture", "ADC", nullptr}, true},
    {MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, {"Master", "Speaker", "PCM"}, false},
}};

// Indexed by channel number. ChannelCount returns 1 or 2, which keeps the index inside this array.
constexpr std::array<snd_mixer_selem_channel_id_t, 2> kChannels{SND_MIXER_SCHN_FRONT_LEFT, SND_MIXER_SCHN_FRONT_RIGHT};

class AlsaMixerDevice : public IMixerDevice {
public:
    explicit AlsaMixerDevice(snd_mixer_t* mixer) : m_mixer(mixer) {}
    ~AlsaMixerDevice() override { snd_mixer_close(m_mixer); }

    bool FindControl(DWORD componentType, DWORD controlType, MixerControlInfo* info) override
    {
        const LineElement* line = nullptr;
        snd_mixer_elem_t* elem = Element(componentType, &line);
        if (!elem || !Has(elem, *line, controlType)) return false;
        // A caller that only wants to know whether the control exists may pass null.
        if (info) {
            info->minimum = 0;
            info->maximum = controlType == MIXERCONTROL_CONTROLTYPE_VOLUME ? kScaleMax : 1;
            info->channels = ChannelCount(elem, *line);
            info->uniform = info->channels == 1;
        }
        return true;
    }

    std::vector<long> ReadControl(DWORD componentType, DWORD controlType) override
    {
        const LineElement* line = nullptr;
        snd_mixer_elem_t* elem = Element(componentType, &line);
        if (!elem || !Has(elem, *line, controlType)) return {};
        // ALSA serves values from a cache; handling pending events first brings in changes made by
        // other programs.
        snd_mixer_handle_events(m_mixer);
        std::vector<long> values;
        for (int i = 0; i < ChannelCount(elem, *line); ++i) {
            long raw = 0;
            // Starts as on, so a switch that could not be read is reported as not muted.
            int sw = 1;
            if (controlType == MIXERCONTROL_CONTROLTYPE_VOLUME) {
                long lo = 0, hi = 0;
                Range(elem, *line, &lo, &hi);
                if (line->capture)
                    snd_mixer_selem_get_capture_volume(elem, kChannels[i], &raw);
                else
                    snd_mixer_selem_get_playback_volume(elem, kChannels[i], &raw);
                // With a card range of 0 to 87, raw 40 gives 40 * 65535 / 87 = 30131, rounded
                // down. An empty range yields 0 instead of a division by zero.
                values.push_back(hi > lo ? (raw - lo) * kScaleMax / (hi - lo) : 0);
            } else {
                if (line->capture)
                    snd_mixer_selem_get_capture_switch(elem, kChannels[i], &sw);
                else
                    snd_mixer_selem_get_playback_switch(elem, kChannels[i], &sw);
                values.push_back(sw ? 0 : 1);  // a switch that is off means muted
            }
        }
        return values;
    }

    void WriteControl(DWORD componentType, DWORD controlType, const std::vector<long>& values) override
    {
        const LineElement* line = nullptr;
        snd_mixer_elem_t* elem = Element(componentType, &line);
        if (!elem || !Has(elem, *line, controlType)) return;
        // Surplus values are ignored, and channels without a value keep their setting.
        int count = std::min<int>(ChannelCount(elem, *line), static_cast<int>(values.size()));
        for (int i = 0; i < count; ++i) {
            if (controlType == MIXERCONTROL_CONTROLTYPE_VOLUME) {
                long lo = 0, hi = 0;
                Range(elem, *line, &lo, &hi);
                // Adding half the scale rounds to the nearest step and undoes the rounding down in
                // ReadControl: 30131 on a range of 0 to 87 returns to 40, where plain division
                // would give 39 and let the volume creep down with each read and write.
                long raw = lo + (values[i] * (hi - lo) + kScaleMax / 2) / kScaleMax;
                if (line->capture)
                    snd_mixer_selem_set_capture_volume(elem, kChannels[i], raw);
                else
                    snd_mixer_selem_set_playback_volume(elem, kChannels[i], raw);
            } else {
                int sw = values[i] ? 0 : 1;
                if (line->capture)
                    snd_mixer_selem_set_capture_switch(elem, kChannels[i], sw);
                else
                    snd_mixer_selem_set_playback_switch(elem, kChannels[i], sw);
            }
        }
    }

private:
    // Sets found only on success. It then points into kLines, which lives as long as the program,
    // so callers may keep using it.
    snd_mixer_elem_t* Element(DWORD componentType, const LineElement** found)
    {
        for (const LineElement& line : kLines) {
            if (line.componentType != componentType) continue;
            for (const char* name : line.names) {
                if (!name) continue;
                snd_mixer_selem_id_t* sid = nullptr;
                // Stack memory that is released when the function returns, not at the end of each
                // round; with three names at most it stays small.
                snd_mixer_selem_id_alloca(&sid);
                snd_mixer_selem_id_set_index(sid, 0);
                snd_mixer_selem_id_set_name(sid, name);
                // The first name present decides. Whether that element has the wanted control is
                // checked afterwards by Has, and later names are not tried.
                if (snd_mixer_elem_t* elem = snd_mixer_find_selem(m_mixer, sid)) {
                    *found = &line;
                    return elem;
                }
            }
        }
        return nullptr;
    }

    static bool Has(snd_mixer_elem_t* elem, const LineElement& line, DWORD controlType)
    {
        if (controlType == MIXERCONTROL_CONTROLTYPE_VOLUME)
            return line.capture ? snd_mixer_selem_has_capture_volume(elem) : snd_mixer_selem_has_playback_volume(elem);
        if (controlType == MIXERCONTROL_CONTROLTYPE_MUTE)
            return line.capture ? snd_mixer_selem_has_capture_switch(elem) : snd_mixer_selem_has_playback_switch(elem);
        return false;
    }

    static int ChannelCount(snd_mixer_elem_t* elem, const LineElement& line)
    {
        bool mono = line.capture ? snd_mixer_selem_is_capture_mono(elem) : snd_mixer_selem_is_playback_mono(elem);
        return mono ? 1 : 2;
    }

    static void Range(snd_mixer_elem_t* elem, const LineElement& line, long* lo, long* hi)
    {
        if (line.capture)
            snd_mixer_selem_get_capture_volume_range(elem, lo, hi);
        else
            snd_mixer_selem_get_playback_volume_range(elem, lo, hi);
    }

    snd_mixer_t* m_mixer;
};

// ALSA reports failures as negative errno values, hence the sign change before the comparison.
UINT ResultFromErrno(int err)
{
    switch (-err) {
    case ENOENT:
    case ENODEV: return MMSYSERR_BADDEVICEID;
    case EBUSY: return MMSYSERR_ALLOCATED;
    case ENOMEM: return MMSYSERR_NOMEM;
    case EINVAL: return MMSYSERR_INVALPARAM;
    default: return MMSYSERR_ERROR;
    }
}

}  // namespace

UINT AlsaMixerSystem::DeviceCount()
{
    UINT count = 0;
    // -1 asks snd_card_next for the first card, and the same value comes back when there are no
    // more.
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) ++count;
    return count;
}

UINT AlsaMixerSystem::Open(UINT deviceId, std::unique_ptr<IMixerDevice>* device)
{
    // Device 0 is the only id accepted, matching the fixed "hw:0" below.
    if (deviceId != 0) return MMSYSERR_BADDEVICEID;
    snd_mixer_t* mixer = nullptr;
    int err = snd_mixer_open(&mixer, 0);
    if (err < 0) return ResultFromErrno(err);
    // The order is required: attach names the card, register sets up the simple elements, and load
    // fills in the list that Element searches. The chain stops at the first failure, so err holds
    // that step's code.
    if ((err = snd_mixer_attach(mixer, "hw:0")) < 0 || (err = snd_mixer_selem_register(mixer, nullptr, nullptr)) < 0 ||
        (err = snd_mixer_load(mixer)) < 0) {
        // No device owns the handle yet, so it has to be closed here; the caller's pointer stays
        // untouched.
        snd_mixer_close(mixer);
        return ResultFromErrno(err);
    }
    *device = std::make_unique<AlsaMixerDevice>(mixer);
    return MMSYSERR_NOERROR;
}
