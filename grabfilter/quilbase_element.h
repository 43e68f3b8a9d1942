/**
 * SECTION:element-quilbase
 * @title: quilbase
 *
 * The frame-grab element: four streams (preview, capture, still image, VBI)
 * pass through unchanged from each input pad to its paired output pad, and
 * each input has a grab tap driven through the command channel
 * (grabfilter/quilbase_client.h). An input fed by nothing ends its linked
 * output's stream, so the pipeline still prerolls.
 *
 * ## Example launch line
 * |[
 * gst-launch-1.0 quilbase name=grab videotestsrc ! grab.CaptureIn grab.CaptureOut ! videoconvert ! autovideosink
 * ]| A test picture through the capture stream; a program's client takes
 * copies of its frames on request.
 */
#pragma once

#include <gst/gst.h>

// Adds the element to the plugin being loaded.
gboolean RegisterQuilBase(GstPlugin* plugin);
