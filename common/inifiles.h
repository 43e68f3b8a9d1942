// Names in the settings files: file names, sections, keys, and the defaults
// that every reader of a key shares. Section and key names are matched
// without regard to case, but they are written as the files have always
// spelled them (including the historic misspelling "ChennalInfo"), so files
// from an existing installation keep working.
//
// Where readers of one key use different defaults, no default is given here
// and each reader keeps its own (noted at the key).
#pragma once

#include "common/window_titles.h"
#include "platform/paths.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace ini {

// ---------------------------------------------------------------------------
// Files in the data folder, opened by bare name.
// ---------------------------------------------------------------------------

// The shared settings file. Some readers spelled it in lower case, which a
// case-insensitive file system forgave; here everyone uses this one name.
inline constexpr char kSettingsFile[] = "MORVIX2K.ini";
// Board facts left by the installation; read only.
inline constexpr char kBoardFile[] = "MORVIX99.INI";
inline constexpr char kChannelTableFile[] = "MORVIX2K.tbl";
inline constexpr char kChannelGroupFile[] = "CHGroup.dta";

// ---------------------------------------------------------------------------
// MORVIX2K.ini
// ---------------------------------------------------------------------------

namespace app {
inline constexpr char kSection[] = "APPLICATION_INFO";
// "1" once the TV viewer's hardware, graph and tuner are up; "0" while it
// starts and after it ends. The tray companion waits for "1".
inline constexpr char kEnable[] = "ENABLE";
// "1" when the tray companion started the viewer for a job: the job's stop
// then closes the viewer.
inline constexpr char kScheduleInit[] = "SCHEDULE_INIT";
inline constexpr int kScheduleInitDefault = 1;  // as the stop handler reads it
// Skin library file name, or "Default" for the programs' own bitmaps.
inline constexpr char kShellFile[] = "SHELL_FILE";
inline constexpr char kShellFileDefault[] = "Default";
// The TV viewer's window title as the other programs look it up.
inline constexpr char kWindowName[] = "WINDOW_NAME";
inline constexpr const char* kWindowNameDefault = kTvViewerTitle;
// The folder the programs keep their own files in (the schedule). The
// default the programs were written with names their installation folder;
// an installed system's program folder is never written, so here a missing
// key means the per-user data folder.
inline constexpr char kPathName[] = "PATH_NAME";
inline constexpr char kPathNameWindowsDefault[] = "C:\\QuilTV USB";
inline std::string PathNameDefault() { return quil::UserDataDirectory().string(); }
}  // namespace app

namespace hardware {
inline constexpr char kSection[] = "Hardware";
// 0: the panel family without FM button; non-zero: the family with it.
inline constexpr char kTunerStyle[] = "TunerStyle";
inline constexpr int kTunerStyleDefault = 0;
inline constexpr char kPalSecam[] = "PAL_SECAM";
inline constexpr int kPalSecamDefault = 0;
// 0 or 1 runs the tray companion's device watch and remote poller.
inline constexpr char kRemote[] = "Remote";
inline constexpr int kRemoteDefault = 1;
inline constexpr char kSoundType[] = "SoundType";
inline constexpr int kSoundTypeDefault = 0;
inline constexpr char kTunerSystem[] = "TunerSystem";
inline constexpr int kTunerSystemDefault = 0;
}  // namespace hardware

// The tuner object's section. The same section as kTvInfoUpper below (names
// compare without case); both spellings are kept as the code wrote them.
namespace tvinfo {
inline constexpr char kSection[] = "TVInfo";
inline constexpr char kChannelType[] = "ChannelType";
inline constexpr char kChannelTypeAir[] = "AIR";
inline constexpr char kChannelTypeCable[] = "CABLE";
inline constexpr const char* kChannelTypeDefault = kChannelTypeAir;
inline constexpr char kChannelAir[] = "Channel_AIR";
inline constexpr char kChannelCable[] = "Channel_CABLE";
inline constexpr int kChannelDefault = 1;
inline constexpr char kCountryName[] = "CountryName";
inline constexpr char kCountryNameDefault[] = "Taiwan(NTSC)";
inline constexpr char kFirstTime[] = "FirstTime";
inline constexpr int kFirstTimeDefault = 9;
inline constexpr char kAutoScan[] = "AutoScan";
inline constexpr int kAutoScanDefault = 1;
inline constexpr char kLockCountAir[] = "LockCountAir";
inline constexpr char kLockCountCable[] = "LockCountCable";
inline constexpr int kLockCountDefault = 0;
}  // namespace tvinfo

