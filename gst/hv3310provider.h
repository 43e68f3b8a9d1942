// The device provider: every box the device service serves, listed as
// "QuilTV USB Capture" of class Video/Source, with arrival and removal while
// a device monitor runs. Each device makes an `hv3310src` on its box.
#pragma once

#include <gst/gst.h>

gboolean RegisterHv3310DeviceProvider(GstPlugin* plugin);
