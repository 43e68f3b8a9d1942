// The viewer and the album as a person has them on a desktop: the device
// service on its emulated box, the TV viewer and the album it starts, on a
// private X display with a window manager (openbox) and a session bus of the
// test's own. The test acts as the remote control does (window messages on
// the bus) and reads what the person would see and hear: the window
// stacking, the panels' pixels and the box's sound source through the
// hardware library.
#include "common/inifiles.h"
#include "common/messages.h"
#include "common/window_titles.h"
#include "platform/profile.h"
#include "platform/windowbus.h"
#include "testing/box_chips.h"
#include "testing/media_probe.h"
#include "testing/qt_app.h"
#include "testing/temp_dir.h"
#include "testing/viewer_service_fixture.h"
#include "testing/wait.h"
#include "testing/x_desktop.h"
#include "testing/xvfb_display.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quil::test::WaitUntil;

// Each wait is bounded on its own, for a loaded machine.
constexpr auto kLimit = 30s;
constexpr int kSavedChannel = 4;
constexpr int kSoundMute = SOUND_SOURCE_MUTE;
constexpr int kSoundFm = SOUND_SOURCE_FM;
const char kFmPanelTitle[] = "USB FM Panel";
const char kStripTitle[] = "USB FullScreen Panel";

const quil::test::XvfbDisplay* g_display = nullptr;

// xdotool on the windows whose title matches `title`. Its search walks
// every window and fails when one goes away under it (a message box just
// closed, a tooltip), so the command is given again until the tree has
// settled.
::testing::AssertionResult XdotoolOnWindow(const std::string& title, const std::vector<std::string>& actions)
{
    std::vector<std::string> args{"search", "--name", title};
    args.insert(args.end(), actions.begin(), actions.end());
    return WaitUntil([&] { return quil::test::Xdotool(g_display->Name(), args); }, kLimit,
                     "xdotool " + actions.front() + " on " + title);
}

std::string Joined(const std::vector<std::string>& titles)
{
    std::string text;
    for (const auto& t : titles) text += "\"" + t + "\" ";
    return text;
}

using quil::viewer_test::ChipReader;

// A window just mapped shows its plain background until its first paint
// reaches the server; the parts of a panel's face the tests read are never
// one colour.
bool Painted(const std::vector<std::uint32_t>& pixels)
{
    return !pixels.empty() && std::any_of(pixels.begin(), pixels.end(), [&](auto p) { return p != pixels[0]; });
}

// A paint can reach the server in more than one request (Qt puts a large
// area in strips), and a read between them is painted but not whole: a
// picture kept to compare with later is taken once two reads a poll apart
// agree. `last` holds the newest read.
template <class Read>
bool PaintedAndSettled(std::vector<std::uint32_t>& last, Read read)
{
    std::vector<std::uint32_t> now = read();
    const bool settled = Painted(now) && now == last;
    last = std::move(now);
    return settled;
}

class ViewerOnDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(g_display->Name().empty()) << g_display->Error();
        const char* bin = std::getenv("QUIL_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        m_bin = bin;
        for (const char* program : {"tavrel", "album", "usbhv3310"})
            ASSERT_TRUE(fs::exists(m_bin / program)) << program << " is not built";
        fs::create_directories(m_folders.Data() / "pictures");
        ::setenv("MORVIX_PICTURES_DIR", (m_folders.Data() / "pictures").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_folders.Data() / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (m_folders.Data() / "cache").c_str(), 1);
        ::setenv("MORVIX_VIDEOS_DIR", Videos().c_str(), 1);
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "no session bus of the test's own";
        ASSERT_TRUE(quil::viewer_test::PrepareSetUpViewer(m_bin, m_folders.Data(), kSavedChannel));
        ASSERT_TRUE(m_service.Start(m_bin, std::chrono::duration_cast<std::chrono::milliseconds>(kLimit)));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(g_display->Name()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (!m_pathFirst.empty())
            environment.insert(QStringLiteral("PATH"),
                               QString::fromStdString(m_pathFirst.string() + ":") + environment.value("PATH"));
        m_viewer.setProcessEnvironment(environment);
        m_viewer.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString viewer = QString::fromStdString((m_bin / "tavrel").string());
        if (m_startFileSizeLimit > 0)
            m_viewer.start(QStringLiteral("prlimit"),
                           {QStringLiteral("--fsize=%1").arg(m_startFileSizeLimit), QStringLiteral("--"), viewer});
        else
            m_viewer.start(viewer, {});
        ASSERT_TRUE(m_viewer.waitForStarted(10000));
        ASSERT_TRUE(WaitUntil(
            [] { return GetProfileStringValue(ini::app::kSection, ini::app::kEnable, "", ini::kSettingsFile) == "1"; },
            kLimit, "the viewer is ready"));
        ASSERT_TRUE(WaitUntil([&] { return Top() == kTvViewerCreatedTitle; }, kLimit, "the viewer's window shows"));
    }

    void TearDown() override
    {
        // The album the viewer started runs on after it; the one on this
        // test's display is the test's to end.
        const int album = quil::test::WindowProcess(g_display->Name(), kAlbumTitle);
        if (album > 0) ::kill(album, SIGTERM);
        if (m_viewer.state() == QProcess::Running) {
            m_viewer.terminate();
            if (!m_viewer.waitForFinished(10000)) m_viewer.kill();
        }
        for (const char* name : {"MORVIX_PICTURES_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "MORVIX_VIDEOS_DIR"})
            ::unsetenv(name);
    }

    // The remote's command, as the tray companion posts it.
    void Remote(int command, int parameter = 0)
    {
        const quil::WindowHandle viewer = quil::FindWindow(kTvViewerTitle);
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(quil::PostMessage(viewer, WM_REMOTE_COMMAND, static_cast<WPARAM>(command), parameter));
    }
    void ModeSwitch(int mode)
    {
        const quil::WindowHandle viewer = quil::FindWindow(kTvViewerTitle);
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(quil::PostMessage(viewer, WM_MODE_SWITCH, static_cast<WPARAM>(mode), 0));
    }
    std::vector<std::string> Stacking() const { return quil::test::StackingTitles(g_display->Name()); }
    std::string Top() const
    {
        const auto titles = Stacking();
        return titles.empty() ? std::string() : titles.back();
    }
    // Whether `upper` lies above `lower` in the stacking order.
    bool Above(const std::string& upper, const std::string& lower) const
    {
        const auto titles = Stacking();
        const auto u = std::find(titles.begin(), titles.end(), upper);
        const auto l = std::find(titles.begin(), titles.end(), lower);
        return u != titles.end() && l != titles.end() && u > l;
    }
    // The person clicks the viewer: it comes in front of the album. An
    // album just started is called forward once more when the viewer finds
    // its window, and that call may reach the window manager after the
    // click; the album then has the keys again, and the person clicks again.
    void ActivateViewer()
    {
        // --sync: xdotool returns once the viewer has the keys.
        const auto click = [&] {
            return quil::test::Xdotool(
                g_display->Name(),
                {"search", "--name", std::string("^") + kTvViewerCreatedTitle + "$", "windowactivate", "--sync"});
        };
        ASSERT_TRUE(XdotoolOnWindow(std::string("^") + kTvViewerCreatedTitle + "$", {"windowactivate", "--sync"}));
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (Above(kTvViewerCreatedTitle, kAlbumTitle)) return true;
                if (quil::test::ActiveWindowTitle(g_display->Name()) != kTvViewerCreatedTitle) click();
                return false;
            },
            kLimit, "the viewer is in front of the album"));
    }
    std::string Snapshot() const
    {
        return GetProfileStringValue(ini::snapshots::kSection, ini::snapshots::kSnapFile, "", ini::kSettingsFile);
    }

    fs::path Videos() const { return m_folders.Data() / "videos"; }
    // The windows titled `title`: a message box of a program bears the
    // program's title.
    long WindowsTitled(const char* title) const
    {
        const auto titles = Stacking();
        return std::count(titles.begin(), titles.end(), std::string(title));
    }
    // A recording job of the schedule, as the tray companion starts it.
    void StartRecordingJob()
    {
        const quil::WindowHandle viewer = quil::FindWindow(kTvViewerTitle);
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(quil::PostMessage(viewer, WM_SCHEDULE_START,
                                      EncodeScheduleRecordWParam(5, ScheduleQuality::Compressed), kSavedChannel));
    }
    // A recording a player opens whole: frames, and an index that counts them.
    static void ExpectWholeRecording(const fs::path& file)
    {
        const auto video = quil::test::ProbeStream(file.string());
        EXPECT_EQ(video.count("format_name") ? video.at("format_name") : "", "avi") << file;
        const int frames = video.count("nb_read_frames") ? std::atoi(video.at("nb_read_frames").c_str()) : 0;
        EXPECT_GT(frames, 0);
        EXPECT_EQ(video.count("nb_frames") ? video.at("nb_frames") : "", std::to_string(frames))
            << "the index does not match the frames";
        std::cout << file.filename().string() << ": " << fs::file_size(file) << " bytes, " << frames << " frames\n";
    }

    // A file-size limit the viewer starts under (prlimit), 0 for none.
    long long m_startFileSizeLimit = 0;
    // A folder put first on the viewer's PATH, when not empty.
    fs::path m_pathFirst;
    quil::viewer_test::TempFolders m_folders;
    fs::path m_bin;
    quil::viewer_test::ServiceProcess m_service;
    QProcess m_viewer;
};

