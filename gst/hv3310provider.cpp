// The project's types come before GLib's (see hv3310src.cpp).
#include "service/client.h"

#include "gst/hv3310provider.h"
#include "gst/hv3310src.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Keeps GStreamer's device list in step with the boxes the service reports. A probe opens a
// connection of its own and returns one list. Start attaches a lasting connection, whose events
// run Added and Removed, and launches a watcher that about once a second reconnects if needed and
// lists again the boxes whose streaming format changed. Event handlers and watcher meet in
// ProviderState, whose mutex is released before the provider is told of a change. Stop ends the
// watcher before it detaches, or the watcher could connect again.
GST_DEBUG_CATEGORY_STATIC(hv3310_provider_debug);
#define GST_CAT_DEFAULT hv3310_provider_debug

// One box.
struct Hv3310Device {
    // Must stay the first member: GObject and the casts here treat a pointer to the whole struct
    // as one to its parent.
    GstDevice parent;
    gchar* serial;
};

struct Hv3310DeviceClass {
    GstDeviceClass parent_class;
};

G_DEFINE_TYPE(Hv3310Device, hv3310_device, GST_TYPE_DEVICE)

static GstElement* hv3310_device_create_element(GstDevice* device, const gchar* name)
{
    // Null when the factory is not registered. The element finds its box by serial, so the
    // service's numeric id need not stay the same between listing and opening.
    GstElement* element = gst_element_factory_make("hv3310src", name);
    if (element) g_object_set(element, "device", reinterpret_cast<Hv3310Device*>(device)->serial, nullptr);
    return element;
}

static void hv3310_device_finalize(GObject* object)
{
    g_free(reinterpret_cast<Hv3310Device*>(object)->serial);
    G_OBJECT_CLASS(hv3310_device_parent_class)->finalize(object);
}

namespace {

// A box another program streams is offered in that format alone, which is
// all a new program can join; the caps are those of the moment it is listed.
GstDevice* NewDevice(const quil::svc::DeviceInfo& info, std::optional<std::uint32_t> streamingFormat)
{
    // With format 2 streaming, the caps hold entry 2 of the format table alone; with no value, or
    // an index past the table, they hold every format.
    GstCaps* caps = Hv3310SrcOfferedCaps(streamingFormat);
    GstStructure* props = gst_structure_new("hv3310-properties", "device.serial", G_TYPE_STRING, info.serial.c_str(),
                                            "device.api", G_TYPE_STRING, "usbhv3310", nullptr);
    // The new device carries a floating reference, which the caller must hand on or sink. It keeps
    // its own hold on caps and properties, so the local ones are released below.
    auto* device = static_cast<Hv3310Device*>(g_object_new(hv3310_device_get_type(), "display-name", info.name.c_str(),
                                                           "device-class", "Video/Source", "caps", caps, "properties",
                                                           props, nullptr));
    device->serial = g_strdup(info.serial.c_str());
    gst_caps_unref(caps);
    gst_structure_free(props);
    return GST_DEVICE(device);
}

struct ProviderState {
    // Guards the client, both maps and the stop flag. It is not recursive, so no caller of Added,
    // Removed, Attach, Detach or Refresh may hold it.
    std::mutex mutex;
    std::shared_ptr<quil::svc::ServiceClient> client;
    std::map<std::uint32_t, GstDevice*> devices;  // by service id, one reference each
    // The format each box streams for a program, as its device offers it.
    std::map<std::uint32_t, std::optional<std::uint32_t>> offered;
    // Reconnects while the monitor runs: the service may start after the
    // monitor (both start at login) or restart.
    std::condition_variable wake;
    bool stop = true;
    std::thread watcher;
};

}  // namespace

static void hv3310_device_class_init(Hv3310DeviceClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = hv3310_device_finalize;
    GST_DEVICE_CLASS(klass)->create_element = GST_DEBUG_FUNCPTR(hv3310_device_create_element);
}

static void hv3310_device_init(Hv3310Device* self) { self->serial = nullptr; }

struct Hv3310Provider {
    GstDeviceProvider parent;
    // Held by pointer because GObject allocates the instance as plain memory and runs no C++
    // constructors; init creates the state and finalize deletes it.
    ProviderState* state;
};

struct Hv3310ProviderClass {
    GstDeviceProviderClass parent_class;
};

G_DEFINE_TYPE(Hv3310Provider, hv3310_provider, GST_TYPE_DEVICE_PROVIDER)

