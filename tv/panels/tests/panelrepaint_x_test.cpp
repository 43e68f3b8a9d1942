// The recording panel's status line on a real X display (a private Xvfb
// with a window manager), with Qt's windows set up as the viewer sets them:
// what the server shows after many small repaints of the line, after the
// panel was covered while the line changed, and after the face changed
// while recording, is what a full paint of the panel gives. The offscreen
// platform cannot show this: there Qt never puts anything to a server, and
// no expose comes.
#include "platform/clock.h"
#include "testing/qt_app.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "testing/x_desktop.h"
#include "testing/xvfb_display.h"
#include "tv/panels/panelpaint.h"
#include "tv/panels/panelwnd.h"
#include "tv/panels/recordingcontrol.h"
#include "tv/panels/tests/fakehost.h"
#include "tv/panels/tests/fakerecorder.h"

#include <QApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quil::test::WaitUntil;

const quil::test::XvfbDisplay* g_display = nullptr;

// Bounds a hang only: the server shows a repaint as soon as Qt sends it.
constexpr auto kShown = 20s;

class PanelOnX : public quil::test::WindowTest {
public:
    PanelOnX()
    {
        setenv("MORVIX_WINDIR", dir.Path().c_str(), 1);
        setenv("MORVIX_VIDEOS_DIR", dir.Path().c_str(), 1);
        recorder.settings.FileName = (dir / "Capture.AVI").string();
        clock.SetLocalTime(quil::MakeLocalTime(2026, 12, 17, 20, 15, 0));
        SetPanelHost(&host);
        SetRecordingHost(&recorder);
        g_nPanelKind = PANEL_VCR;
        g_nTvPadState = 0;
        g_nVcrPadState = 0;
        g_bTvMode = 1;
        g_bDialogOpen = 0;
        g_rcPanel = RECT{40, 300, 0, 0};
    }
    ~PanelOnX() override
    {
        DeletePanels();
        SetRecordingHost(nullptr);
        SetPanelHost(nullptr);
        unsetenv("MORVIX_WINDIR");
        unsetenv("MORVIX_VIDEOS_DIR");
    }

    // A tick of the status timer a hundredth of a second on, with a frame
    // every third one (30 frames a second), each repaint it asks for done
    // before the next tick.
    void Tick(CPanelWnd& panel, int tick)
    {
        clock.Advance(10);
        if (tick % 3 == 0) ++recorder.frames;
        panel.Logic().OnTimer(kStatusTimer);
        QCoreApplication::sendPostedEvents();
    }

    // The panel as the server shows it, against a full paint of it.
    static bool ShowsFullPaint(CPanelWnd& panel)
    {
        const QImage full = RenderPanel(panel.Logic(), panel.Bitmaps()).convertToFormat(QImage::Format_RGB32);
        const std::vector<std::uint32_t> shown = quil::test::WindowPixels(
            g_display->Name(), panel.windowTitle().toStdString(), 0, 0, full.width(), full.height());
        if (shown.size() != static_cast<std::size_t>(full.width()) * full.height()) return false;
        for (int y = 0; y < full.height(); ++y) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(full.constScanLine(y));
            for (int x = 0; x < full.width(); ++x)
                if ((line[x] & 0xFFFFFFu) != shown[static_cast<std::size_t>(y) * full.width() + x]) return false;
        }
        return true;
    }

    quil::test::TempDir dir;
    quil::FakeClock clock{1000};
    quil::ScopedClock scoped{clock};
    FakePanelHost host;
    FakeRecorder recorder;
};

struct ScreenCase {
    const char* name;
    // Done after the recording started and the line was shown once.
    std::function<void(PanelOnX&, CPanelWnd&)> between;
};

TEST_F(PanelOnX, TheStatusLineOnTheScreenIsAFullPaintOfThePanel)
{
    const ScreenCase cases[] = {
        {"ticks",
         [](PanelOnX& test, CPanelWnd& panel) {
             for (int tick = 0; tick < 50; ++tick) test.Tick(panel, tick);
         }},
        // The line changes while nothing of it is seen; the expose as the
        // cover goes brings the newest text, not the one last shown.
        {"ticks while covered",
         [](PanelOnX& test, CPanelWnd& panel) {
             QWidget cover(nullptr, Qt::Window | Qt::FramelessWindowHint);
             cover.setWindowTitle(QStringLiteral("cover"));
             cover.setStyleSheet(QStringLiteral("background: red"));
             cover.setGeometry(panel.geometry());
             cover.show();
             cover.raise();
             ASSERT_TRUE(WaitUntil(
                 [&] {
                     const std::vector<std::string> titles = quil::test::StackingTitles(g_display->Name());
                     return !titles.empty() && titles.back() == "cover" && cover.windowHandle()->isExposed();
                 },
                 kShown, "the cover is over the panel"));
             for (int tick = 0; tick < 50; ++tick) test.Tick(panel, tick);
         }},
        // The face is drawn anew (the mute lamp) while the line goes on.
        {"face changed",
         [](PanelOnX& test, CPanelWnd& panel) {
             test.host.muted = true;
             RedrawPanelMute();
             for (int tick = 0; tick < 50; ++tick) test.Tick(panel, tick);
         }},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.muted = false;
        CPanelWnd* panel = ShowPanel(PanelClass::VcrTvBar);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return ShowsFullPaint(*panel); }, kShown, "the idle panel is shown"));
        RecordingControl& recording = *panel->Logic().Recording();
        recording.StartRecording();
        ASSERT_TRUE(recording.IsRecording());
        for (int tick = 0; tick < 100; ++tick) Tick(*panel, tick);
        ASSERT_TRUE(WaitUntil([&] { return ShowsFullPaint(*panel); }, kShown, "the line after the ticks"));

        const std::string before = recording.Status();
        c.between(*this, *panel);
        EXPECT_NE(recording.Status(), before) << "the case changes the line";
        EXPECT_TRUE(WaitUntil([&] { return ShowsFullPaint(*panel); }, kShown, "the line after the case"));

        recording.StopRecording();
        HidePanel(PanelClass::VcrTvBar);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt's windows as the viewer sets them up before its application.
    UnsharedPanelBackingStore unshared;
    return quil::test::RunWindowTestsOnXDisplay(argc, argv, g_display);
}