// Every snapshot brings the album forward: the first starts it, a later one
// calls the running album in front of the viewer, in a window and in full
// screen.
TEST_F(ViewerOnDesktop, TheAlbumComesForwardAfterEverySnapshot)
{
    Remote(RC_SNAPSHOT);
    ASSERT_TRUE(WaitUntil([&] { return Above(kAlbumTitle, kTvViewerCreatedTitle); }, kLimit,
                          "the started album shows over the viewer"))
        << "snapshot: " << Snapshot() << ", windows: " << Joined(Stacking());
    ASSERT_TRUE(WaitUntil([&] { return quil::test::ActiveWindowTitle(g_display->Name()) == kAlbumTitle; }, kLimit,
                          "the started album takes the keys"));
    const struct {
        const char* where;
        bool fullScreen;
    } cases[] = {{"window", false}, {"full screen", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        if (c.fullScreen) {
            Remote(RC_FULL_SCREEN);
            ASSERT_TRUE(WaitUntil([&] { return Above(kStripTitle, kTvViewerCreatedTitle); }, kLimit,
                                  "the full-screen strip shows"));
        }
        ActivateViewer();
        const std::string before = Snapshot();
        Remote(RC_SNAPSHOT);
        ASSERT_TRUE(WaitUntil([&] { return Snapshot() != before; }, kLimit, "the snapshot is written"));
        EXPECT_TRUE(WaitUntil([&] { return Above(kAlbumTitle, kTvViewerCreatedTitle); }, kLimit,
                              "the album comes in front of the viewer"));
        EXPECT_TRUE(WaitUntil([&] { return quil::test::ActiveWindowTitle(g_display->Name()) == kAlbumTitle; }, kLimit,
                              "the album takes the keys"));
    }
}

// Files in a folder, by name.
std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Snapshots are the viewer's temporary pictures: they go to the programs'
// own folder, and turning the album off (after its warning) deletes the
// ones it lists there and nothing the person keeps in the pictures folder.
TEST_F(ViewerOnDesktop, TurningTheAlbumOffDeletesItsSnapshotsAndNothingInThePicturesFolder)
{
    const fs::path pictures = m_folders.Data() / "pictures";
    const fs::path snapshots = m_folders.Data() / "cache" / "quiltv" / "snapshots";
    {
        std::ofstream kept(pictures / "holiday.bmp");
        kept << "the person's own picture";
    }
    for (int n = 1; n <= 2; ++n) {
        const std::string before = Snapshot();
        Remote(RC_SNAPSHOT);
        ASSERT_TRUE(WaitUntil([&] { return Snapshot() != before; }, kLimit, "the snapshot is written"));
        ASSERT_TRUE(WaitUntil([&] { return Above(kAlbumTitle, kTvViewerCreatedTitle); }, kLimit, "the album shows"));
    }
    const std::vector<std::string> taken = FilesIn(snapshots);
    std::cout << "before: snapshots " << ::testing::PrintToString(taken) << ", pictures "
              << ::testing::PrintToString(FilesIn(pictures)) << "\n";
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(fs::path(Snapshot()).parent_path(), snapshots);
    EXPECT_EQ(FilesIn(pictures), std::vector<std::string>{"holiday.bmp"});

    // Turn Off, then OK on the warning about unsaved pictures.
    const int album = quil::test::WindowProcess(g_display->Name(), kAlbumTitle);
    ASSERT_GT(album, 0);
    const std::string title = std::string("^") + kAlbumTitle + "$";
    ASSERT_TRUE(XdotoolOnWindow(title, {"windowactivate", "--sync"}));
    ASSERT_TRUE(XdotoolOnWindow(title, {"mousemove", "--window", "%1", "288", "18"}));
    ASSERT_TRUE(quil::test::Xdotool(g_display->Name(), {"click", "1"}));
    const auto albumWindows = [&] {
        const auto titles = Stacking();
        return std::count(titles.begin(), titles.end(), std::string(kAlbumTitle));
    };
    ASSERT_TRUE(WaitUntil([&] { return albumWindows() == 2; }, kLimit, "the album warns about unsaved pictures"));
    ASSERT_TRUE(quil::test::Xdotool(g_display->Name(), {"key", "Return"}));
    ASSERT_TRUE(WaitUntil([&] { return ::kill(album, 0) != 0; }, kLimit, "the album ends"));
    std::cout << "after: snapshots " << ::testing::PrintToString(FilesIn(snapshots)) << ", pictures "
              << ::testing::PrintToString(FilesIn(pictures)) << "\n";
    EXPECT_TRUE(FilesIn(snapshots).empty());
    EXPECT_EQ(FilesIn(pictures), std::vector<std::string>{"holiday.bmp"});
}

// The viewer started under a file-size limit (a shell's ulimit, prlimit)
// starts, and a recording that reaches the limit ends as on a full disk:
// the message, and a file a player opens whole.
class ViewerUnderFileSizeLimit : public ViewerOnDesktop {
protected:
    ViewerUnderFileSizeLimit() { m_startFileSizeLimit = 3000000; }
};

TEST_F(ViewerUnderFileSizeLimit, ARecordingEndsAtTheLimitAsOnAFullDisk)
{
    ASSERT_EQ(m_viewer.state(), QProcess::Running);
    ASSERT_NO_FATAL_FAILURE(StartRecordingJob());
    ASSERT_TRUE(WaitUntil([&] { return WindowsTitled(kTvViewerCreatedTitle) == 2; }, kLimit,
                          "the viewer says the disk is full"))
        << Joined(Stacking());
    EXPECT_EQ(m_viewer.state(), QProcess::Running);
    const auto files = FilesIn(Videos());
    ASSERT_EQ(files.size(), 1u) << ::testing::PrintToString(files);
    EXPECT_LE(fs::file_size(Videos() / files[0]), 3000000u);
    ExpectWholeRecording(Videos() / files[0]);
}

// A limit lowered while the viewer records (prlimit on the running viewer)
// ends the recording the same way.
TEST_F(ViewerOnDesktop, AFileSizeLimitLoweredDuringARecordingEndsItAsOnAFullDisk)
{
    ASSERT_NO_FATAL_FAILURE(StartRecordingJob());
    fs::path file;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto files = FilesIn(Videos());
            if (files.size() != 1) return false;
            file = Videos() / files[0];
            std::error_code ec;
            return fs::file_size(file, ec) > 500000 && !ec;
        },
        kLimit, "the recording grows"));
    const auto limit = std::to_string(fs::file_size(file) + 2000000);
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("prlimit"), {QStringLiteral("--pid"), QString::number(m_viewer.processId()),
                                                      QStringLiteral("--fsize=%1").arg(QString::fromStdString(limit))}),
        0);
    ASSERT_TRUE(WaitUntil([&] { return WindowsTitled(kTvViewerCreatedTitle) == 2; }, kLimit,
                          "the viewer says the disk is full"))
        << Joined(Stacking());
    EXPECT_EQ(m_viewer.state(), QProcess::Running);
    EXPECT_LE(fs::file_size(file), std::stoull(limit));
    ExpectWholeRecording(file);
}

