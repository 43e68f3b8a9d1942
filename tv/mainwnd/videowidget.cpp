#include "tv/mainwnd/videowidget.h"

#include "tv/mainwnd/xshmbufferpool.h"
#include "tv/mainwnd/xshmpicture.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// The launch benchmark (tools/bench.sh) times the start from outside: the
// wall clock of the process's first picture shown, on request only.
void NoteFrameShown()
{
    static std::atomic<bool> logged{false};
    if (logged.exchange(true) || !std::getenv("QUIL_LOG_FIRST_FRAME")) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::fprintf(stderr, "first frame painted at %lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
}

}  // namespace

VideoFrameRelay::VideoFrameRelay(QObject* receiver, std::function<void(QImage)> present,
                                 std::function<bool(const QImage&)> showHere)
    : m_receiver(receiver), m_present(std::move(present)), m_showHere(std::move(showHere))
{
}

void VideoFrameRelay::Push(QImage frame)
{
    std::lock_guard lock(m_mutex);
    if (!m_receiver) return;
    ++m_pushed;
    if (m_showHere) {
        // The frame stays mapped as the current one, for a repaint after an
        // expose and for the owner's look at it.
        if (m_showHere(frame)) {
            ++m_shownHere;
            NoteFrameShown();
        }
        m_current = std::move(frame);
        return;
    }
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
    m_showHere = nullptr;
    m_pending = QImage();
    m_current = QImage();
}

unsigned long long VideoFrameRelay::FramesPushed() const
{
    std::lock_guard lock(m_mutex);
    return m_pushed;
}

unsigned long long VideoFrameRelay::FramesShownHere() const
{
    std::lock_guard lock(m_mutex);
    return m_shownHere;
}

QImage VideoFrameRelay::Current() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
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

// What the sink's callback keeps between frames (one streaming thread at a
// time): the layout read from the caps, read again only when they change.
struct SinkState {
    std::shared_ptr<VideoFrameRelay> relay;
    GstCaps* caps = nullptr;
    GstVideoInfo info{};
    ~SinkState()
    {
        if (caps) gst_caps_unref(caps);
    }
};

GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data)
{
    auto* state = static_cast<SinkState*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    GstCaps* caps = gst_sample_get_caps(sample);
    if (caps && caps != state->caps) {
        if (state->caps) gst_caps_unref(state->caps);
        state->caps = nullptr;
        if (gst_video_info_from_caps(&state->info, caps)) state->caps = gst_caps_ref(caps);
    }
    const GstVideoInfo& info = state->info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    auto* mapped = new MappedSample{sample, {}};
    if (!buffer || !state->caps || caps != state->caps ||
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
    state->relay->Push(std::move(image));
    return GST_FLOW_OK;
}

void FreeSinkState(gpointer data) { delete static_cast<SinkState*>(data); }

// Qt makes its windows on a connection of its own; the picture's connection
// may name a new one only once the server has made it, or everything it
// draws there is refused.
void WaitForQtWindows()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace

CVideoWidget::CVideoWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) m_direct = XShmPicture::Open();
    if (m_direct) {
        // A window of its own, which Qt neither fills nor paints: the frames
        // are put into it from the decoder's thread.
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
        if (!m_direct->TakesWindow(static_cast<std::uint32_t>(winId()))) {
            m_direct.reset();
            setAttribute(Qt::WA_PaintOnScreen, false);
            setAttribute(Qt::WA_NoSystemBackground, false);
        }
    }
    std::function<bool(const QImage&)> showHere;
    if (m_direct) showHere = [direct = m_direct.get()](const QImage& frame) { return direct->Show(frame); };
    m_relay = std::make_shared<VideoFrameRelay>(
        this, [this](QImage frame) { Present(std::move(frame)); }, std::move(showHere));
    TellWindow();
}

CVideoWidget::~CVideoWidget() { DetachSink(); }

void CVideoWidget::AttachSink(GstAppSink* sink)
{
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = OnNewSample;
    gst_app_sink_set_callbacks(sink, &callbacks, new SinkState{m_relay}, FreeSinkState);
}

void CVideoWidget::OfferFrameMemory(GstElement* decoder)
{
    if (!m_direct || !m_direct->ScalesFrameMemory() || m_offeredTo) return;
    m_offeredTo = gst_element_get_static_pad(decoder, "src");
    if (m_offeredTo) m_offerProbe = OfferXShmBufferPool(m_offeredTo, m_direct);
}

void CVideoWidget::DetachSink()
{
    m_relay->Detach();
    if (!m_offeredTo) return;
    gst_pad_remove_probe(m_offeredTo, m_offerProbe);
    gst_object_unref(m_offeredTo);
    m_offeredTo = nullptr;
}

unsigned long long CVideoWidget::FramesShown() const { return m_framesShown + m_relay->FramesShownHere(); }

QImage CVideoWidget::CurrentFrame() const { return m_direct ? m_relay->Current() : m_frame; }

void CVideoWidget::TellWindow()
{
    // The window as it is, never made here: asking winId() while Qt takes
    // the windows down (the main window's flags changed, always on top)
    // would make this one again under the window about to go, and the
    // picture would follow that one into nothing. Qt announces the new one
    // (WinIdChange) when it makes it.
    if (!m_direct) return;
    const auto window = static_cast<std::uint32_t>(internalWinId());
    if (window && window != m_toldWindow) WaitForQtWindows();
    m_toldWindow = window;
    m_direct->SetWindow(window, width(), height());
}

QPaintEngine* CVideoWidget::paintEngine() const { return m_direct ? nullptr : QWidget::paintEngine(); }

bool CVideoWidget::event(QEvent* event)
{
    if (m_direct) {
        // Qt makes a new window when the widget moves to another parent.
        if (event->type() == QEvent::ParentAboutToChange) {
            m_direct->SetWindow(0, 0, 0);
            m_toldWindow = 0;
        } else if (event->type() == QEvent::WinIdChange)
            TellWindow();
    }
    return QWidget::event(event);
}

void CVideoWidget::resizeEvent(QResizeEvent* event)
{
    TellWindow();
    QWidget::resizeEvent(event);
}

void CVideoWidget::Present(QImage frame)
{
    m_frame = std::move(frame);
    ++m_framesShown;
    update();
}

void CVideoWidget::ShowWaitingFrame()
{
    if (m_direct) return;
    // The relay hands frames over as calls queued to this widget.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (!m_frame.isNull() && isVisible()) repaint();
}

void CVideoWidget::paintEvent(QPaintEvent*)
{
    if (m_direct) {
        // An expose: the current frame again, scaled to the window as it is.
        const QImage current = m_relay->Current();
        if (current.isNull() || !m_direct->Show(current)) m_direct->Clear();
        return;
    }
    QPainter painter(this);
    if (m_frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    if (!PaintIntoStore(painter)) painter.drawImage(rect(), m_frame);
    NoteFrameShown();
}

// The picture is scaled on every frame (the window's frame makes it smaller
// than the capture); QPainter's general scaling takes about twice as long as
// a plain copy by a column table, so a raster window's own image is written
// straight, within the region Qt lets this widget paint.
bool CVideoWidget::PaintIntoStore(QPainter& painter)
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
    return m_scaler.Paint(m_frame, *static_cast<QImage*>(device), target, clip);
}

// Also on the window's minimising and restoring (spontaneous events).
void CVideoWidget::showEvent(QShowEvent*)
{
    TellWindow();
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
