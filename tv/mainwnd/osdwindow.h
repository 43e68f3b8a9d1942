// The on-screen display: a frameless, top-most window over the live picture
// whose shape is exactly what it draws (channel box, volume pills, volume
// label), so clicks beside them reach the picture. It goes away by itself
// after five seconds, on a click, or when it loses activation.
#pragma once

#include "platform/types.h"
#include "tv/mainwnd/osdlayout.h"

#include <QBasicTimer>
#include <QFont>
#include <QWidget>

#include <string>

class QRegion;

// What the display shows, read from the main window when it paints.
struct OsdContent {
    int input = 0;   // 0 tuner, 1 composite, 2 S-video
    int volume = 0;  // 0-27
    bool muted = false;
    int channel = 0;
    std::string groupName;
};

class COSDWindow;

// The main window as the display sees it.
class IOsdOwner {
public:
    virtual ~IOsdOwner() = default;
    // The client area on the screen: left, top, width, height.
    virtual RECT OsdClientOnScreen() = 0;
    virtual bool OsdFrameEnabled() = 0;
    virtual bool OsdOwnerTopMost() = 0;
    virtual void OsdBringOwnerToFront() = 0;
    virtual OsdContent OsdContentNow() = 0;
    // autoRepeat: the key is held; a fresh press says the last one was let go.
    virtual void OsdKeyDown(UINT key, bool autoRepeat) = 0;
    virtual void OsdKeyUp(UINT key) = 0;
    // The display is going; the owner forgets it. It deletes itself later.
    virtual void OsdDismissed(COSDWindow* osd) = 0;
};

// The face: Arial where installed, else the metric-compatible Liberation Sans.
QFont OsdFont();

// The window's shape for a layout: the union of the pills, the label's and
// the channel box's round rectangles.
QRegion OsdRegion(const OsdLayout& layout);

class COSDWindow : public QWidget {
public:
    // value: the digits typed so far, for OSD_DIGITS.
    COSDWindow(IOsdOwner& owner, int kind, int value);

    // Lays out, shapes and shows the display for its kind.
    void ShowOSD();
    // Hides it for good: the owner is told first, the object goes later.
    void Dismiss();

    int Kind() const { return m_nKind; }
    // The typed digits an OSD_DIGITS display shows.
    int Value() const { return m_nValue; }
    const OsdLayout& Layout() const { return m_layout; }
    bool IsDismissed() const { return m_bDismissed; }
    // How often the face was drawn (the display is on screen once it was).
    int Paints() const { return m_nPaints; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    IOsdOwner& m_owner;
    int m_nKind;
    int m_nValue;
    OsdLayout m_layout;
    QColor m_backColor{0, 0, 255};
    QColor m_textColor{0, 255, 0};
    QFont m_font;
    QBasicTimer m_hideTimer;
    bool m_bWasActive = false;
    bool m_bDismissed = false;
    int m_nPaints = 0;
};