// A desktop set up with xdg-utils but nothing that plays a recording or
// shows a page: xdg-open starts and then finds no way to open the file.
class ViewerWithNothingToOpenDocuments : public ViewerOnDesktop {
protected:
    ViewerWithNothingToOpenDocuments()
    {
        m_pathFirst = m_opener.Path();
        const fs::path opener = m_opener.Path() / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";
        fs::permissions(opener, fs::perms::owner_all);
    }
    quil::test::TempDir m_opener;
};

// Play and Help answer with a message when nothing opens the file, instead
// of doing nothing; the viewer goes on.
TEST_F(ViewerWithNothingToOpenDocuments, PlayAndHelpSayTheFileCannotBeOpened)
{
    fs::create_directories(Videos());
    const fs::path recording = Videos() / "Capture.AVI";
    std::ofstream(recording) << "a recording";
    WritePrivateProfileString(ini::capture::kSection, ini::capture::kNameByTime, "0", ini::kSettingsFile);
    WritePrivateProfileString(ini::capture::kSection, ini::capture::kFileName, recording.c_str(), ini::kSettingsFile);
    ModeSwitch(MS_VCR_PANEL);
    ASSERT_TRUE(WaitUntil([&] { return Top() == kVcrTvPanelTitle; }, kLimit, "the recording panel shows"));
    const std::string panel = std::string("^") + kVcrTvPanelTitle + "$";
    const struct {
        const char* button;
        const char* x;
        const char* y;
    } buttons[] = {{"Play", "354", "49"}, {"Help", "241", "38"}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.button);
        ASSERT_TRUE(XdotoolOnWindow(panel, {"windowactivate", "--sync"}));
        ASSERT_TRUE(XdotoolOnWindow(panel, {"mousemove", "--window", "%1", b.x, b.y}));
        ASSERT_TRUE(quil::test::Xdotool(g_display->Name(), {"click", "1"}));
        ASSERT_TRUE(WaitUntil([&] { return WindowsTitled("Warning") == 1; }, kLimit, "the viewer says so"))
            << Joined(Stacking());
        ASSERT_TRUE(quil::test::Xdotool(g_display->Name(), {"key", "Return"}));
        ASSERT_TRUE(WaitUntil([&] { return WindowsTitled("Warning") == 0; }, kLimit, "the message is closed"));
        EXPECT_EQ(m_viewer.state(), QProcess::Running);
    }
}

