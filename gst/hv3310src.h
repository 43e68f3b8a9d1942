/**
 * SECTION:element-hv3310src
 * @title: hv3310src
 *
 * The capture source: a live source on one box of the device service, in
 * any of the box's 24 formats, stamped with the pipeline's running time,
 * frames numbered by offset, with a read-only `dropped-frames` count.
 *
 * Caps: the compressed format is `image/jpeg` at 320x240, 176x144 and
 * 352x288, each buffer a whole frame. At 640x480 each buffer is the frame's
 * 640x240 top field, and the caps say so:
 * `image/jpeg(format:Interlaced), width=640, height=480,
 * interlace-mode=alternate`. Only a decoder that line-doubles the field
 * (`hjpgdec`) links to them; `decodebin` picks it. The raw formats are
 * `video/x-raw` I420, YUY2, RGB15 and BGR, top-down.
 *
 * `deliver-frames` (default TRUE) set to FALSE asks the service to stop
 * sending the stream's frames to this element while the stream stays open:
 * no buffer is produced (nothing is counted as dropped) until it is TRUE
 * again. A program whose picture nobody sees uses it to stop waking for
 * every frame; a still grab or a recording turns it on first.
 *
 * While the box streams for another program, the element offers that
 * format alone, the one it can join; caps that insist on another format
 * fail with a RESOURCE/BUSY error naming the running one.
 *
 * The box is looked up when the element starts: a pipeline without it fails
 * going to PAUSED with a RESOURCE/NOT_FOUND error. The stream opens once the
 * caps are agreed.
 *
 * The element is also the box's capture filter: from the moment it exists,
 * streaming or not, it carries an IBaseFilter (the pointer property
 * named in common/capture_filter_key.h) whose IKsPropertySet reaches the
 * driver through the service, so a program creates CMorvixdll on it:
 *   IBaseFilter* filter = Hv3310SrcCaptureFilter(element);  // element owns it
 *   CMorvixdll hardware(filter);
 * (Include platform/com.h before GLib's headers to call it.)
 *
 * ## Example launch lines
 * |[
 * gst-launch-1.0 hv3310src ! 'image/jpeg(format:Interlaced),width=640,height=480' ! hjpgdec ! videoconvert ! autovideosink
 * ]| The 640x480 picture, its field line-doubled by the decoder.
 * |[
 * gst-launch-1.0 hv3310src ! video/x-raw,format=YUY2,width=320,height=240 ! videoconvert ! autovideosink
 * ]| Raw frames of the first box the service lists (`device` names another
 * by its serial).
 * |[
 * GST_DEBUG=hv3310src:5 gst-launch-1.0 hv3310src ! decodebin ! fakesink
 * ]| The stream's life: the box found, the caps agreed, the stream opened,
 * frames dropped, the stream's end and its close.
 */
#pragma once

#include "common/capture_filter_key.h"

#include <gst/gst.h>

#include <cstdint>
#include <optional>

class IBaseFilter;

inline IBaseFilter* Hv3310SrcCaptureFilter(GstElement* element)
{
    gpointer filter = nullptr;
    if (element) g_object_get(element, kCaptureFilterProperty, &filter, nullptr);
    return static_cast<IBaseFilter*>(filter);
}

// Adds the element to the plugin being loaded.
gboolean RegisterHv3310Src(GstPlugin* plugin);

// Every format the box streams, as caps.
GstCaps* Hv3310SrcAllCaps();
// What a program may open now: the format the box streams for another
// program when it does (only that one can be joined), else every format.
GstCaps* Hv3310SrcOfferedCaps(std::optional<std::uint32_t> streamingFormat);
