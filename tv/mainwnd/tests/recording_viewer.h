// The viewer program's window over the device service on the emulated box,
// set up to record compressed 320x240 pictures into a folder of the test's
// own; for the tests that record the way a user does.
#pragma once

#include "tv/mainwnd/tests/panel_clicks.h"
#include "tv/mainwnd/tavrelapp.h"

#include "common/inifiles.h"
#include "platform/mixerdevice.h"
#include "platform/profile.h"
#include "testing/qt_app.h"
#include "testing/viewer_service_fixture.h"
#include "testing/wait.h"
#include "tv/mainwnd/capturegraph.h"
#include "tv/mainwnd/viewframe.h"
#include "tv/panels/panelwnd.h"
#include "tv/res/frame_geometry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace recording_test {

// Generous: the sanitizer build on a loaded machine starts the viewer and
// rebuilds its graph many times slower than a plain build does.
constexpr int kWaitMs = 30000;
constexpr int kSavedChannel = 5;

inline ::testing::AssertionResult ServeUntil(const std::function<bool()>& done, const char* what)
{
    return quil::test::WaitUntil(done, std::chrono::milliseconds(kWaitMs), what);
}

// "<frames> frames, <s>.<t> sec.   " as the status field shows it.
inline bool ParseFramesLine(const std::string& status, long& frames, int& tenths)
{
    int seconds = 0;
    int tenth = 0;
    if (std::sscanf(status.c_str(), "%ld frames, %d.%d sec.", &frames, &seconds, &tenth) != 3) return false;
    tenths = seconds * 10 + tenth;
    return true;
}

// Public: the roads' table drives the test from outside.
class RecordingViewerTest : public quil::test::WindowTest {
public:
    // Recordings go to `videos` (made here), named by their start time or
    // to the fixed name; the tuner panels with FM; then the service starts.
    void SetUpViewer(const std::filesystem::path& videos, bool namesByTime)
    {
        const char* bin = std::getenv("QUIL_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        binDir = bin;
        std::filesystem::create_directories(videos);
        ::setenv("MORVIX_VIDEOS_DIR", videos.c_str(), 1);
        ASSERT_TRUE(quil::viewer_test::PrepareSetUpViewer(binDir, folders.Data(), kSavedChannel));
        WriteCapture(ini::capture::kColorFormat, "0");
        WriteCapture(ini::capture::kVideoSize, "1");
        WriteCapture(ini::capture::kNameByTime, namesByTime ? "1" : "0");
        WritePrivateProfileString("Hardware", "TunerStyle", "1", ini::kSettingsFile);
        ASSERT_TRUE(service.Start(binDir, std::chrono::milliseconds(kWaitMs)));
    }

    void TearDown() override
    {
        app.reset();
        ::unsetenv("MORVIX_VIDEOS_DIR");
    }

    static void WriteCapture(const char* key, const std::string& value)
    {
        WritePrivateProfileString(ini::capture::kSection, key, value.c_str(), ini::kSettingsFile);
    }

    CViewFrame* Frame() const { return app ? app->MainWindow() : nullptr; }
    CCaptureGraph* Graph() const { return Frame() ? Frame()->Graph() : nullptr; }

    // The viewer program's own window and wiring, with its panel opened by
    // the window's panel button.
    void StartViewer()
    {
        app = std::make_unique<CTavrelApp>();
        app->InitApplication();
        ViewFrameDeps deps;
        deps.mixer = &mixer;
        ASSERT_TRUE(app->InitInstance(deps));
        ASSERT_TRUE(ServeUntil([&] { return Frame()->IsStarted(); }, "the viewer has started"))
            << (messages.empty() ? "" : messages.front());
        quil::viewer_test::Click(*Frame(), Frame()->ButtonRect(BTN_PANEL));
        ASSERT_NE(g_pTVBAR, nullptr);
    }

    std::string binDir;
    quil::viewer_test::TempFolders folders;
    quil::viewer_test::ServiceProcess service;
    MemoryMixerSystem mixer;
    std::unique_ptr<CTavrelApp> app;
};

}  // namespace recording_test
