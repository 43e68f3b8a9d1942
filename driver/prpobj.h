// Property sets of the device: the tables of declared properties and the
// handlers of each set.
#pragma once

#include "driver/hv3310cam.h"

#include <span>

using PropertyHandler = NTSTATUS (*)(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD length, DWORD* returned);

struct PropertyItem {
    DWORD id;
    DWORD minimumData;  // bytes of the property's record
    bool get;
    bool set;
};

struct PropertySetEntry {
    const GUID* set;
    std::span<const PropertyItem> items;
    PropertyHandler getHandler;  // null: every get answers STATUS_NOT_SUPPORTED
    PropertyHandler setHandler;
};

// The device's sets in dispatch order.
std::span<const PropertySetEntry> AdapterPropertyTable();
const PropertySetEntry* FindPropertySet(const GUID& set);
const PropertyItem* FindPropertyItem(const PropertySetEntry& entry, DWORD id);

// Proc-amp (prpget, prpset, prpmanf).
NTSTATUS HV3310CAM_GetVideoProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD length, DWORD* returned);
NTSTATUS HV3310CAM_SetVideoProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD length, DWORD* returned);
LONG GetPropertyCurrent(const HV3310_DEVICE_CONTEXT& ctx, DWORD id);
void FormPropertyData(const HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data);
// Limits the value, writes it to the decoder and keeps it.
NTSTATUS SetPropertyCtrl(HV3310_DEVICE_CONTEXT& ctx, DWORD id, LONG value);

// Video decoder.
NTSTATUS AdapterGetAnalogVideoDecoderProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD length,
                                              DWORD* returned);
NTSTATUS AdapterSetAnalogVideoDecoderProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD length,
                                              DWORD* returned);
// Decoder register 0x0E for a standard (nothing for an unknown one), the
// standard kept, the capture window recomputed and written.
NTSTATUS HV3310CAM_SetVideoStandard(HV3310_DEVICE_CONTEXT& ctx, DWORD standard);
// The decoder's 0x0E value of a standard; -1 when it has none.
int DecoderStandardValue(DWORD standard);

// Video compression.
NTSTATUS HV3310CAM_GetVideoCompressionProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD length,
                                               DWORD* returned);
NTSTATUS HV3310CAM_SetVideoCompressionProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD length,
                                               DWORD* returned);

// Board settings.
NTSTATUS HV3310CAM_GetCustomProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD length, DWORD* returned);
NTSTATUS HV3310CAM_SetCustomProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD length, DWORD* returned);

// I2C bus and chip registers (I2cprpob).
NTSTATUS HV3310CAM_GetI2cCustomProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD length,
                                        DWORD* returned);
NTSTATUS HV3310CAM_SetI2cCustomProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD length,
                                        DWORD* returned);
NTSTATUS HV3310CAM_SetHV3310regCustomProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD length,
                                              DWORD* returned);
