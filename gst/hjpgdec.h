// The HJPG decompressor `hjpgdec`: the box's JPEG frames (tables inserted,
// image/jpeg) to top-down RGB at the size the caps say; a frame of half the
// caps height (the 640x240 field of the 640x480 format) is line-doubled.
// Built on libjpeg-turbo, which decodes the 640x240 field faster than the
// driver's own decoder followed by its RGB converter.
#pragma once

#include <gst/gst.h>

gboolean RegisterHjpgDec(GstPlugin* plugin);
