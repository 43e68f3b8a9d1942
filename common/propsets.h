// The capture driver's property sets: identifiers, ids and the records that
// cross the property interface. Records carry their bytes by value (no
// pointers), so the same request works in process and through the device
// service's socket.
#pragma once

#include "platform/guid.h"
#include "platform/types.h"

#include <cstddef>
#include <cstdint>

// Platform video property sets.
inline constexpr GUID PROPSETID_VIDCAP_VIDEOCOMPRESSION = GuidFromString("C6E13343-30AC-11D0-A18C-00A0C9118956");
inline constexpr GUID PROPSETID_VIDCAP_VIDEOPROCAMP = GuidFromString("C6E13360-30AC-11D0-A18C-00A0C9118956");
inline constexpr GUID PROPSETID_VIDCAP_VIDEODECODER = GuidFromString("C6E13350-30AC-11D0-A18C-00A0C9118956");

// The driver's private sets.
inline constexpr GUID PROPSETID_HV3310_CUSTOM_PROP = GuidFromString("862D11A0-09EF-11D2-A383-0000E802B47C");
inline constexpr GUID PROPSETID_I2C_CUSTOM_PROP = GuidFromString("05831000-3544-11D3-954A-0080C8D86876");
inline constexpr GUID PROPSETID_HV3310REG_CUSTOM_PROP = GuidFromString("0D437681-53FE-11D3-954A-0080C8D86876");

// Video compression ids.
inline constexpr DWORD KSPROPERTY_VIDEOCOMPRESSION_GETINFO = 0;
inline constexpr DWORD KSPROPERTY_VIDEOCOMPRESSION_QUALITY = 3;
// Proc-amp ids.
inline constexpr DWORD KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS = 0;
inline constexpr DWORD KSPROPERTY_VIDEOPROCAMP_CONTRAST = 1;
inline constexpr DWORD KSPROPERTY_VIDEOPROCAMP_HUE = 2;
inline constexpr DWORD KSPROPERTY_VIDEOPROCAMP_SATURATION = 3;
// Video decoder ids.
inline constexpr DWORD KSPROPERTY_VIDEODECODER_CAPS = 0;
inline constexpr DWORD KSPROPERTY_VIDEODECODER_STANDARD = 1;
inline constexpr DWORD KSPROPERTY_VIDEODECODER_STATUS = 2;
// Board settings ids.
inline constexpr DWORD VIDEO_CONTROL_SECAM = 4;
inline constexpr DWORD VIDEO_CONTROL_INPUT = 6;
inline constexpr DWORD VIDEO_CONTROL_AUDIO = 7;
// I2C ids.
inline constexpr DWORD I2C_PROPERTY_WRITE = 0;
inline constexpr DWORD I2C_PROPERTY_READ = 1;
// Chip register ids.
inline constexpr DWORD HV3310_REG_WRITE = 0;
inline constexpr DWORD HV3310_REG_READ = 1;

// Property flags of the platform records.
inline constexpr DWORD KSPROPERTY_TYPE_GET = 0x1;
inline constexpr DWORD KSPROPERTY_TYPE_SET = 0x2;
inline constexpr DWORD KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL = 0x2;

// Video standards (KS_AnalogVideoStandard bits).
inline constexpr DWORD KS_AnalogVideo_None = 0x0;
inline constexpr DWORD KS_AnalogVideo_NTSC_M = 0x1;
inline constexpr DWORD KS_AnalogVideo_NTSC_M_J = 0x2;
inline constexpr DWORD KS_AnalogVideo_NTSC_433 = 0x4;
inline constexpr DWORD KS_AnalogVideo_PAL_B = 0x10;
inline constexpr DWORD KS_AnalogVideo_PAL_D = 0x20;
inline constexpr DWORD KS_AnalogVideo_PAL_G = 0x40;
inline constexpr DWORD KS_AnalogVideo_PAL_H = 0x80;
inline constexpr DWORD KS_AnalogVideo_PAL_I = 0x100;
inline constexpr DWORD KS_AnalogVideo_PAL_M = 0x200;
inline constexpr DWORD KS_AnalogVideo_PAL_N = 0x400;
inline constexpr DWORD KS_AnalogVideo_PAL_60 = 0x800;
inline constexpr DWORD KS_AnalogVideo_SECAM_B = 0x1000;
inline constexpr DWORD KS_AnalogVideo_SECAM_D = 0x2000;
inline constexpr DWORD KS_AnalogVideo_SECAM_G = 0x4000;
inline constexpr DWORD KS_AnalogVideo_SECAM_H = 0x8000;
inline constexpr DWORD KS_AnalogVideo_SECAM_K = 0x10000;
inline constexpr DWORD KS_AnalogVideo_SECAM_K1 = 0x20000;
inline constexpr DWORD KS_AnalogVideo_SECAM_L = 0x40000;
inline constexpr DWORD KS_AnalogVideo_PAL_N_COMBO = 0x100000;