static GList* hv3310_provider_probe(GstDeviceProvider*)
{
    GList* list = nullptr;
    // Independent of the monitor's state, so a probe works whether or not the provider is started.
    // No service and no boxes both give a null list, which is GLib's empty list.
    auto client = quil::svc::ServiceClient::Connect();
    if (!client) return nullptr;
    if (auto devices = client->ListDevices())
        for (const auto& d : *devices)  // floating, as probe returns them
            list = g_list_append(list, NewDevice(d, client->StreamingFormat(d.id)));
    return list;
}

namespace {

void Added(Hv3310Provider* self, const quil::svc::DeviceInfo& info, std::optional<std::uint32_t> streamingFormat)
{
    GstDevice* device = NewDevice(info, streamingFormat);
    {
        std::lock_guard lock(self->state->mutex);
        // A box can be reported twice, by an arrival event and by the listing in Attach. The first
        // report wins, and sinking then releasing the floating reference frees the spare device.
        if (self->state->devices.count(info.id)) {
            gst_object_unref(gst_object_ref_sink(device));
            return;
        }
        // This reference is the map's own and leaves the device floating; the provider takes the
        // floating one when the device is added below.
        self->state->devices[info.id] = GST_DEVICE(gst_object_ref(device));
        self->state->offered[info.id] = streamingFormat;
    }
    GST_DEBUG_OBJECT(self, "box %u (%s) arrived", static_cast<unsigned>(info.id), info.serial.c_str());
    gst_device_provider_device_add(GST_DEVICE_PROVIDER(self), device);
}

void Removed(Hv3310Provider* self, std::uint32_t id)
{
    GstDevice* device = nullptr;
    {
        std::lock_guard lock(self->state->mutex);
        auto it = self->state->devices.find(id);
        if (it == self->state->devices.end()) return;
        // The map's reference passes to this function and keeps the device alive until the
        // provider has dropped it.
        device = it->second;
        self->state->devices.erase(it);
        self->state->offered.erase(id);
    }
    GST_DEBUG_OBJECT(self, "box %u left", static_cast<unsigned>(id));
    gst_device_provider_device_remove(GST_DEVICE_PROVIDER(self), device);
    gst_object_unref(device);
}

// Connects, subscribes and lists; false when no service answers.
bool Attach(Hv3310Provider* self)
{
    auto client = quil::svc::ServiceClient::Connect();
    if (!client) return false;
    GST_DEBUG_OBJECT(self, "connected to the device service");
    // Subscribing before listing leaves no gap in which an arrival goes unnoticed. A box recorded
    // first by its event counts as not streaming, and the next Refresh corrects that if it is.
    client->Subscribe([self](const quil::svc::DeviceEventMsg& e) {
        if (e.arrived)
            Added(self, e.device, std::nullopt);  // a box just arrived streams for nobody
        else
            Removed(self, e.device.id);
    });
    if (auto devices = client->ListDevices())
        for (const auto& d : *devices) Added(self, d, client->StreamingFormat(d.id));
    std::lock_guard lock(self->state->mutex);
    self->state->client = std::move(client);
    return true;
}

// Takes the connection down and every device with it.
void Detach(Hv3310Provider* self)
{
    std::shared_ptr<quil::svc::ServiceClient> client;
    {
        std::lock_guard lock(self->state->mutex);
        // Moved out under the lock but destroyed outside it, because a handler still running may
        // need the mutex to finish. Refresh's copy cannot be alive here: it exists only on the
        // watcher thread, which is either the caller or already joined.
        client = std::move(self->state->client);
    }
    client.reset();  // no event handler runs after this
    std::map<std::uint32_t, GstDevice*> devices;
    {
        std::lock_guard lock(self->state->mutex);
        devices.swap(self->state->devices);
        self->state->offered.clear();
    }
    for (auto& [id, device] : devices) {
        gst_device_provider_device_remove(GST_DEVICE_PROVIDER(self), device);
        gst_object_unref(device);
    }
}

// A box that began or stopped streaming for a program is listed again with
// the caps a new program may open now.
void Refresh(Hv3310Provider* self)
{
    std::shared_ptr<quil::svc::ServiceClient> client;
    std::vector<std::uint32_t> ids;
    {
        std::lock_guard lock(self->state->mutex);
        client = self->state->client;
        // Only the ids are copied, so the service can be asked about each box without holding up
        // event handlers on the mutex.
        for (const auto& [id, device] : self->state->devices) ids.push_back(id);
    }
    if (!client) return;
    for (std::uint32_t id : ids) {
        const auto streaming = client->StreamingFormat(id);
        GstDevice* old = nullptr;
        GstDevice* now = nullptr;
        {
            std::lock_guard lock(self->state->mutex);
            auto it = self->state->devices.find(id);
            // Checked again under the lock, since the box may have left during the query. If
            // nothing was offered as streaming and format 2 now runs, the device is replaced; on
            // the next pass 2 equals 2 and it is skipped.
            if (it == self->state->devices.end() || self->state->offered[id] == streaming) continue;
            old = it->second;
            quil::svc::DeviceInfo info;
            info.id = id;
            info.serial = reinterpret_cast<Hv3310Device*>(old)->serial;
            gchar* name = gst_device_get_display_name(old);
            info.name = name;
            g_free(name);
            now = NewDevice(info, streaming);
            // The map's reference to the old device is now held by old alone, and is released once
            // the provider has swapped the two.
            it->second = GST_DEVICE(gst_object_ref(now));
            self->state->offered[id] = streaming;
        }
        GST_DEBUG_OBJECT(self, "box %u offered again: %s", static_cast<unsigned>(id),
                         streaming ? "the running format alone" : "every format");
        gst_device_provider_device_changed(GST_DEVICE_PROVIDER(self), now, old);
        gst_object_unref(old);
    }
}

void Watch(Hv3310Provider* self)
{
    ProviderState& st = *self->state;
    std::unique_lock lock(st.mutex);
    // Returns true as soon as stop is set, even if that happened before the wait; a timeout
    // returns false and runs one pass.
    while (!st.wake.wait_for(lock, std::chrono::seconds(1), [&] { return st.stop; })) {
        bool lost = st.client && !st.client->Connected();
        bool none = !st.client;
        // Everything called in the pass locks the mutex itself, and the service calls would
        // otherwise block the event handlers.
        lock.unlock();
        if (lost) {
            GST_DEBUG_OBJECT(self, "the device service went away");
            Detach(self);
        }
        // A lost connection is replaced in the same pass. If that fails the client stays null, so
        // the next pass, a second later, tries again.
        if (lost || none) Attach(self);
        Refresh(self);
        lock.lock();
    }
}

}  // namespace

