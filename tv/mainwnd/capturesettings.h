// The capture settings of the whole system (section Capture of the shared
// settings file): the record the recording panels and the capture dialogs
// pass around, how it is read and written, and the size and sound tables
// that turn its codes into formats.
#pragma once

#include <optional>
#include <string>

struct CaptureSettings {
    int CaptureAudio = 1;   // 1: record sound
    int AudioFormat = 0;    // 1 CD, 2 radio, 3 phone quality; 0 none chosen
    int ColorFormat = 0;    // 0 compressed (HJPG), 1 uncompressed RGB 24
    int VideoSize = 1;      // 0 176x144, 1 320x240, 2 640x480
    std::string FileName;   // the recording's file when names by time are off
    std::string FileCheck;  // the last file a recording panel named by time
    int nTimeLimit = 1;     // seconds, 1-30000
    int EnableTime = 0;     // 1: the time limit applies
    int bAudioDevice = 0;   // 1: the machine has a sound input; never stored
    int bFileCheck = 0;     // 1: name each recording by its start time

    friend bool operator==(const CaptureSettings&, const CaptureSettings&) = default;
};

// The viewer's working copy, which the capture dialogs edit in place.
extern CaptureSettings g_CaptureSettings;

// Reads the section now (nothing caches it); hasAudioDevice fills
// bAudioDevice. Missing keys give the defaults; the old Windows default of
// FileName ("C:\Capture.AVI") means the videos folder here.
CaptureSettings LoadCaptureSettings(bool hasAudioDevice);
// Writes every stored key; FileCheck and bAudioDevice are not written.
void SaveCaptureSettings(CaptureSettings settings);

inline constexpr int kTimeLimitMin = 1;
inline constexpr int kTimeLimitMax = 30000;

struct CaptureSize {
    int width;
    int height;
};
// Nothing for a code outside 0-2 (a hand-edited file).
std::optional<CaptureSize> CaptureSizeOf(int videoSize);

// The sizes a stored setting may ask for. A value the box does not offer (a
// hand-edited or damaged file) falls back to the default, so the viewer
// still starts and its dialogs can set a good value again.
// VideoSize: 0-2, anything else 1 (320x240).
int UsableVideoSize(int videoSize);
// BUFFER_WIDTH x BUFFER_HEIGHT: a size the box streams compressed (the
// preview decodes that stream), anything else 320x240.
CaptureSize UsablePreviewSize(int width, int height);
// The stored values through these rules; nothing is written back.
CaptureSize StoredPreviewSize();
int StoredVideoSize();

struct PcmFormat {
    int channels;
    int samplesPerSecond;
    int bitsPerSample;
};
// Nothing for a code outside 1-3; 0 means no sound.
std::optional<PcmFormat> PcmFormatOf(int audioFormat);

// The audio format a recording asks for: 0 without sound. Sound switched on
// with no quality chosen yet records in CD quality, as the dialog shows it,
// rather than silently recording none.
int RecordingAudioFormat(const CaptureSettings& settings);

// The snapshot folder, with the old Windows default ("c:\") meaning the
// pictures folder; it ends with a separator.
std::string SnapshotFolder();
