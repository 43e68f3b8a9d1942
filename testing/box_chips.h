// The box's chips read through a hardware object of the test's own, over the
// device service, as another program of the session would see them.
#pragma once

#include "hwlib/morvixdll.h"
#include "service/client.h"
#include "service/remote_filter.h"

#include <memory>

namespace quil::viewer_test {

class ChipReader {
public:
    ChipReader()
        : m_filter(quil::svc::CreateRemoteCaptureFilter(std::make_shared<quil::svc::DeviceLink>())),
          m_hardware(std::make_unique<CMorvixdll>(m_filter))
    {
    }
    ~ChipReader()
    {
        m_hardware.reset();
        if (m_filter) m_filter->Release();
    }
    ChipReader(const ChipReader&) = delete;
    ChipReader& operator=(const ChipReader&) = delete;

    // A station's picture: both signal bits of the tuner's status byte.
    bool TunerHasStation()
    {
        constexpr unsigned char kSignalMask = 0xC0;
        unsigned char status = 0;
        return SUCCEEDED(m_hardware->QUIL_GetTVTunerStatusByte(&status)) && (status & kSignalMask) == kSignalMask;
    }
    // The sound processor's volume byte (attenuation steps), -1 on failure.
    int SoundVolume() { return SoundStatusByte(0); }
    // The sound processor's source code as its status reads, -1 on failure.
    int SoundSource() { return SoundStatusByte(5); }
    // SOUND_SOURCE_* as the hardware library reports it, -1 on failure.
    int ReportedSoundSource()
    {
        ::SoundSource source = SOUND_SOURCE_MUTE;
        if (FAILED(m_hardware->QUIL_GetSoundSource(&source))) return -1;
        return static_cast<int>(source);
    }

    // The video decoder's standard register (0x0E), -1 on failure.
    int DecoderStandard()
    {
        unsigned char sub = 0x0E;
        unsigned char value = 0;
        if (FAILED(m_hardware->QUIL_I2CRead(0x48, &sub, 1, &value, 1))) return -1;
        return value;
    }

private:
    int SoundStatusByte(int index)
    {
        unsigned char status[6] = {};
        if (FAILED(m_hardware->QUIL_I2CRead(0x88, nullptr, 0, status, 6))) return -1;
        return status[index];
    }

    IBaseFilter* m_filter;
    std::unique_ptr<CMorvixdll> m_hardware;
};

}  // namespace quil::viewer_test
