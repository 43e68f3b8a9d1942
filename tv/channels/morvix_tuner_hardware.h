// The tuner's hardware operations carried by the box's hardware object.
#pragma once

#include "hwlib/morvixdll.h"
#include "tv/channels/tuner_hardware.h"

// Passes each ITunerHardware call straight to the matching QUIL_ method of the CMorvixdll object
// and hands its HRESULT back unchanged.
class CMorvixTunerHardware final : public ITunerHardware {
public:
    explicit CMorvixTunerHardware(CMorvixdll& hardware) : m_hardware(hardware) {}
    HRESULT I2CWriteDWord(unsigned char address, unsigned short w1, unsigned short w2) override
    {
        return m_hardware.QUIL_I2CWriteDWord(address, w1, w2);
    }
    HRESULT I2CRead(unsigned char address, unsigned char* value) override
    {
        return m_hardware.QUIL_I2CRead(address, value);
    }
    HRESULT SetSoundSource(int source) override
    {
        return m_hardware.QUIL_SetSoundSource(static_cast<SoundSource>(source));
    }

private:
    // Held by reference and not owned, so the hardware object must outlive this adapter.
    CMorvixdll& m_hardware;
};
