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
#include "testing/session_bus.h"
#include "testing/viewer_service_fixture.h"
#include "testing/wait.h"
#include "testing/x_desktop.h"
#include "testing/xvfb_display.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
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

std::string Joined(const std::vector<std::string>& titles)
{
    std::string text;
    for (const auto& t : titles) text += "\"" + t + "\" ";
    return text;
}

using quil::viewer_test::ChipReader;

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
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "no session bus of the test's own";
        ASSERT_TRUE(quil::viewer_test::PrepareSetUpViewer(m_bin, m_folders.Data(), kSavedChannel));
        ASSERT_TRUE(m_service.Start(m_bin, std::chrono::duration_cast<std::chrono::milliseconds>(kLimit)));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(g_display->Name()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_viewer.setProcessEnvironment(environment);
        m_viewer.setProcessChannelMode(QProcess::ForwardedChannels);
        m_viewer.start(QString::fromStdString((m_bin / "tavrel").string()), {});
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
        for (const char* name : {"MORVIX_PICTURES_DIR", "XDG_CONFIG_HOME"}) ::unsetenv(name);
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
    // The person clicks the viewer: it comes in front of the album.
    void ActivateViewer()
    {
        ASSERT_TRUE(quil::test::Xdotool(
            g_display->Name(), {"search", "--name", std::string("^") + kTvViewerCreatedTitle + "$", "windowactivate"}));
        ASSERT_TRUE(WaitUntil([&] { return Above(kTvViewerCreatedTitle, kAlbumTitle); }, kLimit,
                              "the viewer is in front of the album"));
    }
    std::string Snapshot() const
    {
        return GetProfileStringValue(ini::snapshots::kSection, ini::snapshots::kSnapFile, "", ini::kSettingsFile);
    }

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

// FM mode: mute and unmute keep the radio's sound, and a mute from the
// remote shows on the FM panel's lamp at once.
TEST_F(ViewerOnDesktop, FmMuteAndUnmuteKeepTheRadioAndTheLampFollowsTheRemote)
{
    ChipReader chips;
    ModeSwitch(MS_FM_PANEL);
    ASSERT_TRUE(WaitUntil([&] { return Top() == kFmPanelTitle; }, kLimit, "the FM panel shows"));
    ASSERT_TRUE(WaitUntil([&] { return chips.ReportedSoundSource() == kSoundFm; }, kLimit, "the box plays FM"))
        << "sound source " << chips.ReportedSoundSource() << ", windows: " << Joined(Stacking());
    // The mute lamp's place on the panel's face.
    const auto lamp = [&] { return quil::test::WindowPixels(g_display->Name(), kFmPanelTitle, 200, 49, 50, 16); };
    // Listed by the window manager before it is mapped: read once it shows.
    ASSERT_TRUE(WaitUntil([&] { return !lamp().empty(); }, kLimit, "the FM panel's face can be read"));
    const std::vector<std::uint32_t> unmuted = lamp();
    ASSERT_FALSE(unmuted.empty());

    Remote(RC_MUTE);
    EXPECT_TRUE(WaitUntil([&] { return chips.ReportedSoundSource() == kSoundMute; }, kLimit, "the box is muted"));
    EXPECT_TRUE(WaitUntil([&] { return lamp() != unmuted && !lamp().empty(); }, kLimit, "the mute lamp lights"));
    const std::vector<std::uint32_t> lit = lamp();
    Remote(RC_MUTE);
    EXPECT_TRUE(WaitUntil([&] { return chips.ReportedSoundSource() != kSoundMute; }, kLimit, "the box is unmuted"));
    EXPECT_EQ(chips.ReportedSoundSource(), kSoundFm);
    EXPECT_TRUE(WaitUntil([&] { return !lamp().empty() && lamp() != lit; }, kLimit, "the mute lamp goes out"));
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
    // A window just mapped shows its plain background until its first paint
    // reaches the server; the icon is never one colour.
    const auto painted = [](const std::vector<std::uint32_t>& pixels) {
        return !pixels.empty() && std::any_of(pixels.begin(), pixels.end(), [&](auto p) { return p != pixels[0]; });
    };
    std::vector<std::uint32_t> sounding;
    ASSERT_TRUE(WaitUntil([&] { return painted(sounding = icon()); }, kLimit, "the strip shows its icons"));
    ChipReader chips;
    Remote(RC_MUTE);
    EXPECT_TRUE(WaitUntil([&] { return chips.ReportedSoundSource() == kSoundMute; }, kLimit, "the box is muted"));
    EXPECT_TRUE(WaitUntil([&] { return painted(icon()) && icon() != sounding; }, kLimit, "the mute icon shows"));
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
    ASSERT_TRUE(WaitUntil([&] { return !status().empty(); }, kLimit, "the panel's face can be read"));
    const std::vector<std::uint32_t> playing = status();
    Remote(RC_SCAN);
    ASSERT_TRUE(WaitUntil([&] { return !status().empty() && status() != playing; }, kLimit, "the scan starts"));

    const std::string panel = std::string("^") + kFmPanelTitle + "$";
    ASSERT_TRUE(quil::test::Xdotool(g_display->Name(), {"search", "--name", panel, "windowminimize"}));
    ASSERT_TRUE(WaitUntil([&] { return status().empty(); }, kLimit, "the panel is minimised"));
    ASSERT_TRUE(quil::test::Xdotool(g_display->Name(), {"search", "--name", panel, "windowactivate"}));
    // A stopped scan shows the play line again once the panel is painted;
    // a running one keeps changing its percent and never shows it.
    ASSERT_TRUE(WaitUntil([&] { return !status().empty() && status() != playing; }, kLimit, "the panel is back"));
    const std::vector<std::uint32_t> back = status();
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto now = status();
            return !now.empty() && now != back && now != playing;
        },
        kLimit, "the scan moves on"));
}

}  // namespace

int main(int argc, char** argv)
{
    // Listing the tests needs no display; the display outlives the
    // programs and goes with main's end.
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    quil::test::XvfbDisplay display(listing ? quil::test::XvfbDisplay::WindowManager::None
                                            : quil::test::XvfbDisplay::WindowManager::Openbox);
    g_display = &display;
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        // One session bus for the whole program: the bus connection is made
        // once per process.
        std::optional<quil::test::PrivateSessionBus> bus;
        if (!listing) bus.emplace();
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
