/*
 * Reads and writes the capture section of the settings file, and turns the codes kept there into
 * pixel sizes and PCM formats. Loading goes through the small read helpers, which fill in
 * defaults, and the stored sizes then pass the Usable functions, so a damaged value is replaced
 * before a caller sees it. Saving writes field by field without checks. To change one setting,
 * load the record, alter the field and save the whole of it.
 */
#include "tv/mainwnd/capturesettings.h"

#include "common/inifiles.h"
#include "platform/profile.h"
#include "service/stream_formats.h"

#include <QString>

CaptureSettings g_CaptureSettings;

namespace {

constexpr const char* kIni = ini::kSettingsFile;
namespace key = ini::capture;

// Longest name a reader takes (the historic MAX_PATH buffers).
constexpr std::size_t kMaxPathChars = 260;

// No range is checked here. LoadCaptureSettings filters the video size through StoredVideoSize,
// while the colour format, audio format and time limit reach the record as stored.
int ReadInt(const char* name, int defaultValue)
{
    return static_cast<int>(GetPrivateProfileInt(key::kSection, name, defaultValue, kIni));
}

std::string ReadText(const char* name, const std::string& defaultValue, std::size_t limit)
{
    std::string value = GetProfileStringValue(key::kSection, name, defaultValue, kIni);
    // The limit counts a C buffer's terminator, so 260 keeps at most 259 bytes. It must not be 0:
    // the unsigned subtraction would wrap round and nothing would be cut.
    if (value.size() > limit - 1) value.resize(limit - 1);
    return value;
}

void WriteText(const char* name, const std::string& value)
{
    WritePrivateProfileString(key::kSection, name, value.c_str(), kIni);
}

bool SameIgnoringCase(const std::string& a, const char* b)
{
    return QString::fromStdString(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

CaptureSettings LoadCaptureSettings(bool hasAudioDevice)
{
    CaptureSettings s;
    s.ColorFormat = ReadInt(key::kColorFormat, 0);
    s.VideoSize = StoredVideoSize();
    s.EnableTime = ReadInt(key::kEnableTime, key::kEnableTimeDefault);
    s.nTimeLimit = ReadInt(key::kTimeLimit, key::kTimeLimitDefault);
    s.AudioFormat = ReadInt(key::kAudioFormat, key::kAudioFormatDefault);
    s.CaptureAudio = ReadInt(key::kCaptureAudio, key::kCaptureAudioDefault);
    s.FileName = ReadText(key::kFileName, key::FileNameDefault(), kMaxPathChars);
    // Case is ignored, so a stored c:\capture.avi is replaced as well; other paths are kept.
    if (SameIgnoringCase(s.FileName, key::kFileNameWindowsDefault)) s.FileName = key::FileNameDefault();
    s.FileCheck = ReadText(key::kTimeFileName, key::kTimeFileNameDefault, kMaxPathChars);
    s.bAudioDevice = hasAudioDevice ? 1 : 0;
    s.bFileCheck = ReadInt(key::kNameByTime, key::kNameByTimeDefault);
    return s;
}

void SaveCaptureSettings(CaptureSettings s)
{
    // Flags are normalised on the way out: an EnableTime of 5 is stored as 1.
    auto flag = [](int value) { return std::string(value != 0 ? "1" : "0"); };
    WriteText(key::kColorFormat, std::to_string(s.ColorFormat));
    WriteText(key::kVideoSize, std::to_string(s.VideoSize));
    WriteText(key::kAudioFormat, std::to_string(s.AudioFormat));
    WriteText(key::kFileName, s.FileName);
    WriteText(key::kEnableTime, flag(s.EnableTime));
    WriteText(key::kCaptureAudio, flag(s.CaptureAudio));
    WriteText(key::kTimeLimit, std::to_string(s.nTimeLimit));
    WriteText(key::kNameByTime, flag(s.bFileCheck));
}

std::optional<CaptureSize> CaptureSizeOf(int videoSize)
{
    switch (videoSize) {
    case 0: return CaptureSize{176, 144};
    case 1: return CaptureSize{320, 240};
    case 2: return CaptureSize{640, 480};
    default: return std::nullopt;
    }
}

// The default is returned unchecked, so it must itself be a code that CaptureSizeOf knows.
int UsableVideoSize(int videoSize) { return CaptureSizeOf(videoSize) ? videoSize : ini::capture::kVideoSizeDefault; }

CaptureSize UsablePreviewSize(int width, int height)
{
    // Width and height are looked up as a pair. If the pair is unknown both are replaced, so a
    // stored width is never joined to a default height.
    if (quil::svc::FindStreamFormat(quil::svc::FormatKind::Hjpg, width, height)) return {width, height};
    return {ini::view_info::kBufferWidthDefault, ini::view_info::kBufferHeightDefault};
}

CaptureSize StoredPreviewSize()
{
    namespace view = ini::view_info;
    const auto read = [](const char* name, int defaultValue) {
        return static_cast<int>(GetPrivateProfileInt(view::kSection, name, defaultValue, kIni));
    };
    return UsablePreviewSize(read(view::kBufferWidth, view::kBufferWidthDefault),
                             read(view::kBufferHeight, view::kBufferHeightDefault));
}

int StoredVideoSize() { return UsableVideoSize(ReadInt(key::kVideoSize, key::kVideoSizeDefault)); }

std::optional<PcmFormat> PcmFormatOf(int audioFormat)
{
    switch (audioFormat) {
    // As a data rate, this is 2 x 44100 x 2 = 176400 bytes a second.
    case 1: return PcmFormat{2, 44100, 16};
    case 2: return PcmFormat{1, 22050, 8};
    case 3: return PcmFormat{1, 11025, 8};
    default: return std::nullopt;
    }
}

int RecordingAudioFormat(const CaptureSettings& settings)
{
    if (settings.CaptureAudio == 0) return 0;
    // With sound on, 0 becomes 1 and 3 stays 3; a code above 3 also passes unchanged, and
    // PcmFormatOf then yields nothing for it.
    return settings.AudioFormat == 0 ? 1 : settings.AudioFormat;
}

std::string SnapshotFolder()
{
    namespace snap = ini::snapshots;
    std::string dir = GetProfileStringValue(snap::kSection, snap::kSnapDir, snap::SnapDirDefault(), kIni);
    if (dir.size() > 255) dir.resize(255);
    // An empty value also gets the default folder.
    if (SameIgnoringCase(dir, snap::kSnapDirWindowsDefault) || dir.empty()) dir = snap::SnapDirDefault();
    return dir;
}
