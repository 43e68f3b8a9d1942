// The picture of the preview: a child widget of the main window that shows
// the newest frame the video branch of the capture graph delivered. The
// frame is painted from the sample's own memory, held until the next one
// replaces it; nothing is copied on the way.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QPainter;

typedef struct _GstAppSink GstAppSink;

// Takes frames on the streaming thread and hands the newest one to the
// widget on the user-interface thread. Frames that arrive while one is
// still waiting replace it, so a busy interface never queues up a backlog.
class VideoFrameRelay : public std::enable_shared_from_this<VideoFrameRelay> {
public:
    explicit VideoFrameRelay(QObject* receiver, std::function<void(QImage)> present);
    // Streaming thread.
    void Push(QImage frame);
    // User-interface thread, before the receiver goes: later frames are dropped.
    void Detach();
    unsigned long long FramesPushed() const;

private:
    mutable std::mutex m_mutex;
    QObject* m_receiver;
    std::function<void(QImage)> m_present;
    QImage m_pending;
    bool m_posted = false;
    unsigned long long m_pushed = 0;
};

// Paints a 32-bit frame scaled to target (nearest pixel, each taken at the
// centre of the area it covers) into a 32-bit image, only inside clip; both
// in the image's pixels. Returns false, having drawn nothing, for layouts it
// does not take (the caller then paints through QPainter).
bool PaintFrameScaled(const QImage& frame, QImage& store, const QRect& target, const QRegion& clip);

class CVideoWidget : public QWidget {
public:
    explicit CVideoWidget(QWidget* parent = nullptr);
    ~CVideoWidget() override;

    // Connects an appsink's samples to this widget.
    void AttachSink(GstAppSink* sink);
    void DetachSink();

    unsigned long long FramesShown() const { return m_framesShown; }
    // Whether anyone can see the picture (shown, its window not minimised);
    // read on the streaming thread so that unseen frames are not decoded.
    std::shared_ptr<const std::atomic<bool>> Seen() const { return m_seen; }
    const QImage& CurrentFrame() const { return m_frame; }
    // Shows a frame already waiting for this widget at once, painted before
    // returning, for an owner about to keep its thread busy for a while.
    void ShowWaitingFrame();
    // Clicks on the picture reach the owner as its child's notifications.
    std::function<void(QMouseEvent*)> onMousePress;
    // After Seen() changed (shown, hidden, minimised, restored).
    std::function<void()> onSeenChanged;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Present(QImage frame);
    bool PaintIntoStore(QPainter& painter) const;

    std::shared_ptr<VideoFrameRelay> m_relay;
    QImage m_frame;
    unsigned long long m_framesShown = 0;
    bool m_firstPaintLogged = false;
    // Seen until hidden: a picture not yet shown still takes the frames that
    // bring the pipeline up (its sink prerolls on the first one).
    std::shared_ptr<std::atomic<bool>> m_seen = std::make_shared<std::atomic<bool>>(true);
};
