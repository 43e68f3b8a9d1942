// The still grab: the frame-grab filter, its tap on the preview's tee and
// the wait for the next frame copied out of it.
#pragma once

#include "platform/types.h"

#include <functional>

#include <gst/gst.h>

class CaptureStillGrab {
public:
    // Told true before a still is waited for and false after: a hidden
    // picture lets frames through, and has the source deliver them, only
    // while a still is wanted.
    using WantFrames = std::function<void(bool wanted)>;
    explicit CaptureStillGrab(WantFrames wantFrames) : m_wantFrames(std::move(wantFrames)) {}

    // The grab filter's element; the graph makes it, adds it to its
    // preview layout and releases it with the others.
    GstElement*& Filter() { return m_filter; }
    // The tap's input on the filter, taken by each preview build; false
    // when the filter has none.
    bool TakeInput();
    GstPad* Input() const { return m_input; }
    void ReleaseInput();

    // As CCaptureGraph's, for a running preview.
    bool GetStillSize(int* width, int* height) const;
    BOOL GrabStill(BYTE* buffer, int width, int height);
    static void OnGrabDone();

private:
    WantFrames m_wantFrames;
    GstElement* m_filter = nullptr;
    GstPad* m_input = nullptr;
    bool m_inputRequested = false;
};
