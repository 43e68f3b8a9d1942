// The project's GStreamer plugin: every element and device provider of the
// project is added here, one line each.
#include "grabfilter/quilbase_element.h"
#include "gst/hjpgdec.h"
#include "gst/hjpgfieldpair.h"
#include "gst/hv3310provider.h"
#include "gst/hv3310src.h"

#include <gst/gst.h>

namespace {

using RegisterFunction = gboolean (*)(GstPlugin*);

constexpr RegisterFunction kRegistrations[] = {
    RegisterQuilBase, RegisterHv3310Src, RegisterHv3310DeviceProvider, RegisterHjpgDec, RegisterHjpgFieldPair,
};

// The plugin loads when any of its features registers: one feature that
// fails takes no other feature down with it.
gboolean InitPlugin(GstPlugin* plugin)
{
    gboolean any = FALSE;
    for (RegisterFunction registration : kRegistrations) any = registration(plugin) || any;
    return any;
}

}  // namespace

#define PACKAGE "quiltv"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, quiltv,
                  "QuilTV USB: capture source, device provider, HJPG decoder, field pairing and frame-grab filter",
                  InitPlugin, "1.0.0", GST_LICENSE_UNKNOWN, "QuilTV USB", "https://quiltv.invalid/")
