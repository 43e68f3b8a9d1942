// The capture source `hv3310src`: a live source on one box of the device
// service, in any of its 24 formats (HJPG as image/jpeg; I420, YUY2, RGB15
// and BGR raw, top-down), stamped with the pipeline's running time, frames
// numbered by offset, and a read-only `dropped-frames` count.
//
// It is also the box's capture filter: the element carries an IBaseFilter
// (from the moment it exists, streaming or not) whose IKsPropertySet
// reaches the driver through the service, so a program creates CMorvixdll
// on it:
//   IBaseFilter* filter = Hv3310SrcCaptureFilter(element);  // element owns it
//   CMorvixdll hardware(filter);
// The same pointer is the element's `capture-filter` property and its object
// data under kHv3310SrcFilterKey. (Include platform/com.h before GLib's
// headers to call it.)
#pragma once

#include <gst/gst.h>

class IBaseFilter;

inline constexpr char kHv3310SrcFilterKey[] = "quil-ibasefilter";

inline IBaseFilter* Hv3310SrcCaptureFilter(GstElement* element)
{
    return element ? static_cast<IBaseFilter*>(g_object_get_data(G_OBJECT(element), kHv3310SrcFilterKey)) : nullptr;
}

// Adds the element to the plugin being loaded.
gboolean RegisterHv3310Src(GstPlugin* plugin);

// Every format the box streams, as caps.
GstCaps* Hv3310SrcAllCaps();
