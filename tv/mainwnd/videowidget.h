// The picture of the preview: a child widget of the main window that shows
// the newest frame the video branch of the capture graph delivered. The
// frame is read from the sample's own memory, held until the next one
// replaces it; nothing is copied on the way. On an X display that can share
// memory with the viewer the widget is a window of its own and each frame is
// put into it on the decoder's thread; elsewhere (offscreen, another
// platform) the user-interface thread paints it.
#pragma once

#include "tv/mainwnd/picturescale.h"

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QPainter;
class XShmPicture;

typedef struct _GstAppSink GstAppSink;
typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

// Takes frames on the streaming thread. Without a direct display it hands
// the newest one to the widget on the user-interface thread: frames that
// arrive while one is still waiting replace it, so a busy interface never
// queues up a backlog. With one, it shows each frame there and then.
class VideoFrameRelay : public std::enable_shared_from_this<VideoFrameRelay> {
public:
    // showHere: shows a frame on the streaming thread, true when it did.
    VideoFrameRelay(QObject* receiver, std::function<void(QImage)> present,
                    std::function<bool(const QImage&)> showHere = nullptr);
    // Streaming thread.
    void Push(QImage frame);
    // User-interface thread, before the receiver goes: later frames are dropped.
    void Detach();
    unsigned long long FramesPushed() const;
    // Frames shown on the streaming thread.
    unsigned long long FramesShownHere() const;
    // The newest frame shown on the streaming thread.
    QImage Current() const;

private:
    mutable std::mutex m_mutex;
    QObject* m_receiver;
    std::function<void(QImage)> m_present;
    std::function<bool(const QImage&)> m_showHere;
    QImage m_pending;
    QImage m_current;
    bool m_posted = false;
    unsigned long long m_pushed = 0;
    unsigned long long m_shownHere = 0;
};

class CVideoWidget : public QWidget {
public:
    explicit CVideoWidget(QWidget* parent = nullptr);
    ~CVideoWidget() override;

    // Connects an appsink's samples to this widget.
    void AttachSink(GstAppSink* sink);
    // Offers the decoder feeding the sink memory the X server reads frames
    // from where they lie (when the picture goes straight to the server).
    void OfferFrameMemory(GstElement* decoder);
    void DetachSink();

    unsigned long long FramesShown() const;
    // Whether anyone can see the picture (shown, its window not minimised);
    // read on the streaming thread so that unseen frames are not decoded.
    std::shared_ptr<const std::atomic<bool>> Seen() const { return m_seen; }
    QImage CurrentFrame() const;
    // Whether frames go straight to the X server, not through painting.
    bool ShowsDirectly() const { return m_direct != nullptr; }
    // Shows a frame already waiting for this widget at once, painted before
    // returning, for an owner about to keep its thread busy for a while.
    void ShowWaitingFrame();
    // Clicks on the picture reach the owner as its child's notifications.
    std::function<void(QMouseEvent*)> onMousePress;
    // After Seen() changed (shown, hidden, minimised, restored).
    std::function<void()> onSeenChanged;

protected:
    QPaintEngine* paintEngine() const override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Present(QImage frame);
    bool PaintIntoStore(QPainter& painter);
    void TellWindow();

    // Before the relay, which shows through it until it is detached.
    std::shared_ptr<XShmPicture> m_direct;
    // The native window the picture was last told of.
    std::uint32_t m_toldWindow = 0;
    GstPad* m_offeredTo = nullptr;
    unsigned long m_offerProbe = 0;
    std::shared_ptr<VideoFrameRelay> m_relay;
    QImage m_frame;
    PictureScaler m_scaler;
    unsigned long long m_framesShown = 0;
    // Seen until hidden: a picture not yet shown still takes the frames that
    // bring the pipeline up (its sink prerolls on the first one).
    std::shared_ptr<std::atomic<bool>> m_seen = std::make_shared<std::atomic<bool>>(true);
};
