// What the recording panels ask of the viewer beyond IPanelHost: the capture
// settings and the capture graph's file capture. The panels sit below the
// viewer and reach both only through this interface; the viewer hands its
// implementation to SetRecordingHost() before the first recording panel is
// shown.
#pragma once

#include <functional>
#include <string>

// The part of the capture settings (section Capture) a recording reads.
struct RecordingSettings {
    int ColorFormat = 0;    // 0 compressed, 1 RGB 24
    int VideoSize = 1;      // 0 176x144, 1 320x240, 2 640x480
    std::string FileName;   // the fixed file, used when names by time are off
    std::string FileCheck;  // the last file named by time
    int nTimeLimit = 1;     // seconds
    int EnableTime = 0;     // 1: the time limit applies
    int bFileCheck = 0;     // 1: name each recording by its start time
    int AudioFormat = 0;    // the sound the recording asks for; 0 none
};

// The main window's graph: none (the stream is lost), the live layout or
// the recording layout.
enum class GraphLayout { None, Live, Recording };

class IRecordingHost {
public:
    virtual ~IRecordingHost() = default;

    // Reads the settings afresh (a scheduled recording stores its record just
    // before it starts). AudioFormat is already 0 when sound is off.
    virtual RecordingSettings LoadCaptureSettings() = 0;
    // Stores the whole record with this VideoSize.
    virtual void SaveCaptureSize(int videoSize) = 0;
    // The Capture Dialog, modal. When the user's choice makes the viewer
    // build the recording graph again, `beforeRebuild` runs first: the new
    // graph ends any file capture of the old one.
    virtual void RunCaptureDialog(const std::function<void()>& beforeRebuild) = 0;

    // The capture graph's recording. `owner` is the panel's recording
    // object: the graph keeps whose recording runs, so a panel stops or
    // pauses only its own, and learns there when its recording has ended
    // without it (a full disk, a lost stream, a rebuilt graph).
    virtual long GetCapturedFrames() = 0;
    // False when no recording started; the implementation has then told the
    // user why.
    virtual bool StartFileCapture(const std::string& fileName, int audioFormat, const void* owner) = 0;
    // True, having told the user why, when another panel's recording runs:
    // asked before anything else, so no question about a file comes first.
    virtual bool RefusesStartBy(const void* owner) = 0;
    virtual void StopFileCapture(const void* owner) = 0;
    virtual void PauseCapture(const void* owner, bool pause) = 0;
    virtual bool IsRecordingBy(const void* owner) = 0;
    // The frames in the file of owner's recording, running or the last one
    // that ended (then exactly what the file holds); -1 when the graph has
    // recorded nothing for owner since.
    virtual long FramesRecordedBy(const void* owner) = 0;
    virtual GraphLayout Layout() = 0;
};

void SetRecordingHost(IRecordingHost* host);
IRecordingHost* RecordingHost();