namespace tvinfo_upper {
inline constexpr char kSection[] = "TVINFO";
// The user wants the skin frame around the video.
inline constexpr char kFrameEnable[] = "FRM_ENABLE";
inline constexpr int kFrameEnableDefault = 1;
// Video standard names per input ("NTSC", "NTSCJ", "PALM", "SECAMDK",
// "SECAM", "PALBG", "PALI", "PALDK").
inline constexpr char kTvSystem[] = "TVSYSTEM";
inline constexpr char kExternSystem[] = "EXTERNSYSTEM";
inline constexpr char kSVideoSystem[] = "S_VIDEOSYSTEM";
inline constexpr char kVideoSystemDefault[] = "NTSC";
// The CD-audio panel's volume level, 0-32.
inline constexpr char kCdVolume[] = "CDVolume";
inline constexpr int kCdVolumeDefault = 10;
}  // namespace tvinfo_upper

// Favourite channels, 20 per band; 255 marks an empty favourite.
namespace favorites {
inline constexpr char kSection[] = "FavoriteInfo";
inline constexpr int kCount = 20;
inline constexpr int kEmptyDefault = 255;
inline constexpr std::array<const char*, kCount> kAirKeys{
    "FavoriteA1",  "FavoriteA2",  "FavoriteA3",  "FavoriteA4",  "FavoriteA5",  "FavoriteA6",  "FavoriteA7",
    "FavoriteA8",  "FavoriteA9",  "FavoriteA10", "FavoriteA11", "FavoriteA12", "FavoriteA13", "FavoriteA14",
    "FavoriteA15", "FavoriteA16", "FavoriteA17", "FavoriteA18", "FavoriteA19", "FavoriteA20",
};
inline constexpr std::array<const char*, kCount> kCableKeys{
    "FavoriteC1",  "FavoriteC2",  "FavoriteC3",  "FavoriteC4",  "FavoriteC5",  "FavoriteC6",  "FavoriteC7",
    "FavoriteC8",  "FavoriteC9",  "FavoriteC10", "FavoriteC11", "FavoriteC12", "FavoriteC13", "FavoriteC14",
    "FavoriteC15", "FavoriteC16", "FavoriteC17", "FavoriteC18", "FavoriteC19", "FavoriteC20",
};
// Favourite n (1-20) of a band; nullptr outside that range.
constexpr const char* AirKey(int n)
{
    return n >= 1 && n <= kCount ? kAirKeys[static_cast<std::size_t>(n - 1)] : nullptr;
}
constexpr const char* CableKey(int n)
{
    return n >= 1 && n <= kCount ? kCableKeys[static_cast<std::size_t>(n - 1)] : nullptr;
}
}  // namespace favorites

namespace hw_info {
inline constexpr char kSection[] = "HW_INFO";
inline constexpr char kVideoSource[] = "VIDEO_SOURCE";
inline constexpr char kAudioType[] = "AUDIO_TYPE";
inline constexpr char kVolumeNumber[] = "VOLUME_NUMBER";
inline constexpr int kVolumeNumberDefault = 10;
}  // namespace hw_info

// The TV viewer's client rectangle: TOP and LEFT are the position, RIGHT and
// BOTTOM hold the width and height (not the far edges).
namespace winsize {
inline constexpr char kSection[] = "WINSIZE";
inline constexpr char kTop[] = "TOP";
inline constexpr char kLeft[] = "LEFT";
inline constexpr char kRight[] = "RIGHT";
inline constexpr char kBottom[] = "BOTTOM";
inline constexpr int kTopDefault = 100;
inline constexpr int kLeftDefault = 100;
inline constexpr int kWidthDefault = 640;
inline constexpr int kHeightDefault = 480;
// Smaller than a picture anyone could watch.
inline constexpr int kMinWidth = 80;
inline constexpr int kMinHeight = 60;
// The largest size when no screen tells.
inline constexpr int kMaxExtentWithoutScreen = 8192;

// Whether a saved size is one the viewer's window could have had: at least
// the minimum and no larger than the screens taken together (`screensWidth`
// and `screensHeight`, 0 when unknown). Another size (a damaged or
// hand-edited file) gives way to the defaults, and the defaults are what is
// saved next.
inline bool IsUsableSize(int width, int height, int screensWidth, int screensHeight)
{
    const int maxWidth = screensWidth > 0 ? std::max(screensWidth, kWidthDefault) : kMaxExtentWithoutScreen;
    const int maxHeight = screensHeight > 0 ? std::max(screensHeight, kHeightDefault) : kMaxExtentWithoutScreen;
    return width >= kMinWidth && width <= maxWidth && height >= kMinHeight && height <= maxHeight;
}
}  // namespace winsize