static gboolean hv3310_provider_start(GstDeviceProvider* provider)
{
    auto* self = reinterpret_cast<Hv3310Provider*>(provider);
    // The boxes there now are listed before start returns; no service yet is
    // no failure of the monitor.
    Attach(self);
    std::lock_guard lock(self->state->mutex);
    // Cleared before the thread exists, or Watch would see the initial true and return at once.
    // Watch then waits for the mutex until start returns.
    self->state->stop = false;
    self->state->watcher = std::thread(Watch, self);
    return TRUE;
}

static void hv3310_provider_stop(GstDeviceProvider* provider)
{
    auto* self = reinterpret_cast<Hv3310Provider*>(provider);
    {
        std::lock_guard lock(self->state->mutex);
        self->state->stop = true;
        self->state->wake.notify_all();
    }
    // Joined without the mutex, which the watcher needs to finish its pass and see the flag. After
    // the join the thread object is empty, so a later start can assign a new one.
    if (self->state->watcher.joinable()) self->state->watcher.join();
    // Also right when no service was ever found: the client is null and the map empty, so nothing
    // happens.
    Detach(self);
}

static void hv3310_provider_finalize(GObject* object)
{
    // The watcher must be joined by now, as destroying a joinable std::thread terminates the
    // process.
    delete reinterpret_cast<Hv3310Provider*>(object)->state;
    G_OBJECT_CLASS(hv3310_provider_parent_class)->finalize(object);
}

static void hv3310_provider_class_init(Hv3310ProviderClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = hv3310_provider_finalize;
    auto* providerClass = GST_DEVICE_PROVIDER_CLASS(klass);
    providerClass->probe = GST_DEBUG_FUNCPTR(hv3310_provider_probe);
    providerClass->start = GST_DEBUG_FUNCPTR(hv3310_provider_start);
    providerClass->stop = GST_DEBUG_FUNCPTR(hv3310_provider_stop);
    gst_device_provider_class_set_static_metadata(providerClass, "QuilTV USB device provider", "Video/Source",
                                                  "Lists the boxes of the QuilTV USB device service", "QuilTV USB");
    // Class initialisation precedes the first instance, so the category is ready before any method
    // here logs to it.
    GST_DEBUG_CATEGORY_INIT(hv3310_provider_debug, "hv3310deviceprovider", 0, "QuilTV USB device provider");
}

static void hv3310_provider_init(Hv3310Provider* self) { self->state = new ProviderState; }

gboolean RegisterHv3310DeviceProvider(GstPlugin* plugin)
{
    return gst_device_provider_register(plugin, "hv3310deviceprovider", GST_RANK_PRIMARY, hv3310_provider_get_type());
}
