// The TV viewer's streaming graph: finds the box among the machine's video
// sources by its display name, builds the preview (the box's compressed
// stream decoded, then split between the frame-grab filter's still tap and
// the picture in the main window) and takes it all down again. The graph
// owns the layouts (capturegraph.cpp) and hands each other job to its
// owner, keeping the methods its callers use:
//   CaptureRecording (capturefile.h): the recording branch, its pause and
//     the one record of whether a recording runs, whether the graph is
//     paused and whose recording it is;
//   CaptureStillGrab (stillgrab.h): the grab filter, its tap and the wait
//     for a still;
//   CaptureVideoControls (videocontrols.h): the video standard and the
//     picture controls, through the box's property set only.
//
// Preview pipeline:
//   source ! capsfilter(image/jpeg, width x height) ! hjpgdec ! video/x-raw,{BGRx,RGB} ! tee
//   tee. ! quilbase.CaptureIn                  (the still tap)
//   tee. ! videoconvert ! appsink               (the picture; no converter
//                                               with TROUBLE CHECK on a
//                                               32-bit display)
// Both tee outputs take the frames on the decoder's thread: the tap copies
// only while a still is wanted and the sink keeps only the newest frame,
// so queues would only add a hand-over between threads.
// While the picture cannot be seen its frames are dropped before hjpgdec,
// and the source is asked not to deliver them at all (deliver-frames): the
// stream stays open, and a still grab turns delivery back on first. The
// recording layout always delivers.
//
// Capture layout (the recording panels), compressed or 24-bit RGB:
//   source ! capsfilter ! tee
//   tee. ! queue(leaky, 2 frames) ! [hjpgdec] ! videoconvert ! appsink
//   tee. ! queue ! [hjpgfieldpair] ! avimux ! filesink       (while recording)
// At 640x480 compressed the box sends 640x240 fields: each is written twice
// in its chunk (hjpgfieldpair), a whole interlaced 640x480 frame that
// players show as the line-doubled field, so the file needs no decoder.
//   audio source ! audioconvert ! audioresample ! capsfilter ! queue ! avimux
// The recording branch comes and goes while the picture keeps running; it
// ends with end-of-stream so the file gets its header and index.
#pragma once

#include "platform/types.h"

class IBaseFilter;

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gst/gst.h>

#include "tv/mainwnd/capturefile.h"
#include "tv/mainwnd/stillgrab.h"
#include "tv/mainwnd/videocontrols.h"
#include "tv/mainwnd/videowidget.h"

class IKsPropertySet;

inline constexpr int GRAPH_NONE = 0;
inline constexpr int GRAPH_PREVIEW = 1;
inline constexpr int GRAPH_CAPTURE = 2;

inline constexpr char kCaptureDeviceName[] = "QuilTV USB Capture";
// What the person is told when no box is found.
inline constexpr char kNoCaptureDevice[] = "Can not get USB Capture device.";
// A recording is asked for while another panel's recording runs on.
inline constexpr char kRecordingElsewhere[] =
    "Can not set file to capture mode.\nA recording started on another panel is still running: switch to that "
    "panel and stop it first.";

// The box's compressed stream (HJPG) as the capture source offers it.
inline constexpr char kHjpgMediaType[] = "image/jpeg";

// Analogue video standards by the index the main window passes (1-9, in the
// order of the stored names "NTSC", "NTSCJ", "PALM", "SECAMDK", "SECAM",
// "PALBG", "PALI", "PALDK", "PALN").
inline constexpr int kGraphStandardCount = 9;
inline constexpr DWORD kVideoStandardValues[kGraphStandardCount] = {0x1,  0x2,   0x200, 0x2000, 0x1000,
                                                                    0x10, 0x100, 0x20,  0x400};

// Picture controls by index: brightness, contrast, hue, saturation; 4 puts
// all four back to their defaults.
inline constexpr int kColorBrightness = 0;
inline constexpr int kColorContrast = 1;
inline constexpr int kColorHue = 2;
inline constexpr int kColorSaturation = 3;
inline constexpr int kColorDefaults = 4;

// Set by the still grab's callback on the streaming thread, read by the
// grab on the user-interface thread.
extern std::atomic<int> g_bGrabDone;

