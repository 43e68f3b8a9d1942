// The launcher's hand-over to the user-interface thread. Linked into every
// program that links quil_platform_qt, it plugs itself in before main() runs.
#include "platform/launcher.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

void PostToUiThread(std::function<void()> work)
{
    // Once the program's application object is gone, nobody waits for the
    // answer any more, and whoever asked may be gone with it.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

const bool g_registered = [] {
    quil::SetUiThreadPoster(&PostToUiThread);
    return true;
}();

}  // namespace
