// The chip's vendor requests on the default pipe: register read, register write, serial-engine burst.
#include "driver/hv3310req.h"

// Each call becomes one vendor transfer and answers not connected when the device has no
// transport; none takes the bus lock, so a caller needing a run of writes kept together holds it
// itself, as SetQuantizationTable does.
NTSTATUS HV3310CAM_RegisterRead(HV3310_DEVICE_CONTEXT& ctx, WORD reg, WORD* value)
{
    if (!ctx.transport) return STATUS_DEVICE_NOT_CONNECTED;
    BYTE data[2] = {};
    std::uint32_t got = 0;
    NTSTATUS s = ctx.transport->VendorIn(HV3310_REQUEST_READ, 0, reg, data, 2, &got);
    if (!NT_SUCCESS(s)) return s;
    // A short transfer would leave part of the value at zero.
    if (got != 2) return STATUS_UNSUCCESSFUL;
    // Low byte first: 0x34, 0x12 gives 0x1234.
    if (value) *value = static_cast<WORD>(data[0] | (data[1] << 8));
    return STATUS_SUCCESS;
}

NTSTATUS HV3310CAM_RegisterWrite(HV3310_DEVICE_CONTEXT& ctx, WORD reg, WORD value)
{
    if (!ctx.transport) return STATUS_DEVICE_NOT_CONNECTED;
    return ctx.transport->VendorOut(HV3310_REQUEST_WRITE, value, reg, nullptr, 0);
}

NTSTATUS HV3310CAM_I2CWrite(HV3310_DEVICE_CONTEXT& ctx, WORD index, const BYTE pattern[8])
{
    if (!ctx.transport) return STATUS_DEVICE_NOT_CONNECTED;
    WORD value = static_cast<WORD>(pattern[0] | (pattern[1] << 8));
    return ctx.transport->VendorOut(HV3310_REQUEST_WRITE, value, index, pattern + 2, 6);
}
