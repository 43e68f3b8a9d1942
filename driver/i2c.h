// The serial engine's byte encoding and the decoder register write.
#pragma once

#include "driver/hv3310cam.h"

#include <array>

enum class FastByteKind { Plain, Stop, Start };

// The 8-byte engine pattern of one I2C byte: 32 pairs (SDA low bit, SCL
// high bit), least significant pair of the first byte first.
std::array<BYTE, 8> HV3310CAM_EncodeFastByte(BYTE byte, FastByteKind kind);

// Encodes and sends one byte as one burst.
NTSTATUS HV3310CAM_I2CFast_RegAndACK(HV3310_DEVICE_CONTEXT& ctx, BYTE byte, FastByteKind kind);

// Two bytes (sub-address, value) to the video decoder on the fast path.
NTSTATUS HV3310CAM_Fast_SAA7111(HV3310_DEVICE_CONTEXT& ctx, BYTE subAddress, BYTE value);

inline constexpr BYTE SAA7111_ADDRESS = 0x48;