// Largest I2C transfer one request carries each way. The board's longest
// transfers (sound-processor commands, EEPROM pages and dumps) fit well
// inside; a request asking for more is refused as an invalid parameter.
inline constexpr std::size_t I2C_MAX_TRANSFER = 256;

// I2C request (PROPSETID_I2C_CUSTOM_PROP, ids 0 and 1): the device's 8-bit
// write address, the bytes to write, and room for the bytes read, which the
// driver fills before the request returns.
struct I2C_REQUEST {
    std::uint8_t address = 0;
    std::uint8_t reserved[3] = {};
    std::uint32_t readCount = 0;
    std::uint32_t writeCount = 0;
    std::uint8_t writeData[I2C_MAX_TRANSFER] = {};
    std::uint8_t readData[I2C_MAX_TRANSFER] = {};
};
static_assert(sizeof(I2C_REQUEST) == 12 + 2 * I2C_MAX_TRANSFER);
static_assert(offsetof(I2C_REQUEST, readCount) == 4);
static_assert(offsetof(I2C_REQUEST, writeCount) == 8);
static_assert(offsetof(I2C_REQUEST, writeData) == 12);

// Chip register request (PROPSETID_HV3310REG_CUSTOM_PROP): the register
// number in the low 16 bits of the first field, the 16-bit value at offset 4
// (the value to write, or where the read value is answered).
struct HV3310_REG_REQUEST {
    std::uint16_t reg = 0;
    std::uint16_t reserved0 = 0;
    std::uint16_t value = 0;
    std::uint16_t reserved1 = 0;
};
static_assert(sizeof(HV3310_REG_REQUEST) == 8);
static_assert(offsetof(HV3310_REG_REQUEST, value) == 4);

// The platform's property header: set, id, flags (24 bytes).
struct KSPROPERTY {
    GUID Set;
    std::uint32_t Id = 0;
    std::uint32_t Flags = 0;
};
static_assert(sizeof(KSPROPERTY) == 24);

// Board settings (PROPSETID_HV3310_CUSTOM_PROP): header copy, value at 24.
struct HV3310_CUSTOM_PROPERTY {
    KSPROPERTY Property;
    std::uint32_t Value = 0;
    std::uint8_t unused[12] = {};
};
static_assert(sizeof(HV3310_CUSTOM_PROPERTY) == 40);
static_assert(offsetof(HV3310_CUSTOM_PROPERTY, Value) == 24);

// KSPROPERTY_VIDEOPROCAMP_S (40 bytes).
struct KSPROPERTY_VIDEOPROCAMP_S {
    KSPROPERTY Property;
    std::int32_t Value = 0;
    std::uint32_t Flags = 0;
    std::uint32_t Capabilities = 0;
    std::uint32_t reserved = 0;
};
static_assert(sizeof(KSPROPERTY_VIDEOPROCAMP_S) == 40);

// KSPROPERTY_VIDEOCOMPRESSION_S (32 bytes).
struct KSPROPERTY_VIDEOCOMPRESSION_S {
    KSPROPERTY Property;
    std::uint32_t StreamIndex = 0;
    std::int32_t Value = 0;
};
static_assert(sizeof(KSPROPERTY_VIDEOCOMPRESSION_S) == 32);

// KSPROPERTY_VIDEOCOMPRESSION_GETINFO_S (48 bytes).
struct KSPROPERTY_VIDEOCOMPRESSION_GETINFO_S {
    KSPROPERTY Property;
    std::uint32_t StreamIndex = 0;
    std::int32_t DefaultKeyFrameRate = 0;
    std::int32_t DefaultPFrameRate = 0;
    std::int32_t DefaultQuality = 0;
    std::int32_t NumberOfQualitySettings = 0;
    std::int32_t Capabilities = 0;
};
static_assert(sizeof(KSPROPERTY_VIDEOCOMPRESSION_GETINFO_S) == 48);

// KSPROPERTY_VIDEODECODER_CAPS_S (40 bytes).
struct KSPROPERTY_VIDEODECODER_CAPS_S {
    KSPROPERTY Property;
    std::uint32_t StandardsSupported = 0;
    std::uint32_t Capabilities = 0;
    std::uint32_t SettlingTime = 0;
    std::uint32_t HSyncPerVSync = 0;
};
static_assert(sizeof(KSPROPERTY_VIDEODECODER_CAPS_S) == 40);

// KSPROPERTY_VIDEODECODER_S (32 bytes).
struct KSPROPERTY_VIDEODECODER_S {
    KSPROPERTY Property;
    std::uint32_t Value = 0;
    std::uint32_t reserved = 0;
};
static_assert(sizeof(KSPROPERTY_VIDEODECODER_S) == 32);
