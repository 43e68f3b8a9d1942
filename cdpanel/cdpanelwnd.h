// The CD-audio panel window "QuilCD": a small skinned popup with the
// transport, volume and mode buttons and the track and time display. It
// turns mouse, keys, timers and bus messages into the controller's actions
// and paints the controller's state.
#pragma once

#include "cdpanel/cdpanelcontroller.h"
#include "cdpanel/cdskin.h"
#include "platform/windowbus.h"

#include <QBasicTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

class CCdPanelWnd : public QWidget {
public:
    // `mixer` defaults to the machine's mixer.
    explicit CCdPanelWnd(std::unique_ptr<ICdDevice> device, IMixerSystem* mixer = nullptr);
    ~CCdPanelWnd() override;

    // False when the CD device did not open: the program ends.
    bool Created() const { return m_created; }
    // The program routes the bus messages of its title "QuilCD" here.
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    CdPanelController& Controller() { return *m_controller; }
    int HoveredId() const { return m_hoverId; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    int HitButton(int x, int y);
    void ButtonUp(int id);
    void ModeSwitch(WPARAM mode);
    void ClosePanel();
    void ShowAbout();
    void PaintDisplay(class QPainter& painter);

    CCdAudio m_cd;
    CdMixer m_mixer;
    std::unique_ptr<CdPanelController> m_controller;
    std::map<cdpanel::CdBitmap, QImage> m_bitmaps;
    std::array<RECT, cdpanel::kButtonCount + 1> m_rects{};
    std::string m_viewerTitle;
    bool m_created = false;
    bool m_withFm = false;
    bool m_closing = false;
    bool m_destroyed = false;
    int m_hoverId = 0;
    int m_faceState = 0;  // 0 none, 1 hover, 2 pressed
    bool m_knobDrag = false;
    int m_grabOffset = 0;
    int m_repeatId = 0;  // the volume button timer 3 repeats
    QBasicTimer m_pollTimer;
    QBasicTimer m_seekTimer;
    QBasicTimer m_volumeTimer;
};
