/**
 * SECTION:element-hjpgdec
 * @title: hjpgdec
 *
 * The HJPG decoder: the box's JPEG frames (tables inserted, `image/jpeg`)
 * to top-down packed pixels at the size the caps say, in the layout
 * downstream asks for: 32-bit BGRx (what a picture on screen paints
 * without a converter) or 24-bit RGB. The 640x240 field of the 640x480
 * format (`image/jpeg(format:Interlaced), interlace-mode=alternate`) is
 * line-doubled into the progressive 640x480 frame; no other decoder takes
 * those caps, and the element's rank lets `decodebin` and `playbin` pick it
 * for them. A damaged frame is dropped and the stream goes on.
 *
 * BGRx comes from the driver's own decoder and converter, the tables the
 * frames carry built once (gst/hjpg_field_decoder.h): on frames recorded
 * from the box it takes about 0.7 of libjpeg-turbo's time
 * (gst/bench/hjpg_decoder_bench). RGB comes from libjpeg-turbo
 * (gst/turbo_field_decoder.h), which writes it in its decoding pass.
 *
 * ## Example launch lines
 * |[
 * gst-launch-1.0 hv3310src ! image/jpeg,width=640,height=480 ! hjpgdec ! videoconvert ! autovideosink
 * ]| The box's 640x480 picture.
 * |[
 * gst-launch-1.0 hv3310src ! image/jpeg,width=640,height=480 ! decodebin ! video/x-raw,format=BGRx ! ximagesink
 * ]| The same, the decoder found by decodebin, its 32-bit output painted as it is.
 */
#pragma once

#include <gst/gst.h>

gboolean RegisterHjpgDec(GstPlugin* plugin);
