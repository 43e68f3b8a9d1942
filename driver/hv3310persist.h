// What the driver keeps across plug-ins: the picture settings shared by all
// devices, and each device's recorded tuner, input and sound selections,
// replayed at every stream set-up so a stream finds the box as the viewer
// left it. Also the power-up initialisation of the chip set-up.
#pragma once

#include "driver/hv3310cam.h"
#include "platform/keystore.h"

#include <memory>
#include <string>

inline constexpr char HV3310_PICTURE_KEY[] = "SOFTWARE\\HV3310\\USBCAMERA1";
inline constexpr char HV3310_TUNER_SUBKEY[] = "TunerSettings";

struct HV3310_REGISTRY_STATE {
    std::shared_ptr<quil::KeyStore> store;
    std::string driverKey;  // the device's own key
};

// The device's driver key for a device identity (bus position or serial).
std::string HV3310CAM_DriverKeyFor(const std::string& deviceId);

// Gives the device its store and driver key and starts recording tuner,
// input and sound writes there.
void HV3310CAM_AttachRegistry(HV3310_DEVICE_CONTEXT& ctx, std::shared_ptr<quil::KeyStore> store, std::string driverKey);

// Power-up initialisation: decoder table, picture values, standard and
// quality (with its tables) as the stored mode says.
void HV3310CAM_CameraToDriverDefaults(HV3310_DEVICE_CONTEXT& ctx);
// Writes the picture values back unless the stored mode says not to.
NTSTATUS HV3310CAM_SaveControlsToRegistry(HV3310_DEVICE_CONTEXT& ctx);
// Replays the recorded input, tuner and sound selections, pausing 100 ms
// (through the clock) before each write.
void HV3310CAM_ReplayTunerSettings(HV3310_DEVICE_CONTEXT& ctx);
// Stores a recorded write (the device's recorder).
void HV3310CAM_StoreTunerWrite(HV3310_DEVICE_CONTEXT& ctx, BYTE address, const BYTE* data, DWORD count);
