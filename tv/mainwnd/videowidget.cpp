#include "tv/mainwnd/videowidget.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

VideoFrameRelay::VideoFrameRelay(QObject* receiver, std::function<void(QImage)> present)
    : m_receiver(receiver), m_present(std::move(present))
{
}

void VideoFrameRelay::Push(QImage frame)
{
    std::lock_guard lock(m_mutex);
    if (!m_receiver) return;
    ++m_pushed;
    m_pending = std::move(frame);
    if (m_posted) return;
    m_posted = true;
    std::weak_ptr<VideoFrameRelay> weak = weak_from_this();
    QMetaObject::invokeMethod(
        m_receiver,
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            QImage frame;
            std::function<void(QImage)> present;
            {
                std::lock_guard lock(self->m_mutex);
                self->m_posted = false;
                if (!self->m_receiver) return;
                frame = std::move(self->m_pending);
                self->m_pending = QImage();
                present = self->m_present;
            }
            if (!frame.isNull()) present(std::move(frame));
        },
        Qt::QueuedConnection);
}

void VideoFrameRelay::Detach()
{
    std::lock_guard lock(m_mutex);
    m_receiver = nullptr;
    m_pending = QImage();
}

unsigned long long VideoFrameRelay::FramesPushed() const
{
    std::lock_guard lock(m_mutex);
    return m_pushed;
}

namespace {

// The mapped sample lives as long as the picture that paints from it.
struct MappedSample {
    GstSample* sample;
    GstVideoFrame frame;
};

void ReleaseMappedSample(void* data)
{
    auto* mapped = static_cast<MappedSample*>(data);
    gst_video_frame_unmap(&mapped->frame);
    gst_sample_unref(mapped->sample);
    delete mapped;
}

GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data)
{
    auto* relay = static_cast<std::shared_ptr<VideoFrameRelay>*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    auto* mapped = new MappedSample{sample, {}};
    if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        !gst_video_frame_map(&mapped->frame, &info, buffer, GST_MAP_READ)) {
        gst_sample_unref(sample);
        delete mapped;
        return GST_FLOW_OK;
    }
    // BGRx bytes are the 32-bit pixels 0xffRRGGBB the screen takes as they are.
    QImage::Format format =
        GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_RGB ? QImage::Format_RGB888 : QImage::Format_RGB32;
    QImage image(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0)), GST_VIDEO_INFO_WIDTH(&info),
                 GST_VIDEO_INFO_HEIGHT(&info), GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0), format,
                 ReleaseMappedSample, mapped);
    (*relay)->Push(std::move(image));
    return GST_FLOW_OK;
}

void FreeRelay(gpointer data) { delete static_cast<std::shared_ptr<VideoFrameRelay>*>(data); }

bool IsOpaque32(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

}  // namespace

bool PaintFrameScaled(const QImage& frame, QImage& store, const QRect& target, const QRegion& clip)
{
    if (frame.format() != QImage::Format_RGB32 || !IsOpaque32(store.format()) || target.isEmpty() || frame.isNull())
        return false;
    const int sourceWidth = frame.width();
    const int sourceHeight = frame.height();
    const QRect area = target & store.rect();
    // The column each target column takes, built once per paint: the scaling
    // reads from this table instead of working out each pixel's position.
    std::vector<int> columns(static_cast<size_t>(area.width()));
    for (int x = area.left(); x <= area.right(); ++x) {
        const long long offset = x - target.left();
        columns[static_cast<size_t>(x - area.left())] =
            static_cast<int>((2 * offset + 1) * sourceWidth / (2LL * target.width()));
    }
    for (const QRect& piece : clip.intersected(area)) {
        const int* pieceColumns = columns.data() + (piece.left() - area.left());
        for (int y = piece.top(); y <= piece.bottom(); ++y) {
            const long long offset = y - target.top();
            const int sourceRow = static_cast<int>((2 * offset + 1) * sourceHeight / (2LL * target.height()));
            const auto* from = reinterpret_cast<const quint32*>(frame.constScanLine(sourceRow));
            auto* to = reinterpret_cast<quint32*>(store.scanLine(y)) + piece.left();
            for (int x = 0; x < piece.width(); ++x) to[x] = from[pieceColumns[x]];
        }
    }
    return true;
}

CVideoWidget::CVideoWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    m_relay = std::make_shared<VideoFrameRelay>(this, [this](QImage frame) { Present(std::move(frame)); });
}

CVideoWidget::~CVideoWidget() { m_relay->Detach(); }

void CVideoWidget::AttachSink(GstAppSink* sink)
{
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = OnNewSample;
    gst_app_sink_set_callbacks(sink, &callbacks, new std::shared_ptr<VideoFrameRelay>(m_relay), FreeRelay);
}

void CVideoWidget::DetachSink() { m_relay->Detach(); }

void CVideoWidget::Present(QImage frame)
{
    m_frame = std::move(frame);
    ++m_framesShown;
    update();
}

void CVideoWidget::ShowWaitingFrame()
{
    // The relay hands frames over as calls queued to this widget.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (!m_frame.isNull() && isVisible()) repaint();
}

void CVideoWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    if (!PaintIntoStore(painter)) painter.drawImage(rect(), m_frame);
    if (!m_firstPaintLogged) {
        m_firstPaintLogged = true;
        // The launch benchmark (tools/bench.sh) times the start from outside:
        // the wall clock of the first picture painted, on request only.
        if (std::getenv("QUIL_LOG_FIRST_FRAME")) {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            std::fprintf(stderr, "first frame painted at %lld.%09ld\n", static_cast<long long>(now.tv_sec),
                         now.tv_nsec);
        }
    }
}

// The picture is scaled on every frame (the window's frame makes it smaller
// than the capture); QPainter's general scaling takes about twice as long as
// a plain copy by a column table, so a raster window's own image is written
// straight, within the region Qt lets this widget paint.
bool CVideoWidget::PaintIntoStore(QPainter& painter) const
{
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate || device->devicePixelRatio() != 1.0) return false;
    const QRect target = transform.mapRect(rect());
    QRegion clip = engine->systemClip();
    if (clip.isEmpty()) clip = target;
    return PaintFrameScaled(m_frame, *static_cast<QImage*>(device), target, clip);
}

// Also on the window's minimising and restoring (spontaneous events).
void CVideoWidget::showEvent(QShowEvent*)
{
    if (m_seen->exchange(true)) return;
    if (onSeenChanged) onSeenChanged();
}

void CVideoWidget::hideEvent(QHideEvent*)
{
    if (!m_seen->exchange(false)) return;
    if (onSeenChanged) onSeenChanged();
}

void CVideoWidget::mousePressEvent(QMouseEvent* event)
{
    if (onMousePress)
        onMousePress(event);
    else
        QWidget::mousePressEvent(event);
}
