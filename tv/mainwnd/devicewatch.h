// Tells the viewer when the box appears among the machine's video sources
// (the device service started again, the box plugged in), so a picture lost
// with it can be taken up again. Runs on the thread that made it.
#pragma once

#include <functional>
#include <memory>

#include <gst/gst.h>

class QObject;

class CCaptureDeviceWatch {
public:
    // `onArrived` runs on the making thread, once for a box already there
    // and again at each arrival.
    explicit CCaptureDeviceWatch(std::function<void()> onArrived);
    ~CCaptureDeviceWatch();
    CCaptureDeviceWatch(const CCaptureDeviceWatch&) = delete;
    CCaptureDeviceWatch& operator=(const CCaptureDeviceWatch&) = delete;

private:
    static GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    void Arrived();

    std::function<void()> m_onArrived;
    GstDeviceMonitor* m_monitor = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<QObject> m_context;
};
