// Linked into a test program, lets WaitUntil run Qt's event loop between
// polls whenever the program has a QCoreApplication; without one it sleeps
// as the plain pause does.
#include "testing/wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

#include <thread>

namespace quil::test {
namespace {

void PumpQtEvents()
{
    if (QCoreApplication::instance()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A running event loop deletes what was let go with deleteLater once
        // control is back in it; processEvents called from a test never is.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

const bool g_installed = [] {
    InstallPollPause(&PumpQtEvents);
    return true;
}();

}  // namespace
}  // namespace quil::test
