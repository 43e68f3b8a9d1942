/*
 * Watches GStreamer's video sources for the one whose display name is the box's, and reports it to
 * the callback given at construction. News comes in two ways: a scan of the devices present once
 * the monitor has started, and the bus handler for later arrivals. Both end in Arrived, which
 * queues the callback to the thread that made the watch, because the bus handler runs on whichever
 * thread posts the message.
 */
#include "tv/mainwnd/devicewatch.h"

#include "tv/mainwnd/capturegraph.h"
#include "tv/mainwnd/gstreamer_setup.h"

#include <QMetaObject>
#include <QObject>

#include <string>

namespace {

bool IsTheBox(GstDevice* device)
{
    gchar* name = device ? gst_device_get_display_name(device) : nullptr;
    bool box = name && std::string(name) == kCaptureDeviceName;
    g_free(name);
    return box;
}

}  // namespace

CCaptureDeviceWatch::CCaptureDeviceWatch(std::function<void()> onArrived)
    : m_onArrived(std::move(onArrived)), m_context(std::make_unique<QObject>())
{
    if (!InitGStreamer()) return;
    m_monitor = gst_device_monitor_new();
    if (!m_monitor) return;
    gst_device_monitor_add_filter(m_monitor, "Video/Source", nullptr);
    GstBus* bus = gst_device_monitor_get_bus(m_monitor);
    // Installed before the monitor starts, so an early arrival is not missed. A box that comes
    // during the start may be seen here and in the scan below, so the callback must bear a repeat.
    gst_bus_set_sync_handler(bus, &CCaptureDeviceWatch::OnBusMessage, this, nullptr);
    gst_object_unref(bus);
    // On failure the monitor is kept, and the destructor releases it.
    if (!gst_device_monitor_start(m_monitor)) return;
    // A box that came while the monitor started is announced by no message.
    GList* devices = gst_device_monitor_get_devices(m_monitor);
    bool present = false;
    for (GList* item = devices; item; item = item->next) present = present || IsTheBox(GST_DEVICE(item->data));
    g_list_free_full(devices, gst_object_unref);
    if (present) Arrived();
}

CCaptureDeviceWatch::~CCaptureDeviceWatch()
{
    *m_alive = false;
    if (!m_monitor) return;
    // Stopped before the handler is cleared, because the handler holds a bare pointer to this
    // object.
    gst_device_monitor_stop(m_monitor);
    GstBus* bus = gst_device_monitor_get_bus(m_monitor);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(m_monitor);
}

GstBusSyncReply CCaptureDeviceWatch::OnBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    // A dropped message is the handler's to release; the bus does not.
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_DEVICE_ADDED) {
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
    GstDevice* device = nullptr;
    gst_message_parse_device_added(message, &device);
    bool box = IsTheBox(device);
    if (device) gst_object_unref(device);
    gst_message_unref(message);
    if (box) static_cast<CCaptureDeviceWatch*>(data)->Arrived();
    return GST_BUS_DROP;
}

void CCaptureDeviceWatch::Arrived()
{
    std::weak_ptr<bool> alive = m_alive;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, alive] {
            // The flag is tested before any member is touched.
            if (alive.expired() || !*alive.lock()) return;
            if (m_onArrived) m_onArrived();
        },
        Qt::QueuedConnection);
}