// FM mode: mute and unmute keep the radio's sound, and a mute from the
// remote shows on the FM panel's lamp at once.
TEST_F(ViewerOnDesktop, FmMuteAndUnmuteKeepTheRadioAndTheLampFollowsTheRemote)
{
    ChipReader chips;
    ModeSwitch(MS_FM_PANEL);
    ASSERT_TRUE(WaitUntil([&] { return Top() == kFmPanelTitle; }, kLimit, "the FM panel shows"));
    ASSERT_TRUE(WaitUntil([&] { return chips.ReportedSoundSource() == kSoundFm; }, kLimit, "the box plays FM"))
        << "sound source " << chips.ReportedSoundSource() << ", windows: " << Joined(Stacking());
    // The mute lamp's place on the panel's face, first read once the panel
    // has painted it.
    const auto lamp = [&] { return quil::test::WindowPixels(g_display->Name(), kFmPanelTitle, 200, 49, 50, 16); };
    std::vector<std::uint32_t> unmuted;
    ASSERT_TRUE(WaitUntil([&] { return PaintedAndSettled(unmuted, lamp); }, kLimit, "the panel shows its lamp"));

    Remote(RC_MUTE);
    EXPECT_TRUE(WaitUntil([&] { return chips.ReportedSoundSource() == kSoundMute; }, kLimit, "the box is muted"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto now = lamp();
            return Painted(now) && now != unmuted;
        },
        kLimit, "the mute lamp lights"));
    Remote(RC_MUTE);
    EXPECT_TRUE(WaitUntil([&] { return chips.ReportedSoundSource() != kSoundMute; }, kLimit, "the box is unmuted"));
    EXPECT_EQ(chips.ReportedSoundSource(), kSoundFm);
    EXPECT_TRUE(WaitUntil([&] { return lamp() == unmuted; }, kLimit, "the mute lamp goes out"));
}