// Makes the graph's elements and lists the machine's devices. The standard
// one uses the installed elements and the device monitor; tests stand in
// for elements that do not exist yet.
class ICaptureElements {
public:
    virtual ~ICaptureElements() = default;
    // A new element of that factory ("quilbase", "appsink", "videoconvert",
    // "tee", "hjpgdec", "hjpgfieldpair", "avimux", "filesink", "queue",
    // "capsfilter"), or null.
    virtual GstElement* Make(const char* factory) = 0;
    // Devices of a class ("Video/Source", "Audio/Source") in the monitor's
    // order; the caller unrefs them. Empty when no monitor can be made.
    virtual bool ListDevices(const char* deviceClass, std::vector<GstDevice*>* devices) = 0;
    // What the capture source is asked to deliver at that size.
    virtual GstCaps* SourceCaps(int width, int height) = 0;
    // What it is asked to deliver in the capture layout: the compressed
    // stream (colorFormat 0) or 24-bit RGB (1).
    virtual GstCaps* CaptureCaps(int width, int height, int colorFormat);
    // The box's capture filter carried by a capture source element (the
    // element's capture-filter property), or null for a source of another
    // kind; borrowed from the element.
    virtual IBaseFilter* CaptureFilterOf(GstElement* source);
};

class StandardCaptureElements : public ICaptureElements {
public:
    GstElement* Make(const char* factory) override;
    bool ListDevices(const char* deviceClass, std::vector<GstDevice*>* devices) override;
    GstCaps* SourceCaps(int width, int height) override;
};

// While one lives (on the user-interface thread), the graph's messages go
// to the viewer's log instead of a box: a rebuild after a lost service tells
// nobody anew what the person was already told, and waits on nobody.
class QuietGraphMessages {
public:
    QuietGraphMessages();
    ~QuietGraphMessages();
    QuietGraphMessages(const QuietGraphMessages&) = delete;
    QuietGraphMessages& operator=(const QuietGraphMessages&) = delete;
};

class CCaptureGraph {
public:
    // The element maker defaults to a StandardCaptureElements the graph owns.
    explicit CCaptureGraph(ICaptureElements* elements = nullptr);
    ~CCaptureGraph();
    CCaptureGraph(const CCaptureGraph&) = delete;
    CCaptureGraph& operator=(const CCaptureGraph&) = delete;

    BOOL FindCaptureDevice();
    // FALSE also when the box refuses the stream (busy in another format,
    // gone): the graph is then torn down with no message, StreamFailure
    // naming the cause for the owner to show.
    BOOL BuildPreviewGraph(int width, int height);
    // Why the last preview build got no stream; empty when it did, or when
    // it failed for another reason (its message already shown).
    const std::string& StreamFailure() const { return m_streamFailure; }
    // Keeps the owner and makes the picture its child; returns the picture.
    QWidget* SetOwnerWindow(QWidget* owner);
    // What a press on the picture does, for this picture and every one a
    // later build makes.
    void SetVideoMouseHandler(std::function<void(QMouseEvent*)> handler);
    void SetWindowPosition(int left, int top, int width, int height);
    void ShowVideo(BOOL show);
    // The box's capture source element (the hardware object talks to it).
    GstElement* GetCaptureFilter() const { return m_captureFilter; }
    BOOL HasAudioDevice() const { return m_audioFilter != nullptr; }
    int GetState() const { return m_state; }
    BOOL IsTroubleCheckOn() const;
    BOOL IsDisplay32Bit() const;
    void Teardown();

    // The recording layout at the VideoSize and ColorFormat codes.
    BOOL BuildCaptureGraph(int videoSize, int colorFormat);
    // Records to the file, with sound in the audioFormat code (0: none).
    // Only in the recording layout; FALSE with no message elsewhere.
    // `owner` tags the recording with whoever started it (a recording
    // panel), so each one can tell its own recording from another's.
    BOOL StartFileCapture(const std::string& fileName, int audioFormat, const void* owner = nullptr);
    // Ends the recording with a finished file; a paused graph runs again,
    // so the picture keeps running. A recording that got no frame leaves no
    // file.
    void StopFileCapture();
    // The one record of the recording: whether it runs, whether the graph
    // is paused, and whose it is. Every recording ends here, also one that
    // ends on its own (a full disk, a lost stream, a rebuilt graph), so the
    // panels and the message handler ask rather than keep their own copy.
    BOOL IsFileCapturing() const { return m_recording.IsFileCapturing(); }
    bool IsRecordingBy(const void* owner) const { return m_recording.IsRecordingBy(owner); }
    long FramesRecordedBy(const void* owner) const { return m_recording.FramesRecordedBy(owner); }
    void PauseCapture(BOOL pause);
    void TogglePause();
    BOOL IsPaused() const { return m_recording.IsPaused(); }
    // Frames written to the running recording; 0 while none runs.
    long GetCapturedFrames() const;
    // Takes the pipeline's recording events: a recording that failed (a
    // full disk) ends through the abort handler when one is set, then
    // "Disk Space is Full !" shows. The graph calls it itself on the
    // user-interface thread when such an event arrives.
    void OnGraphEvent();
    // The active recording panel's stop; the graph ends the recording
    // itself when there is none.
    void SetRecordingAbortHandler(std::function<void()> handler) { m_recording.SetAbortHandler(std::move(handler)); }

