// The I2C bus and chip-register property sets: transfers and register access for the hardware library.
#include "common/propsets.h"
#include "driver/hv3310req.h"
#include "driver/prpobj.h"
#include "driver/quili2c.h"

#include <cstring>

namespace {
NTSTATUS I2cRead(HV3310_DEVICE_CONTEXT& ctx, void* data, DWORD* returned)
{
    I2C_REQUEST r;
    std::memcpy(&r, data, sizeof r);
    // A read needs at least one byte to fetch, while a writeCount of 0 passes here. Both counts
    // are held to I2C_MAX_TRANSFER, and a count equal to that limit is still accepted.
    if (r.readCount == 0 || r.readCount > I2C_MAX_TRANSFER || r.writeCount > I2C_MAX_TRANSFER)
        return STATUS_INVALID_PARAMETER;
    NTSTATUS s = HV3310CAM_I2C_READ_AFTER_RESTART(ctx, r.address, r.readData, r.readCount, r.writeData, r.writeCount);
    if (!NT_SUCCESS(s)) return s;
    // The whole request goes back, not just the bytes read, so the caller finds readData at its
    // usual place in the structure. A failed transfer returns before this and leaves the caller's
    // buffer as it was.
    std::memcpy(data, &r, sizeof r);
    if (returned) *returned = sizeof r;
    return STATUS_SUCCESS;
}
}  // namespace

NTSTATUS HV3310CAM_SetI2cCustomProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD, DWORD* returned)
{
    if (id == I2C_PROPERTY_READ) return I2cRead(ctx, data, returned);
    if (id != I2C_PROPERTY_WRITE) return STATUS_NOT_SUPPORTED;
    I2C_REQUEST r;
    std::memcpy(&r, data, sizeof r);
    // The mirror of the read check: here writeCount must not be 0, and readCount is bounded
    // although this path reads nothing.
    if (r.writeCount == 0 || r.writeCount > I2C_MAX_TRANSFER || r.readCount > I2C_MAX_TRANSFER)
        return STATUS_INVALID_PARAMETER;
    NTSTATUS s = HV3310CAM_I2C_FAST_WRITE(ctx, r.address, r.writeData, r.writeCount);
    if (!NT_SUCCESS(s)) return s;
    // Reached only after the bus write succeeded, so a failed write is not recorded.
    HV3310CAM_RecordTunerWrite(ctx, r.address, r.writeData, r.writeCount);
    return STATUS_SUCCESS;
}

NTSTATUS HV3310CAM_GetI2cCustomProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD, DWORD* returned)
{
    if (id == I2C_PROPERTY_READ) return I2cRead(ctx, data, returned);
    return STATUS_NOT_SUPPORTED;
}

NTSTATUS HV3310CAM_SetHV3310regCustomProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD, DWORD* returned)
{
    HV3310_REG_REQUEST r;
    std::memcpy(&r, data, sizeof r);
    if (id != HV3310_REG_WRITE && id != HV3310_REG_READ) return STATUS_NOT_SUPPORTED;
    if (r.reg >= HV3310_REGISTER_COUNT) return STATUS_INVALID_PARAMETER;
    // Taken after the request has been checked, then held across the register access until return.
    std::lock_guard lock(ctx.busLock);
    if (id == HV3310_REG_WRITE) {
        NTSTATUS s = HV3310CAM_RegisterWrite(ctx, r.reg, r.value);
        // Success codes other than STATUS_SUCCESS are folded into it; failures pass through
        // unchanged.
        return NT_SUCCESS(s) ? STATUS_SUCCESS : s;
    }
    WORD value = 0;
    NTSTATUS s = HV3310CAM_RegisterRead(ctx, r.reg, &value);
    if (!NT_SUCCESS(s)) return s;
    r.value = value;
    std::memcpy(data, &r, sizeof r);
    if (returned) *returned = sizeof r;
    return STATUS_SUCCESS;
}
