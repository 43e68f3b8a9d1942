// The board set's two SECAM settings: decoder standard and capture window.
#pragma once

#include "driver/hv3310cam.h"

NTSTATUS SetPALCCD(HV3310_DEVICE_CONTEXT& ctx);
NTSTATUS SetNTSC_CCD(HV3310_DEVICE_CONTEXT& ctx);