    // Grabs the next frame of the preview into buffer as a bottom-up 24-bit
    // picture (BGR, rows of width x 3 bytes); width and height must be the
    // size flowing (GetStillSize). FALSE when nothing was filled.
    BOOL GrabStill(BYTE* buffer, int width, int height);
    // The size of the frames reaching the still tap, from the negotiated
    // format; false when nothing flows there.
    bool GetStillSize(int* width, int* height) const;
    static void OnGrabDone();

    BOOL SetVideoStandard(int index);
    int GetVideoStandard();
    BOOL SetColorControl(int index, long value);
    long GetColorControl(int index);

    // Called on the user-interface thread when the pipeline reported an
    // error or the end of the stream.
    void SetNotify(std::function<void()> notify) { m_notify = std::move(notify); }
    // Messages the pipeline posted since the last call (errors, end of stream).
    std::vector<std::string> TakeEvents();

    CVideoWidget* VideoWidget() const { return m_videoWindow; }
    GstElement* Pipeline() const { return m_graph; }

    // How much room a recording leaves for its index; the tests shrink
    // the file size limit instead.
    static constexpr long long kRecordingReserveBytes = 1 << 20;

private:
    void DismantlePreviewGraph();
    void DismantleCaptureGraph();
    void RemoveFromGraph();
    void DetachVideoWindow();
    // Asks the source for frames only while the preview's picture is seen or
    // a still is wanted; everywhere else (building, the recording layout)
    // for every frame.
    void UpdateFrameDelivery();
    // The still grab's want of frames, counted in the frame gate.
    void WantStillFrames(bool wanted);
    // A new picture for the owner, fed by the renderer, with the press handler.
    void MakeVideoWindow();
    // Each refused step names itself in the viewer's log by its place.
    BOOL FailBuild(int line = __builtin_LINE());
    bool CreateFilters();
    BOOL FailCaptureBuild(int line = __builtin_LINE());
    // The 640x480 compressed layout records the box's fields in pairs.
    bool RecordsFields() const;
    // Any thread: OnGraphEvent follows on the user-interface thread, while
    // the graph lives.
    void PostGraphEvent();
    IKsPropertySet* PropertySet() const;
    static GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* message, gpointer self);

    ICaptureElements* m_elements;
    StandardCaptureElements m_standardElements;
    CaptureVideoControls m_videoControls{[this] { return PropertySet(); }};
    CaptureStillGrab m_stillGrab{[this](bool wanted) { WantStillFrames(wanted); }};

    GstElement* m_captureFilter = nullptr;
    GstElement* m_decompressor = nullptr;
    GstElement* m_renderer = nullptr;
    GstElement* m_converter = nullptr;
    GstElement* m_audioFilter = nullptr;
    GstElement* m_tee = nullptr;
    GstElement* m_mux = nullptr;
    GstElement* m_writer = nullptr;
    GstElement* m_graph = nullptr;
    // Made by each build and owned by the pipeline.
    GstElement* m_sourceCaps = nullptr;
    GstElement* m_videoQueue = nullptr;
    GstPad* m_teeOutput1 = nullptr;
    GstPad* m_teeOutput2 = nullptr;

    QPointer<CVideoWidget> m_videoWindow;
    // Frames pass the decoder while the picture is seen or a still is
    // wanted; shared with the streaming thread's probe.
    struct FrameGate {
        std::shared_ptr<const std::atomic<bool>> seen;
        std::atomic<int> stillsWanted{0};
    };
    std::shared_ptr<FrameGate> m_frameGate;
    bool m_deliveryStopped = false;
    QPointer<QWidget> m_ownerWindow;
    std::function<void(QMouseEvent*)> m_videoMouseHandler;
    int m_state = GRAPH_NONE;

    int m_nVideoSize = 0;
    int m_nColorFormat = 0;

    std::string m_streamFailure;
    std::function<void()> m_notify;
    struct Events;
    Events* m_events;
    CaptureRecording m_recording{
        {m_graph, m_tee, m_audioFilter, m_elements, [this] { return RecordsFields(); }, [this] { PostGraphEvent(); }}};
};
