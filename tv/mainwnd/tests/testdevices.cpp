/*
 * Gives capture tests a chosen set of GStreamer devices and elements that need no hardware. The
 * specs stored by SetTestDevices become new device objects at each probe of the provider, and a
 * device in turn creates a live test source named after its place in the list. One mutex guards
 * the specs on both sides. RegisterTestDeviceProvider has to run before devices are listed,
 * because TestCaptureElements passes on only devices of the type defined here.
 */
#include "tv/mainwnd/tests/testdevices.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::vector<TestDeviceSpec> g_devices;

// GObject casts between a type and its parent by address, so `parent` must stay the first member.
struct QuilTestDevice {
    GstDevice parent;
    int index;
};
struct QuilTestDeviceClass {
    GstDeviceClass parent_class;
};

G_DEFINE_TYPE(QuilTestDevice, quil_test_device, GST_TYPE_DEVICE)

GstElement* CreateTestElement(GstDevice* device, const gchar* name)
{
    gchar* klass = gst_device_get_device_class(device);
    bool video = g_str_has_prefix(klass, "Video");
    g_free(klass);
    GstElement* element = gst_element_factory_make(video ? "videotestsrc" : "audiotestsrc", name);
    if (element) {
        g_object_set(element, "is-live", TRUE, nullptr);
        // Tells the tests which device the element came from.
        gchar* tag = g_strdup_printf("device-%d", reinterpret_cast<QuilTestDevice*>(device)->index);
        // Replaces the name passed in, so the second spec's source is called "device-1" whatever
        // the caller asked for.
        gst_object_set_name(GST_OBJECT(element), tag);
        g_free(tag);
    }
    return element;
}

void quil_test_device_class_init(QuilTestDeviceClass* klass)
{
    GST_DEVICE_CLASS(klass)->create_element = CreateTestElement;
}
void quil_test_device_init(QuilTestDevice* device) { device->index = 0; }

struct QuilTestProvider {
    GstDeviceProvider parent;
};
struct QuilTestProviderClass {
    GstDeviceProviderClass parent_class;
};

G_DEFINE_TYPE(QuilTestProvider, quil_test_provider, GST_TYPE_DEVICE_PROVIDER)

GList* ProbeTestDevices(GstDeviceProvider*)
{
    std::lock_guard lock(g_mutex);
    GList* list = nullptr;
    int index = 0;
    for (const TestDeviceSpec& spec : g_devices) {
        GstCaps* caps = gst_caps_new_any();
        auto* device = static_cast<QuilTestDevice*>(g_object_new(quil_test_device_get_type(), "display-name",
                                                                 spec.displayName.c_str(), "device-class",
                                                                 spec.deviceClass.c_str(), "caps", caps, nullptr));
        gst_caps_unref(caps);
        device->index = index++;
        // A new device has a floating reference; sinking it gives the list a real one, which goes
        // to the caller with the list.
        list = g_list_append(list, gst_object_ref_sink(device));
    }
    return list;
}

void quil_test_provider_class_init(QuilTestProviderClass* klass)
{
    auto* provider = GST_DEVICE_PROVIDER_CLASS(klass);
    provider->probe = ProbeTestDevices;
    gst_device_provider_class_set_static_metadata(provider, "Quil test devices", "Source/Audio/Video",
                                                  "Devices chosen by the tests", "QuilTV");
}
void quil_test_provider_init(QuilTestProvider*) {}

}  // namespace

void RegisterTestDeviceProvider()
{
    // The static makes this run once per process. A second run would remove the test provider
    // itself along with the others.
    static bool done = [] {
        gst_init(nullptr, nullptr);
        // The machine's own providers (sound servers, cameras) stay out of
        // the tests: they make the results depend on the machine.
        GstRegistry* registry = gst_registry_get();
        GList* providers = gst_registry_get_feature_list(registry, GST_TYPE_DEVICE_PROVIDER_FACTORY);
        // The list holds its own references, so removing a feature from the registry does not
        // invalidate the walk.
        for (GList* item = providers; item; item = item->next)
            gst_registry_remove_feature(registry, GST_PLUGIN_FEATURE(item->data));
        gst_plugin_feature_list_free(providers);
        return gst_device_provider_register(nullptr, "quiltestdevices", GST_RANK_PRIMARY,
                                            quil_test_provider_get_type());
    }();
    (void)done;
}

void SetTestDevices(std::vector<TestDeviceSpec> devices)
{
    std::lock_guard lock(g_mutex);
    g_devices = std::move(devices);
}

GstElement* TestCaptureElements::Make(const char* factory)
{
    std::string name(factory);
    if (missing.count(name)) return nullptr;
    // SourceCaps asks for raw RGB, so there is nothing to decode and passing buffers through is
    // enough.
    if (name == "hjpgdec") return gst_element_factory_make("identity", nullptr);
    if (name == "quilbase") {
        // A bin with the filter's still-tap input.
        GstElement* bin = gst_bin_new(nullptr);
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        // With async off, the sink does not hold up the pipeline's change to PAUSED while it waits
        // for a first buffer.
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        gst_bin_add(GST_BIN(bin), sink);
        GstPad* target = gst_element_get_static_pad(sink, "sink");
        gst_element_add_pad(bin, gst_ghost_pad_new("CaptureIn", target));
        gst_object_unref(target);
        return bin;
    }
    return StandardCaptureElements::Make(factory);
}

bool TestCaptureElements::ListDevices(const char* deviceClass, std::vector<GstDevice*>* devices)
{
    std::vector<GstDevice*> all;
    if (!StandardCaptureElements::ListDevices(deviceClass, &all)) return false;
    // Each listed device carries a reference: it passes to the caller with a kept device and is
    // dropped here for the others.
    for (GstDevice* device : all) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(device, quil_test_device_get_type()))
            devices->push_back(device);
        else
            gst_object_unref(device);
    }
    return true;
}

GstCaps* TestCaptureElements::SourceCaps(int width, int height)
{
    return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB", "width", G_TYPE_INT, width, "height",
                               G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, 30, 1, nullptr);
}
