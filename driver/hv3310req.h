// The capture chip's vendor requests: register read, register write and the
// serial-engine burst.
#pragma once

#include "driver/hv3310cam.h"

inline constexpr BYTE HV3310_REQUEST_WRITE = 0;
inline constexpr BYTE HV3310_REQUEST_READ = 1;
inline constexpr WORD HV3310_BURST_INDEX = 6;

NTSTATUS HV3310CAM_RegisterRead(HV3310_DEVICE_CONTEXT& ctx, WORD reg, WORD* value);
NTSTATUS HV3310CAM_RegisterWrite(HV3310_DEVICE_CONTEXT& ctx, WORD reg, WORD value);
// One 8-byte pattern to the serial engine: value = first two bytes (first
// low), data stage = the other six.
NTSTATUS HV3310CAM_I2CWrite(HV3310_DEVICE_CONTEXT& ctx, WORD index, const BYTE pattern[8]);
