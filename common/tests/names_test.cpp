/*
 * Pins identifiers and texts that must match what other programs and existing settings files
 * already use, so most expectations are spelled out as literals. The grab filter tests map each
 * command GUID to a kind and a stream and check that the mapping has no collisions. The settings
 * tests cover numbered keys, shared default texts, the limits on a saved window size and the
 * default folders. The folder defaults depend on environment variables, which their test sets and
 * clears itself.
 */
#include "common/grabfilter_ids.h"
#include "common/inifiles.h"
#include "common/window_titles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace {

TEST(GrabFilterIds, EveryCommandNamesOneKindAndStream)
{
    struct Case {
        IID iid;
        GrabCommandKind kind;
        GrabStream stream;
        const char* text;
    };
    // The GUIDs differ in few places. The buffer commands for preview and still images both end in
    // 9685-00600896A796 and differ in the middle groups alone, so a lookup has to compare the
    // whole value.
    const Case cases[] = {
        {IID_PreviewInBuffer, GrabCommandKind::Buffer, GrabStream::Preview, "{00000000-2884-11D2-9685-00600896A796}"},
        {IID_CaptureInLength, GrabCommandKind::Length, GrabStream::Capture, "{00000000-0000-11D2-9685-00600896A797}"},
        {IID_StillImageInBuffer, GrabCommandKind::Buffer, GrabStream::StillImage,
         "{00000000-0000-0000-9685-00600896A796}"},
        {IID_VBIInLength, GrabCommandKind::Length, GrabStream::VBI, "{00000000-0000-0000-0085-00600896A797}"},
        {IID_CaptureInGrabOn, GrabCommandKind::GrabOn, GrabStream::Capture, "{00000000-0000-0000-0000-00000896A796}"},
        {IID_VBIInGrabOff, GrabCommandKind::GrabOff, GrabStream::VBI, "{00000000-0000-0000-0000-00000000A797}"},
        {IID_StillImageInCallback, GrabCommandKind::Callback, GrabStream::StillImage,
         "{00000000-0000-0000-0000-000000000098}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatGuid(c.iid), c.text);
        const auto cmd = FindGrabCommand(c.iid);
        ASSERT_TRUE(cmd.has_value());
        EXPECT_EQ(cmd->kind, c.kind);
        EXPECT_EQ(cmd->stream, c.stream);
    }
    EXPECT_EQ(FormatGuid(CLSID_QuilBase), "{D4C5C2A0-5894-11D2-9685-0080ADB66F57}");
    // A well-formed GUID that is not a command must give no result, so callers have to test the
    // optional before using it.
    EXPECT_FALSE(FindGrabCommand(CLSID_QuilBase).has_value());
    EXPECT_FALSE(FindGrabCommand(GUID_NULL).has_value());
}

// Five kinds times four streams make twenty commands. The size of the first set catches two names
// sharing one GUID, and the size of the second catches two GUIDs resolving to the same kind and
// stream.
TEST(GrabFilterIds, AllTwentyCommandsAreDistinctAndFound)
{
    std::set<std::pair<int, int>> seen;
    std::set<GUID> ids = {
        IID_PreviewInBuffer,    IID_PreviewInLength,     IID_CaptureInBuffer,      IID_CaptureInLength,
        IID_StillImageInBuffer, IID_StillImageInLength,  IID_VBIInBuffer,          IID_VBIInLength,
        IID_PreviewInGrabOn,    IID_PreviewInGrabOff,    IID_CaptureInGrabOn,      IID_CaptureInGrabOff,
        IID_StillImageInGrabOn, IID_StillImageInGrabOff, IID_VBIInGrabOn,          IID_VBIInGrabOff,
        IID_PreviewInCallback,  IID_CaptureInCallback,   IID_StillImageInCallback, IID_VBIInCallback,
    };
    EXPECT_EQ(ids.size(), 20u);
    for (const GUID& id : ids) {
        const auto cmd = FindGrabCommand(id);
        ASSERT_TRUE(cmd.has_value()) << FormatGuid(id);
        seen.insert({static_cast<int>(cmd->kind), static_cast<int>(cmd->stream)});
    }
    EXPECT_EQ(seen.size(), 20u) << "two identifiers map to the same command";
}

TEST(IniNames, NumberedKeysAreSpelledAsStored)
{
    // The spelling "Chennal" is the one in stored files. Correcting it would leave existing
    // station names unread.
    EXPECT_STREQ(ini::fm_tuner::NameKey(1), "ChennalInfo1");
    EXPECT_STREQ(ini::fm_tuner::NameKey(20), "ChennalInfo20");
    EXPECT_STREQ(ini::fm_tuner::FrequencyKey(13), "Channel13");
    EXPECT_STREQ(ini::favorites::AirKey(7), "FavoriteA7");
    EXPECT_STREQ(ini::favorites::CableKey(20), "FavoriteC20");
    // Key numbers start at 1 and end at 20. Outside that range the functions return a null
    // pointer, which callers must check before using it as a key name.
    for (int n : {0, 21, -1}) {
        EXPECT_EQ(ini::fm_tuner::NameKey(n), nullptr) << n;
        EXPECT_EQ(ini::fm_tuner::FrequencyKey(n), nullptr) << n;
        EXPECT_EQ(ini::favorites::AirKey(n), nullptr) << n;
        EXPECT_EQ(ini::favorites::CableKey(n), nullptr) << n;
    }
    for (int n = 1; n <= 20; ++n) {
        // Comparing with a std::string compares the text, whereas two plain char pointers would be
        // compared by address.
        EXPECT_EQ(ini::fm_tuner::NameKey(n), "ChennalInfo" + std::to_string(n));
        EXPECT_EQ(ini::favorites::AirKey(n), "FavoriteA" + std::to_string(n));
    }
}

TEST(IniNames, SharedDefaults)
{
    EXPECT_STREQ(ini::app::kWindowNameDefault, "MORVIX VIEW 2K");
    // The stored default and the viewer's title are separate constants that have to hold the same
    // text, so a change to one needs the other.
    EXPECT_STREQ(ini::app::kWindowNameDefault, kTvViewerTitle);
    EXPECT_STREQ(ini::vga::kTroubleCheck, "TROUBLE CHECK");
}

// Saved window sizes no viewer window could have had give way to the
// defaults: a 32767 x 1 or 100000 x 100000 window never comes back.
TEST(IniNames, SavedWindowSizesMustFitTheScreens)
{
    struct Case {
        int width, height, screensWidth, screensHeight;
        bool usable;
    };
    // The limits are those of all screens together, so 3840 wide passes when they span 3840, and
    // 1921 fails on 1920. 640 x 480 passes even on 320 x 240 screens. When the screen size is
    // given as 0 x 0, 8192 is still accepted and 8193 is not. Widths of 79, 0 and -640 show that
    // there is a lower bound too.
    const Case cases[] = {
        {640, 480, 1920, 1080, true},
        {1920, 1080, 1920, 1080, true},
        {3840, 1080, 3840, 1080, true},
        {100000, 0, 1920, 1080, false},
        {100000, 100000, 1920, 1080, false},
        {1921, 600, 1920, 1080, false},
        {0, 480, 1920, 1080, false},
        {-640, 480, 1920, 1080, false},
        {640, 480, 320, 240, true},
        {8192, 8192, 0, 0, true},
        {8193, 600, 0, 0, false},
        {79, 480, 1920, 1080, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini::winsize::IsUsableSize(c.width, c.height, c.screensWidth, c.screensHeight), c.usable)
            << c.width << "x" << c.height << " on " << c.screensWidth << "x" << c.screensHeight;
}

// Defaults that named Windows folders become this machine's folders.
TEST(IniNames, FolderDefaultsFollowThisMachinesFolders)
{
    struct Env {
        const char* name;
        const char* value;
    };
    const Env env[] = {{"MORVIX_INSTALLDIR", "/opt/quiltv"},           {"MORVIX_WINDIR", ""},
                       {"XDG_DATA_HOME", "/tmp/quil-names-test-data"}, {"MORVIX_VIDEOS_DIR", "/home/u/Videos"},
                       {"MORVIX_PICTURES_DIR", "/home/u/Pictures"},    {"XDG_CACHE_HOME", "/home/u/.cache"}};
    // A variable that failed to be set would let the real user's folders into the results, so the
    // test stops there.
    for (const Env& e : env) ASSERT_EQ(setenv(e.name, e.value, 1), 0);

    // The programs' own files go to a folder the user can write, never to
    // the installed program folder.
    EXPECT_EQ(ini::app::PathNameDefault(), "/tmp/quil-names-test-data/quiltv");
    // The default is worked out again on each call: once this variable names a folder, the same
    // function returns that folder as it is, with no "quiltv" added.
    ASSERT_EQ(setenv("MORVIX_WINDIR", "/tmp/quil-names-test-win", 1), 0);
    EXPECT_EQ(ini::app::PathNameDefault(), "/tmp/quil-names-test-win");
    EXPECT_EQ(ini::capture::FileNameDefault(), "/home/u/Videos/Capture.AVI");
    // Snapshot names are appended to the folder directly; the album deletes
    // them, so they stay out of the pictures folder.
    EXPECT_EQ(ini::snapshots::SnapDirDefault(), "/home/u/.cache/quiltv/snapshots/");
    EXPECT_EQ(ini::album::AppPathDefault(), "/home/u/Pictures");

    // The variables belong to the whole process, so they are cleared before another test can pick
    // up these folders.
    for (const Env& e : env) unsetenv(e.name);
    std::filesystem::remove_all("/tmp/quil-names-test-data");
    std::filesystem::remove_all("/tmp/quil-names-test-win");
}

}  // namespace
