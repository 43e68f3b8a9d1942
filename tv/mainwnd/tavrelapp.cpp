#include "tv/mainwnd/tavrelapp.h"

#include "tv/mainwnd/viewstrings.h"
#include "platform/skin.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

CTavrelApp::~CTavrelApp()
{
    delete m_pMainWnd.data();
    if (m_panelHost && PanelHost() == m_panelHost.get()) SetPanelHost(nullptr);
}

BOOL CTavrelApp::InitApplication()
{
    QApplication::setApplicationName(kTavrelTitle);
    QApplication::setQuitOnLastWindowClosed(false);
    QImage icon = quil::OwnSkinBitmap(102);
    if (!icon.isNull()) QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    return TRUE;
}

BOOL CTavrelApp::InitInstance(ViewFrameDeps deps)
{
    if (!deps.services) {
        m_services = std::make_unique<CViewServices>(&m_panels);
        deps.services = m_services.get();
    }
    auto* frame = new CViewFrame(std::move(deps));
    if (!frame->HasWindow()) {
        delete frame;
        return FALSE;
    }
    if (m_services) {
        m_services->Attach(*frame);
        // Before any panel can show: a panel asks the window from its constructor on.
        m_panelHost = std::make_unique<CFramePanelHost>(*frame, *m_services);
        SetPanelHost(m_panelHost.get());
    }
    m_pMainWnd = frame;
    frame->setCursor(Qt::ArrowCursor);
    // The program ends when its main window is gone, whichever way it went.
    QObject::connect(frame, &QObject::destroyed, qApp, [] { QCoreApplication::quit(); });
    // Any other way out still shuts the window down properly, so the
    // settings never say the viewer runs when it does not.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, frame, [frame] { frame->DestroyWindow(); });
    frame->show();
    frame->update();
    return TRUE;
}

int CTavrelApp::Run()
{
    int result = QApplication::exec();
    // A window destroyed at the very end is deleted here, with its settings saved.
    delete m_pMainWnd.data();
    if (m_panelHost && PanelHost() == m_panelHost.get()) SetPanelHost(nullptr);
    return result;
}