// In full screen a mute from the remote shows on the strip's mute icon at
// once, and goes again with the unmute.
TEST_F(ViewerOnDesktop, TheFullScreenStripsMuteIconFollowsTheRemote)
{
    Remote(RC_FULL_SCREEN);
    ASSERT_TRUE(
        WaitUntil([&] { return Above(kStripTitle, kTvViewerCreatedTitle); }, kLimit, "the full-screen strip shows"));
    // The strip spans the screen's width; the icon sits 228 pixels from its
    // right end.
    const auto icon = [&] { return quil::test::WindowPixels(g_display->Name(), kStripTitle, 1024 - 228, 6, 29, 22); };
    std::vector<std::uint32_t> sounding;
    ASSERT_TRUE(WaitUntil([&] { return PaintedAndSettled(sounding, icon); }, kLimit, "the strip shows its icons"));
    ChipReader chips;
    Remote(RC_MUTE);
    EXPECT_TRUE(WaitUntil([&] { return chips.ReportedSoundSource() == kSoundMute; }, kLimit, "the box is muted"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto now = icon();
            return Painted(now) && now != sounding;
        },
        kLimit, "the mute icon shows"));
    Remote(RC_MUTE);
    EXPECT_TRUE(WaitUntil([&] { return chips.ReportedSoundSource() != kSoundMute; }, kLimit, "the box is unmuted"));
    EXPECT_TRUE(WaitUntil([&] { return icon() == sounding; }, kLimit, "the icon is the sounding one again"));
}

// A scan goes on behind the minimised FM panel: only leaving FM mode stops
// it. The panel's status line counts the scan's percent while it runs.
TEST_F(ViewerOnDesktop, MinimisingTheFmPanelKeepsTheScanRunning)
{
    ModeSwitch(MS_FM_PANEL);
    ASSERT_TRUE(WaitUntil([&] { return Top() == kFmPanelTitle; }, kLimit, "the FM panel shows"));
    const auto status = [&] { return quil::test::WindowPixels(g_display->Name(), kFmPanelTitle, 23, 29, 168, 14); };
    std::vector<std::uint32_t> playing;
    ASSERT_TRUE(WaitUntil([&] { return Painted(playing = status()); }, kLimit, "the panel shows its status line"));
    Remote(RC_SCAN);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto now = status();
            return Painted(now) && now != playing;
        },
        kLimit, "the scan starts"));

    const std::string panel = std::string("^") + kFmPanelTitle + "$";
    ASSERT_TRUE(XdotoolOnWindow(panel, {"windowminimize"}));
    ASSERT_TRUE(WaitUntil([&] { return status().empty(); }, kLimit, "the panel is minimised"));
    ASSERT_TRUE(XdotoolOnWindow(panel, {"windowactivate"}));
    // A stopped scan shows the play line again once the panel is painted;
    // a running one keeps changing its percent and never shows it.
    std::vector<std::uint32_t> back;
    ASSERT_TRUE(WaitUntil([&] { return Painted(back = status()) && back != playing; }, kLimit, "the panel is back"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto now = status();
            return Painted(now) && now != back && now != playing;
        },
        kLimit, "the scan moves on"));
}

}  // namespace

int main(int argc, char** argv) { return quil::test::RunProgramTestsOnXDisplay(argc, argv, g_display); }
