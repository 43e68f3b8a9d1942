// The TV viewer program: one application object, one main window.
#pragma once

#include "platform/types.h"
#include "tv/mainwnd/viewframe.h"

#include <QPointer>

class QApplication;

class CTavrelApp {
public:
    CTavrelApp() = default;

    // The look of the main window: arrow cursor, black background, the icon.
    BOOL InitApplication();
    // Makes the main window and shows it; FALSE for a second start (the
    // program then ends without a word).
    BOOL InitInstance(ViewFrameDeps deps = {});
    // Serves events until the main window is gone.
    int Run();

    CViewFrame* MainWindow() const { return m_pMainWnd.data(); }

private:
    QPointer<CViewFrame> m_pMainWnd;
};