// Preview stream size: 320 x 240 or 640 x 480.
namespace view_info {
inline constexpr char kSection[] = "VIEW_INFO";
inline constexpr char kBufferWidth[] = "BUFFER_WIDTH";
inline constexpr char kBufferHeight[] = "BUFFER_HEIGHT";
inline constexpr int kBufferWidthDefault = 320;
inline constexpr int kBufferHeightDefault = 240;
}  // namespace view_info

namespace vga {
inline constexpr char kSection[] = "VGA";
// The key name holds a blank.
inline constexpr char kTroubleCheck[] = "TROUBLE CHECK";
inline constexpr int kTroubleCheckDefault = 0;
}  // namespace vga

// Capture settings. The schedule trigger writes FileName and bFileCheck just
// before it starts a recording job.
namespace capture {
inline constexpr char kSection[] = "Capture";
// 0 compressed, 1 uncompressed. Readers differ: loading the capture record
// defaults to 0, one recording panel's size button to 1.
inline constexpr char kColorFormat[] = "ColorFormat";
// 0: 176 x 144, 1: 320 x 240, 2: 640 x 480.
inline constexpr char kVideoSize[] = "VideoSize";
inline constexpr int kVideoSizeDefault = 1;
inline constexpr char kAudioFormat[] = "AudioFormat";
inline constexpr int kAudioFormatDefault = 0;
inline constexpr char kCaptureAudio[] = "CaptureAudio";
inline constexpr int kCaptureAudioDefault = 1;
// The recording's file. The Windows default sat in the drive root; here it
// is in the videos folder.
inline constexpr char kFileName[] = "FileName";
inline constexpr char kFileNameWindowsDefault[] = "C:\\Capture.AVI";
inline std::string FileNameDefault() { return (quil::VideosDirectory() / "Capture.AVI").string(); }
inline constexpr char kEnableTime[] = "EnableTime";
inline constexpr int kEnableTimeDefault = 0;
// Seconds, 1-30000.
inline constexpr char kTimeLimit[] = "nTimeLimit";
inline constexpr int kTimeLimitDefault = 1;
// 1: name each recording by its start time instead of FileName.
inline constexpr char kNameByTime[] = "bFileCheck";
inline constexpr int kNameByTimeDefault = 0;
// The last name made from the time of day.
inline constexpr char kTimeFileName[] = "FileCheck";
inline constexpr char kTimeFileNameDefault[] = "";
}  // namespace capture

// Snapshots.
namespace snapshots {
inline constexpr char kSection[] = "DareRUD";
// Folder of the snapshots; names are appended directly, so it ends with a
// separator. The Windows default was the drive root; here it is a folder of
// the programs' own, since the album deletes every snapshot it lists when it
// is turned off. A folder the person names is used as it stands.
inline constexpr char kSnapDir[] = "SnapDir";
inline constexpr char kSnapDirWindowsDefault[] = "c:\\";
inline std::string SnapDirDefault()
{
    std::string dir = quil::SnapshotDirectory().string();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}
// Full path of the newest snapshot.
inline constexpr char kSnapFile[] = "SnapFile";
inline constexpr char kSnapFileDefault[] = "";
// Pictures per snapshot command (1-30) and seconds between them (1-15).
inline constexpr char kSnapFrames[] = "SNAPFrame";
inline constexpr char kSnapInterval[] = "SNAPIntervalTime";
inline constexpr int kSnapFramesDefault = 1;
inline constexpr int kSnapIntervalDefault = 1;
}  // namespace snapshots

