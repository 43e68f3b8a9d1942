// The HV3310 chip's device-data record: the callbacks through which the
// camera-class frame runs this chip, and the way from the frame's device
// back to the chip's context.
#pragma once

#include "driver/camdevice.h"
#include "driver/hv3310cam.h"

extern const quil::CamDeviceData HV3310CAM_DeviceData;

// The chip's context of a device the frame holds; the device must have been
// created by HV3310CAM_DeviceData.
HV3310_DEVICE_CONTEXT& HV3310CAM_Context(quil::CamDevice& device);
