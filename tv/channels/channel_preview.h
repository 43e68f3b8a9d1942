// The 16-channel preview window and its channel-number labels.
#pragma once

#include <QWidget>
#include <array>

#include "tv/channels/channel_preview_logic.h"

class QTimer;

class CChannelWindow : public QWidget {
    Q_OBJECT
public:
    explicit CChannelWindow(QWidget* parent);
    void SetChannel(int channel);
    int Channel() const { return m_nChannel; }
    QString Text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nChannel = 0;
};

class CChPreview : public QWidget {
    Q_OBJECT
public:
    CChPreview(CTVTuner& tuner, IChannelPreviewHost& host, QWidget* parent = nullptr);

    // Fills the given screen size with the grid and starts the walk.
    void Open(int screenWidth, int screenHeight);
    ChannelPreviewLogic& Logic() { return m_logic; }
    CChannelWindow* Label(int cell) const { return m_labels[static_cast<std::size_t>(cell)]; }
    // Where the live video goes for a cell, for the viewer's video window.
    QRect PictureArea(int cell) const;
    // The window's timer; tests call it directly.
    void OnTimer();
    // A key from outside the window (the viewer's remote control).
    void OnKey(ChannelPreviewLogic::Key key);
    // A press on the live video, at a point of this window: the left button
    // picks the cell as a double-click does, the right one closes.
    void OnVideoPress(QPoint at, bool left);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void AfterAction();

    ChannelPreviewLogic m_logic;
    std::array<CChannelWindow*, kPreviewCells> m_labels{};
    QTimer* m_timer;
};
