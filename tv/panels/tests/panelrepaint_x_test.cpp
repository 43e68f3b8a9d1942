// The recording panel's status line on a real X display (a private Xvfb):
// what the screen shows after many small repaints of the line, after the
// panel was covered while the line changed, and after the face changed
// while recording, is what a full paint of the panel gives. The offscreen
// platform cannot show this: there Qt never puts anything to a server, and
// no expose comes.
#include "platform/clock.h"
#include "testing/qt_app.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "testing/x_readback.h"
#include "testing/xvfb_display.h"
#include "tv/panels/panelpaint.h"
#include "tv/panels/panelwnd.h"
#include "tv/panels/recordingcontrol.h"
#include "tv/panels/tests/panel_bench.h"

#include <QApplication>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quil::test::WaitUntil;

// The suite's display, stopped with the suite so that no server outlives
// the test program.
std::unique_ptr<quil::test::XvfbDisplay> g_display;

// Bounds a hang only: the server shows a repaint as soon as Qt sends it.
constexpr auto kShown = 20s;

class PanelOnX : public quil::test::WindowTest, public PanelBench {
public:
    static void SetUpTestSuite()
    {
        g_display = quil::test::StartQtOnXDisplay(quil::test::XvfbDisplay::WindowManager::None);
    }
    static void TearDownTestSuite() { g_display.reset(); }

    PanelOnX() : PanelBench(PANEL_VCR, 300)
    {
        if (!g_display->Name().empty()) connection = xcb_connect(g_display->Name().c_str(), nullptr);
    }
    ~PanelOnX() override
    {
        if (connection) xcb_disconnect(connection);
    }

    void SetUp() override
    {
        ASSERT_FALSE(g_display->Name().empty()) << g_display->Error();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_FALSE(xcb_connection_has_error(connection));
    }

    // A tick of the status timer a hundredth of a second on, with a frame
    // every third one (30 frames a second), each repaint it asks for done
    // before the next tick.
    void Tick(CPanelWnd& panel, int tick)
    {
        TickStatus(panel, tick);
        QCoreApplication::sendPostedEvents();
    }

    // The panel as the screen shows it (a window over it included): the
    // root window's pixels where the panel's window is.
    QImage Shown(CPanelWnd& panel)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            connection,
            xcb_translate_coordinates(connection, static_cast<std::uint32_t>(panel.winId()), screen->root, 0, 0),
            nullptr);
        if (!at) return {};
        const QImage shown =
            ReadBackArea(connection, screen->root, at->dst_x, at->dst_y, panel.width(), panel.height());
        std::free(at);
        return shown;
    }

    // The panel as the server shows it, against a full paint of it.
    bool ShowsFullPaint(CPanelWnd& panel)
    {
        const QImage full = RenderPanel(panel.Logic(), panel.Bitmaps()).convertToFormat(QImage::Format_RGB32);
        const QImage shown = Shown(panel);
        if (shown.size() != full.size()) return false;
        for (int y = 0; y < full.height(); ++y) {
            const auto* want = reinterpret_cast<const std::uint32_t*>(full.constScanLine(y));
            const auto* got = reinterpret_cast<const std::uint32_t*>(shown.constScanLine(y));
            for (int x = 0; x < full.width(); ++x)
                if ((want[x] & 0xFFFFFFu) != (got[x] & 0xFFFFFFu)) return false;
        }
        return true;
    }

    // A white window over the whole screen that no window manager moves;
    // the status line reads white while it is there.
    std::uint32_t Cover(CPanelWnd& panel)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const std::uint32_t cover = xcb_generate_id(connection);
        const std::uint32_t values[] = {screen->white_pixel, 1};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, cover, screen->root, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection, cover);
        xcb_flush(connection);
        const RECT& r = kRecordingStatusRect;
        EXPECT_TRUE(WaitUntil(
            [&] {
                const QImage line = Shown(panel).copy(r.left, r.top, r.right - r.left, r.bottom - r.top);
                for (int y = 0; y < line.height(); ++y)
                    for (int x = 0; x < line.width(); ++x)
                        if ((line.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) return false;
                return !line.isNull();
            },
            kShown, "the cover is over the status line"));
        return cover;
    }

    void Uncover(std::uint32_t cover)
    {
        xcb_destroy_window(connection, cover);
        xcb_flush(connection);
    }

    xcb_connection_t* connection = nullptr;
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
             const std::uint32_t cover = test.Cover(panel);
             for (int tick = 0; tick < 50; ++tick) test.Tick(panel, tick);
             test.Uncover(cover);
         }},
        // The face is drawn anew (the mute lamp) while the line goes on.
        {"face changed",
         [](PanelOnX& test, CPanelWnd& panel) {
             test.host.muted = true;
             RedrawPanelMute();
             for (int tick = 0; tick < 50; ++tick) test.Tick(panel, tick);
         }},
        // The panel's own status timer, whose tick draws its line at once
        // instead of posting a repaint: each new line reaches the screen.
        {"the status timer's own ticks",
         [](PanelOnX& test, CPanelWnd& panel) {
             RecordingControl& recording = *panel.Logic().Recording();
             for (int step = 0; step < 3; ++step) {
                 const std::string before = recording.Status();
                 test.clock.Advance(100);
                 test.recorder.frames += 3;
                 EXPECT_TRUE(WaitUntil([&] { return recording.Status() != before && test.ShowsFullPaint(panel); },
                                       kShown, "the timer's new line is on the screen"));
             }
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
