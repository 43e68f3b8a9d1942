/**
 * SECTION:element-hjpgfieldpair
 * @title: hjpgfieldpair
 *
 * Stores the box's 640x240 field as a whole 640x480 compressed frame without
 * decoding it: each output buffer holds the field's JPEG image twice, back to
 * back, as the two fields of one interlaced frame. A Motion-JPEG decoder in
 * an AVI file (the FFmpeg family, GStreamer's `jpegdec`) weaves the two
 * images into one 640x480 picture, which here is the line-doubled field, so
 * a recording plays at its full size with every frame and no combing, at
 * the cost of a second copy of each field on disk rather than a decode and
 * a new compression.
 *
 * Caps: in, the field stream of `hv3310src`
 * (`image/jpeg(format:Interlaced), interlace-mode=alternate`); out,
 * `image/jpeg, interlace-mode=interleaved` at the same width, height and
 * rate. The buffers carry the field's memory twice, not a copy of it.
 *
 * ## Example launch line
 * |[
 * gst-launch-1.0 -e hv3310src ! image/jpeg,width=640,height=480 ! hjpgfieldpair ! avimux ! filesink location=tv.avi
 * ]| The box's 640x480 compressed picture recorded to an AVI file.
 */
#pragma once

#include <gst/gst.h>

gboolean RegisterHjpgFieldPair(GstPlugin* plugin);