// FM radio presets and state.
namespace fm_tuner {
inline constexpr char kSection[] = "FM Tuner";
inline constexpr int kPresetCount = 20;
// The current preset, 1-20.
inline constexpr char kCurrent[] = "Current";
inline constexpr int kCurrentDefault = 1;
// Channel1 .. Channel20: preset frequencies in 10 kHz units.
inline constexpr std::array<const char*, kPresetCount> kFrequencyKeys{
    "Channel1",  "Channel2",  "Channel3",  "Channel4",  "Channel5",  "Channel6",  "Channel7",
    "Channel8",  "Channel9",  "Channel10", "Channel11", "Channel12", "Channel13", "Channel14",
    "Channel15", "Channel16", "Channel17", "Channel18", "Channel19", "Channel20",
};
inline constexpr int kFrequencyDefault = 9000;
// ChennalInfo1 .. ChennalInfo20: preset names, as existing files spell them.
inline constexpr std::array<const char*, kPresetCount> kNameKeys{
    "ChennalInfo1",  "ChennalInfo2",  "ChennalInfo3",  "ChennalInfo4",  "ChennalInfo5",
    "ChennalInfo6",  "ChennalInfo7",  "ChennalInfo8",  "ChennalInfo9",  "ChennalInfo10",
    "ChennalInfo11", "ChennalInfo12", "ChennalInfo13", "ChennalInfo14", "ChennalInfo15",
    "ChennalInfo16", "ChennalInfo17", "ChennalInfo18", "ChennalInfo19", "ChennalInfo20",
};
inline constexpr char kNameDefault[] = "";
// Preset n (1-20); nullptr outside that range.
constexpr const char* FrequencyKey(int n)
{
    return n >= 1 && n <= kPresetCount ? kFrequencyKeys[static_cast<std::size_t>(n - 1)] : nullptr;
}
constexpr const char* NameKey(int n)
{
    return n >= 1 && n <= kPresetCount ? kNameKeys[static_cast<std::size_t>(n - 1)] : nullptr;
}
// FM volume, 0-22.
inline constexpr char kVolume[] = "Vol";
inline constexpr int kVolumeDefault = 7;
// Written 0, never read.
inline constexpr char kMute[] = "Mute";
// Number pad: 0 by frequency, 1 by preset number.
inline constexpr char kPadMode[] = "b_ByFreqCh";
inline constexpr int kPadModeDefault = 0;
}  // namespace fm_tuner

// FM band edges in 10 kHz units; written by the installation only.
namespace fm {
inline constexpr char kSection[] = "FM";
inline constexpr char kHigh[] = "Hi";
inline constexpr char kLow[] = "Low";
inline constexpr int kHighDefault = 10800;
inline constexpr int kLowDefault = 8750;
}  // namespace fm

namespace album {
inline constexpr char kSection[] = "Album";
// Folder under which "Save As" keeps its "Picture" folder; nothing in the
// system writes it. The Windows default was the installation folder, which
// here is no place for the user's pictures: the pictures folder stands in.
inline constexpr char kAppPath[] = "AppPath";
inline constexpr char kAppPathWindowsDefault[] = "C:\\QuilTV USB";
inline std::string AppPathDefault() { return quil::PicturesDirectory().string(); }
}  // namespace album

// ---------------------------------------------------------------------------
// MORVIX99.INI (board facts; the system never writes it)
// ---------------------------------------------------------------------------

namespace board {
inline constexpr char kHardwareSection[] = "Hardware";
inline constexpr char kTunerBrand[] = "TunerBrand";
inline constexpr int kTunerBrandDefault = 2;
inline constexpr char kTunerSystem[] = "TunerSystem";
inline constexpr int kTunerSystemDefault = 0;
inline constexpr char kTunerStyle[] = "TunerStyle";
inline constexpr int kTunerStyleDefault = 0;
inline constexpr char kSoundType[] = "SoundType";
inline constexpr int kSoundTypeDefault = 0;

inline constexpr char kProductSection[] = "PRODUCTINFO";
// Same key name as in the Hardware section, different meaning: non-zero
// when the board has a stereo module the probes cannot see.
inline constexpr char kProductSoundType[] = "SoundType";
inline constexpr int kProductSoundTypeDefault = 0;
}  // namespace board

// ---------------------------------------------------------------------------
// Files in the installation folder named by PATH_NAME.
// ---------------------------------------------------------------------------

// A file in the PATH_NAME folder, written as the settings store folders
// (with '\' separators; the paths helpers accept them). A folder that
// already ends with a separator, such as the drive root "C:\", gets the
// name directly; any other folder gets a '\' first. An empty folder names
// the file alone.
inline std::string JoinPathName(std::string_view folder, std::string_view fileName)
{
    std::string path(folder);
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += fileName;
    return path;
}

}  // namespace ini
