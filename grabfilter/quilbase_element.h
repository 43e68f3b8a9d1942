// The frame-grab element `quilbase`: four streams (preview, capture, still
// image, VBI) pass through unchanged from each input pad to its paired
// output pad, and each input has a grab tap driven through the command
// channel (grabfilter/quilbase_client.h).
#pragma once

#include <gst/gst.h>

// Adds the element to the plugin being loaded.
gboolean RegisterQuilBase(GstPlugin* plugin);
