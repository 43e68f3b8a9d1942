// The two ways of driving the I2C bus: the serial engine (writes, one burst
// per byte) and bit-banging the pin register (writes and reads).
#pragma once

#include "driver/hv3310cam.h"

// Largest byte count of one transfer in either direction.
inline constexpr DWORD HV3310_I2C_MAX_COUNT = 256;

// Address byte then count data bytes on the fast path. Counts of 0 or above
// the maximum are refused; a failed burst ends the message with its status.
// The engine cannot hear acknowledges, so a missing chip is not detected here.
NTSTATUS HV3310CAM_I2C_FAST_WRITE(HV3310_DEVICE_CONTEXT& ctx, BYTE address, const BYTE* data, DWORD count);

// Bit-banged write; a missing acknowledge fails it with STATUS_UNSUCCESSFUL.
NTSTATUS HV3310CAM_I2C_WRITE(HV3310_DEVICE_CONTEXT& ctx, BYTE address, const BYTE* data, DWORD count);

// Bit-banged write part (may be empty), repeated start, read part (at least
// one byte); a missing acknowledge fails it.
NTSTATUS HV3310CAM_I2C_READ_AFTER_RESTART(HV3310_DEVICE_CONTEXT& ctx, BYTE address, BYTE* readBuffer, DWORD readCount,
                                          const BYTE* writeBuffer, DWORD writeCount);

// Line-level steps of the bit-banged path; each line change is a
// read-modify-write of register 1.
NTSTATUS HV3310CAM_I2C_GET_FAST_SERIAL_BUS(HV3310_DEVICE_CONTEXT& ctx, bool* enabled);
NTSTATUS HV3310CAM_I2C_SET_FAST_SERIAL_BUS(HV3310_DEVICE_CONTEXT& ctx, bool enabled);
NTSTATUS HV3310CAM_I2C_SET_SCLK(HV3310_DEVICE_CONTEXT& ctx, bool level);
NTSTATUS HV3310CAM_I2C_SET_SDATA(HV3310_DEVICE_CONTEXT& ctx, bool level);
NTSTATUS HV3310CAM_I2C_GET_SDATA(HV3310_DEVICE_CONTEXT& ctx, bool* level);
NTSTATUS HV3310CAM_I2C_START(HV3310_DEVICE_CONTEXT& ctx);
NTSTATUS HV3310CAM_I2C_STOP(HV3310_DEVICE_CONTEXT& ctx);
NTSTATUS HV3310CAM_I2C_SEND_BYTE(HV3310_DEVICE_CONTEXT& ctx, BYTE byte);
// *acked is true when the chip pulled SDA low.
NTSTATUS HV3310CAM_I2C_GET_ACK(HV3310_DEVICE_CONTEXT& ctx, bool* acked);
NTSTATUS HV3310CAM_I2C_RECEIVE_BYTE(HV3310_DEVICE_CONTEXT& ctx, BYTE* byte);
NTSTATUS HV3310CAM_I2C_SEND_ACK(HV3310_DEVICE_CONTEXT& ctx);
NTSTATUS HV3310CAM_I2C_SEND_NAK(HV3310_DEVICE_CONTEXT& ctx);
