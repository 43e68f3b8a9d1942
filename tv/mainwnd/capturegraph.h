// The TV viewer's streaming graph: finds the box among the machine's video
// sources by its display name, builds the preview (the box's compressed
// stream decoded, then split between the frame-grab filter's still tap and
// the picture in the main window) and takes it all down again.
//
// Preview pipeline:
//   source ! capsfilter(image/jpeg, width x height) ! hjpgdec ! video/x-raw,BGRx ! tee
//   tee. ! queue ! quilbase.CaptureIn          (the still tap)
//   tee. ! queue ! videoconvert ! appsink      (the picture; no converter
//                                               with TROUBLE CHECK on a
//                                               32-bit display; the
//                                               converter passes BGRx
//                                               through untouched)
// While the picture cannot be seen its frames are dropped before hjpgdec.
#pragma once

#include "platform/types.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include <gst/gst.h>

#include "tv/mainwnd/videowidget.h"

inline constexpr int GRAPH_NONE = 0;
inline constexpr int GRAPH_PREVIEW = 1;
inline constexpr int GRAPH_CAPTURE = 2;

inline constexpr char kCaptureDeviceName[] = "QuilTV USB Capture";

// The box's compressed stream (HJPG) as the capture source offers it.
inline constexpr char kHjpgMediaType[] = "image/jpeg";

// Makes the graph's elements and lists the machine's devices. The standard
// one uses the installed elements and the device monitor; tests stand in
// for elements that do not exist yet.
class ICaptureElements {
public:
    virtual ~ICaptureElements() = default;
    // A new element of that factory ("quilbase", "appsink", "videoconvert",
    // "tee", "hjpgdec", "avimux", "filesink", "queue", "capsfilter"), or null.
    virtual GstElement* Make(const char* factory) = 0;
    // Devices of a class ("Video/Source", "Audio/Source") in the monitor's
    // order; the caller unrefs them. Empty when no monitor can be made.
    virtual bool ListDevices(const char* deviceClass, std::vector<GstDevice*>* devices) = 0;
    // What the capture source is asked to deliver at that size.
    virtual GstCaps* SourceCaps(int width, int height) = 0;
};

class StandardCaptureElements : public ICaptureElements {
public:
    GstElement* Make(const char* factory) override;
    bool ListDevices(const char* deviceClass, std::vector<GstDevice*>* devices) override;
    GstCaps* SourceCaps(int width, int height) override;
};

class CCaptureGraph {
public:
    // The element maker defaults to a StandardCaptureElements the graph owns.
    explicit CCaptureGraph(ICaptureElements* elements = nullptr);
    ~CCaptureGraph();
    CCaptureGraph(const CCaptureGraph&) = delete;
    CCaptureGraph& operator=(const CCaptureGraph&) = delete;

    BOOL FindCaptureDevice();
    BOOL BuildPreviewGraph(int width, int height);
    // Keeps the owner and makes the picture its child; returns the picture.
    QWidget* SetOwnerWindow(QWidget* owner);
    void SetWindowPosition(int left, int top, int width, int height);
    void ShowVideo(BOOL show);
    // The box's capture source element (the hardware object talks to it).
    GstElement* GetCaptureFilter() const { return m_captureFilter; }
    BOOL HasAudioDevice() const { return m_audioFilter != nullptr; }
    int GetState() const { return m_state; }
    BOOL IsTroubleCheckOn() const;
    BOOL IsDisplay32Bit() const;
    void Teardown();

    // Called on the user-interface thread when the pipeline reported an
    // error or the end of the stream.
    void SetNotify(std::function<void()> notify) { m_notify = std::move(notify); }
    // Messages the pipeline posted since the last call (errors, end of stream).
    std::vector<std::string> TakeEvents();

    CVideoWidget* VideoWidget() const { return m_videoWindow; }
    GstElement* Pipeline() const { return m_graph; }

private:
    void DismantlePreviewGraph();
    void DismantleCaptureGraph();
    void RemoveFromGraph();
    void DetachVideoWindow();
    BOOL FailBuild();
    bool CreateFilters();
    static GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* message, gpointer self);

    ICaptureElements* m_elements;
    StandardCaptureElements m_standardElements;

    GstElement* m_captureFilter = nullptr;
    GstElement* m_decompressor = nullptr;
    GstElement* m_renderer = nullptr;
    GstElement* m_converter = nullptr;
    GstElement* m_audioFilter = nullptr;
    GstElement* m_tee = nullptr;
    GstElement* m_mux = nullptr;
    GstElement* m_writer = nullptr;
    GstElement* m_grabFilter = nullptr;
    GstElement* m_graph = nullptr;
    // Made by each build and owned by the pipeline.
    GstElement* m_sourceCaps = nullptr;
    GstElement* m_grabQueue = nullptr;
    GstElement* m_videoQueue = nullptr;
    GstPad* m_teeOutput1 = nullptr;
    GstPad* m_teeOutput2 = nullptr;
    GstPad* m_grabInput = nullptr;
    bool m_grabInputRequested = false;

    QPointer<CVideoWidget> m_videoWindow;
    QPointer<QWidget> m_ownerWindow;
    int m_state = GRAPH_NONE;
    int m_bFileCapture = 0;
    int m_bPaused = 0;

    std::function<void()> m_notify;
    struct Events;
    Events* m_events;
};
