/*
 * Keeps mixer lines and their control values in memory behind the same device interface a sound
 * card uses, and picks the mixer system the process works with. Opened devices share one State, so
 * a value written through one device is read by the others and by Values(), and a device stays
 * usable after its system is destroyed. The mutex in State guards the line map once devices can
 * exist.
 */
#include "platform/mixerdevice.h"

class MemoryMixerSystem::Device : public IMixerDevice {
public:
    explicit Device(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    bool FindControl(DWORD componentType, DWORD controlType, MixerControlInfo* info) override
    {
        std::lock_guard lock(m_state->mutex);
        const Control* control = Find(componentType, controlType);
        if (!control) return false;
        if (info) *info = control->info;
        return true;
    }

    std::vector<long> ReadControl(DWORD componentType, DWORD controlType) override
    {
        std::lock_guard lock(m_state->mutex);
        const Control* control = Find(componentType, controlType);
        return control ? control->values : std::vector<long>{};
    }

    void WriteControl(DWORD componentType, DWORD controlType, const std::vector<long>& values) override
    {
        std::lock_guard lock(m_state->mutex);
        Control* control = Find(componentType, controlType);
        // The value count must match the stored one, or the write is silently dropped: two values
        // sent to the default mute control, which holds one, change nothing.
        if (!control || values.size() != control->values.size()) return;
        control->values = values;
    }

private:
    // Callers must hold the mutex for as long as they use the pointer, since SetLine or
    // RemoveControl could otherwise free the control behind it.
    Control* Find(DWORD componentType, DWORD controlType)
    {
        auto line = m_state->lines.find(componentType);
        if (line == m_state->lines.end()) return nullptr;
        auto control = line->second.controls.find(controlType);
        return control == line->second.controls.end() ? nullptr : &control->second;
    }

    std::shared_ptr<State> m_state;
};

MemoryMixerSystem::MemoryMixerSystem() : m_state(std::make_shared<State>())
{
    for (DWORD type : {MIXERLINE_COMPONENTTYPE_SRC_LINE, MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY,
                       MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS}) {
        Line line;
        line.controls[MIXERCONTROL_CONTROLTYPE_VOLUME] = Control{{0, 65535, 2, false}, {32768, 32768}};
        // Mute is uniform: the line has two channels, yet one stored value stands for both.
        line.controls[MIXERCONTROL_CONTROLTYPE_MUTE] = Control{{0, 1, 2, true}, {0}};
        m_state->lines[type] = std::move(line);
    }
}

UINT MemoryMixerSystem::Open(UINT deviceId, std::unique_ptr<IMixerDevice>* device)
{
    // The id is checked before the preset result, so with the default count of 1, id 1 gives
    // MMSYSERR_BADDEVICEID whatever SetOpenResult was given.
    if (deviceId >= m_deviceCount) return MMSYSERR_BADDEVICEID;
    if (m_openResult != MMSYSERR_NOERROR) return m_openResult;
    *device = std::make_unique<Device>(m_state);
    return MMSYSERR_NOERROR;
}

void MemoryMixerSystem::SetLine(DWORD componentType, Line line)
{
    std::lock_guard lock(m_state->mutex);
    m_state->lines[componentType] = std::move(line);
}

void MemoryMixerSystem::RemoveControl(DWORD componentType, DWORD controlType)
{
    std::lock_guard lock(m_state->mutex);
    auto line = m_state->lines.find(componentType);
    if (line != m_state->lines.end()) line->second.controls.erase(controlType);
}

std::vector<long> MemoryMixerSystem::Values(DWORD componentType, DWORD controlType) const
{
    std::lock_guard lock(m_state->mutex);
    auto line = m_state->lines.find(componentType);
    if (line == m_state->lines.end()) return {};
    auto control = line->second.controls.find(controlType);
    return control == line->second.controls.end() ? std::vector<long>{} : control->second.values;
}

void MemoryMixerSystem::SetValues(DWORD componentType, DWORD controlType, std::vector<long> values)
{
    std::lock_guard lock(m_state->mutex);
    auto line = m_state->lines.find(componentType);
    if (line == m_state->lines.end()) return;
    auto control = line->second.controls.find(controlType);
    // Unlike WriteControl, this accepts any number of values, and later writes must then match
    // that number.
    if (control != line->second.controls.end()) control->second.values = std::move(values);
}

namespace {
IMixerSystem* g_mixerOverride = nullptr;
}

IMixerSystem& CurrentMixerSystem()
{
    if (g_mixerOverride) return *g_mixerOverride;
    static AlsaMixerSystem alsa;
    static MemoryMixerSystem memory;
    // Evaluated once, on the first call without an override; a card that appears or goes later
    // does not change the choice.
    static const bool hasCard = alsa.DeviceCount() > 0;
    if (hasCard) return alsa;
    return memory;
}

void SetMixerSystem(IMixerSystem* system) { g_mixerOverride = system; }
