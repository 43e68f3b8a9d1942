// The control panels as windows: frameless Qt windows placed at g_rcPanel,
// one object per class reached through its global pointer, created on first
// use, hidden (never destroyed) when the viewer switches away, deleted only
// by DeletePanels() at the viewer's shutdown. All behaviour is PanelLogic's;
// a window feeds it events and paints what it holds.
#pragma once

#include "platform/skin.h"
#include "tv/panels/panellogic.h"
#include "tv/panels/panelpaint.h"

#include <QBasicTimer>
#include <QImage>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

class CPanelWnd : public QWidget, public IPanelWindow {
public:
    ~CPanelWnd() override;

    PanelLogic& Logic() { return *m_logic; }
    const quil::SkinBitmaps& Bitmaps() const { return m_bitmaps; }

    // Reloads the bitmaps under the skin rule and repaints; a skin that will
    // not load keeps the current ones.
    void ChangeSkin(const std::string& skinName);
    // Moves to g_rcPanel at the panel's size (the strip keeps its place) and shows.
    void ShowAtPanelRect();
    void UpdateAudioText() { m_logic->UpdateAudioText(); }
    void UpdateChannelDisplay(int channel) { m_logic->UpdateChannelDisplay(channel); }

protected:
    CPanelWnd(PanelClass panelClass, QScreen* screen = nullptr);

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

public:
    // IPanelWindow
    void Invalidate(const RECT& rect) override;
    void SetTimer(UINT id, UINT milliseconds) override;
    void KillTimer(UINT id) override;
    void SetPanelSize(int width, int height) override;
    void Minimize() override;
    void Hide() override;
    void RunAboutBox() override;
    void StartDrag() override;

private:
    // What the face (everything but the text lines) is drawn from.
    struct FaceState {
        int hoverLook = -1;
        int pressed = -1;
        bool pad = false;
        bool muted = false;
        bool topMost = false;
        QSize size;
        bool operator==(const FaceState&) const = default;
    };
    FaceState CurrentFace() const;

    std::unique_ptr<PanelLogic> m_logic;
    quil::SkinBitmaps m_bitmaps;
    std::map<UINT, QBasicTimer> m_timers;
    // What a timer's handler asked to repaint: drawn before the handler's
    // wake-up ends rather than posted for another one. -1: no handler runs.
    QRegion m_timerDirty;
    int m_timerLoopLevel = -1;
    // The face as last drawn: a repaint of text lines alone copies from it
    // instead of drawing the skin bitmaps again.
    QImage m_face;
    FaceState m_faceState;
    PanelTextLayer m_text;
};

class CTVBAR : public CPanelWnd {
public:
    CTVBAR() : CPanelWnd(PanelClass::TvBar) {}
};
class CNOFMTVBAR : public CPanelWnd {
public:
    CNOFMTVBAR() : CPanelWnd(PanelClass::NoFmTvBar) {}
};
class CTVSEBAR : public CPanelWnd {
public:
    CTVSEBAR() : CPanelWnd(PanelClass::TvSeBar) {}
};
class CNOFMTVSEBAR : public CPanelWnd {
public:
    CNOFMTVSEBAR() : CPanelWnd(PanelClass::NoFmTvSeBar) {}
};
class CVCRTVBAR : public CPanelWnd {
public:
    CVCRTVBAR() : CPanelWnd(PanelClass::VcrTvBar) {}
};
class CNOFMVCRTVBAR : public CPanelWnd {
public:
    CNOFMVCRTVBAR() : CPanelWnd(PanelClass::NoFmVcrTvBar) {}
};
class CVCRSEBAR : public CPanelWnd {
public:
    CVCRSEBAR() : CPanelWnd(PanelClass::VcrSeBar) {}
};
class CNOFMVCRSEBAR : public CPanelWnd {
public:
    CNOFMVCRSEBAR() : CPanelWnd(PanelClass::NoFmVcrSeBar) {}
};
class CFSCRBAR : public CPanelWnd {
public:
    // The strip spans the screen it opens on, 33 rows at its bottom.
    explicit CFSCRBAR(QScreen* screen = nullptr) : CPanelWnd(PanelClass::FullScreenBar, screen) {}
};

extern CTVBAR* g_pTVBAR;
extern CNOFMTVBAR* g_pNOFMTVBAR;
extern CTVSEBAR* g_pTVSEBAR;
extern CNOFMTVSEBAR* g_pNOFMTVSEBAR;
extern CFSCRBAR* g_pFSCRBAR;
extern CVCRTVBAR* g_pVCRTVBAR;
extern CNOFMVCRTVBAR* g_pNOFMVCRTVBAR;
extern CVCRSEBAR* g_pVCRSEBAR;
extern CNOFMVCRSEBAR* g_pNOFMVCRSEBAR;

// ---- the panel set, for the viewer ------------------------------------------

class PanelSelection;

// The panel object of a class, or nullptr before its first use.
CPanelWnd* PanelObject(PanelClass panelClass);
// The one switch to a panel (PanelSelection::Switch): every other panel
// hidden, the target made at g_rcPanel or moved there, shown and activated.
CPanelWnd* ShowPanel(PanelClass panelClass);
// The viewer's panel selection, which every switch goes through; without
// one (a program that runs only the panels) a selection of its own.
void SetPanelSelection(PanelSelection* selection);
PanelSelection& CurrentPanelSelection();
// The selection's steps on one window: make it at g_rcPanel or move the
// existing one there and show it; hide it; make it the active window.
CPanelWnd* MakeOrShowPanel(PanelClass panelClass);
void HidePanel(PanelClass panelClass);
void ActivatePanel(PanelClass panelClass);
// The viewer's shutdown: every panel object goes (the only place that does).
void DeletePanels();
// The panel the viewer's keys go to (by g_nPanelKind, the family in
// g_nTvPadState and the input), when it exists and is shown.
CPanelWnd* KeyPanel(int videoSource);
bool ForwardPanelKeyDown(UINT key, int videoSource);
bool ForwardPanelKeyUp(UINT key, int videoSource);
// The mute changed elsewhere: every shown panel redraws its lamp.
void RedrawPanelMute();
// The viewer's remote mute: the live panels' audio line.
void UpdatePanelAudioText();
// Full screen: a left click on the picture hides or shows the strip, a
// right click leaves full screen.
void FullScreenClick(bool left);
// The recording of the recording panel for the family (TunerStyle) and
// video source, when that panel exists: the scheduled recording's start and
// stop and the graph's disk-full stop go there.
RecordingControl* PanelRecording(int tunerStyle, int videoSource);
// Every existing panel of a family reloads its bitmaps (the strip in both).
void ChangePanelSkins(const std::string& skinName, bool withFm);
