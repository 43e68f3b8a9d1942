// The few operations of the box the tuner object needs, so that the tuner
// can be driven by the real hardware object or by a recording fake.
#pragma once

#include "platform/types.h"

inline constexpr unsigned char kTunerI2CAddress = 0xC2;
inline constexpr int kSoundSourceMute = 1;

class ITunerHardware {
public:
    virtual ~ITunerHardware() = default;
    // Four bytes: w1 high, w1 low, w2 high, w2 low.
    virtual HRESULT I2CWriteDWord(unsigned char address, unsigned short w1, unsigned short w2) = 0;
    virtual HRESULT I2CRead(unsigned char address, unsigned char* value) = 0;
    virtual HRESULT SetSoundSource(int source) = 0;
};
