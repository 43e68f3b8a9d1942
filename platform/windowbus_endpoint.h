// The QObject a registered window answers through, on the bus and within
// the program. Internal to the window bus.
#pragma once

#include "platform/types.h"

#include <QObject>
#include <QtDBus/QDBusAbstractAdaptor>

#include <functional>
#include <memory>
#include <mutex>

namespace quil::windowbus {

class Endpoint : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quiltv.Window")

public:
    using Handler = std::function<LRESULT(UINT, WPARAM, LPARAM)>;
    explicit Endpoint(Handler handler);

    // Runs the handler on the calling thread (the endpoint's own).
    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);
    // After this, messages still under way are answered with 0.
    void Disable();

public Q_SLOTS:
    Q_NOREPLY void Post(uint msg, qulonglong wParam, qlonglong lParam);
    qlonglong Send(uint msg, qulonglong wParam, qlonglong lParam);

private:
    std::mutex m_mutex;
    std::shared_ptr<Handler> m_handler;
};

}  // namespace quil::windowbus
