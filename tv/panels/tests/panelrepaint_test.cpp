// What the panels' timers cost the screen: a tick redraws a text line only
// when its text changed, and then that line's rectangle alone; the line drawn
// over the cached face looks as a full paint of the panel does. The ticks
// are driven directly on the fake clock; each check paints synchronously
// what the panel has asked to redraw since the last one.
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/qt_rect.h"
#include "testing/qt_app.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"
#include "tv/panels/fmbar.h"
#include "tv/panels/panelpaint.h"
#include "tv/panels/panelwnd.h"
#include "tv/panels/recordingcontrol.h"
#include "tv/panels/tests/panel_bench.h"
#include "tv/panels/tests/fmfakes.h"

#include <QPaintEvent>
#include <QScreen>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// A failed check names the rectangles.
void PrintTo(const QRegion& region, std::ostream* out)
{
    *out << "{";
    for (const QRect& r : region) *out << " (" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
    *out << " }";
}

namespace {

using namespace std::chrono_literals;

using quil::ToQRect;

// Records the region of every paint event the panel gets.
class PaintLog : public QObject {
public:
    std::vector<QRegion> regions;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

struct TickCase {
    const char* name;
    PanelClass panelClass;
    // A field whose text the case never changes: the probe pixel of each
    // check lies in it, so a check that finds only text lines to redraw
    // takes the cached face's path.
    std::size_t steadyField;
    std::function<void(CPanelWnd&)> start;
    std::function<void(CPanelWnd&, int tick)> tick;
};

class PanelRepaintTest : public quil::test::WindowTest, protected PanelBench {
protected:
    PanelRepaintTest() : PanelBench(PANEL_TV, 500) { SetFmReceiver(&receiver); }
    ~PanelRepaintTest() override
    {
        // The FM panel goes before its receiver.
        DeletePanels();
        SetFmReceiver(nullptr);
    }

    // Paints the probe pixel at once, and with it whatever the panel asked
    // to redraw since the last check; gives that, without the probe.
    QRegion Pending(CPanelWnd& panel, const QRect& probe)
    {
        log.regions.clear();
        panel.repaint(probe);
        EXPECT_EQ(log.regions.size(), 1u);
        return log.regions.empty() ? QRegion() : log.regions.back() - probe;
    }

    FakeFmReceiver receiver;
    PaintLog log;
};

TEST_F(PanelRepaintTest, ATickRedrawsOnlyTheLinesWhoseTextChanged)
{
    const TickCase cases[] = {
        // 100 ticks a second against 30 frames and 10 tenths.
        {"recording status", PanelClass::VcrTvBar, 0,
         [](CPanelWnd& panel) { panel.Logic().Recording()->StartRecording(); },
         [this](CPanelWnd& panel, int tick) { TickStatus(panel, tick); }},
        // Ticks more often than a text of whole seconds changes.
        {"clock", PanelClass::TvBar, 0, [](CPanelWnd&) {},
         [this](CPanelWnd& panel, int) {
             clock.Advance(200);
             panel.Logic().OnTimer(kClockTimer);
         }},
        // A step of the band per tick against a percent of it.
        {"FM scan", PanelClass::FmBar, 2, [](CPanelWnd&) { g_pFmBar->Tuner().AutoScan(); },
         [](CPanelWnd& panel, int) { panel.Logic().OnTimer(kFmStepTimer); }},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        log.regions.clear();
        CPanelWnd* panel = ShowPanel(c.panelClass);
        ASSERT_NE(panel, nullptr);
        panel->installEventFilter(&log);
        ASSERT_TRUE(quil::test::WaitUntil([&] { return !log.regions.empty(); }, 10s, "the panel is painted first"));
        c.start(*panel);
        const QRect probe(ToQRect(panel->Logic().TextFields().at(c.steadyField).rect).topLeft(), QSize(1, 1));
        Pending(*panel, probe);

        int unchanged = 0;
        int changed = 0;
        for (int tick = 0; tick < 100; ++tick) {
            const std::vector<PanelLogic::TextField> before = panel->Logic().TextFields();
            c.tick(*panel, tick);
            const std::vector<PanelLogic::TextField> after = panel->Logic().TextFields();
            ASSERT_EQ(before.size(), after.size());
            QRegion expected;
            for (std::size_t i = 0; i < after.size(); ++i)
                if (after[i].text != before[i].text) expected += ToQRect(after[i].rect);
            (expected.isEmpty() ? unchanged : changed) += 1;
            ASSERT_EQ(Pending(*panel, probe), expected)
                << "tick " << tick << ": " << (expected.isEmpty() ? "same texts" : "changed texts");
        }
        EXPECT_GT(unchanged, 0);
        EXPECT_GT(changed, 0);

        // What the cached face and lines put on the screen is what a full
        // paint of the panel gives.
        const QImage shown =
            panel->screen()->grabWindow(panel->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage full = RenderPanel(panel->Logic(), panel->Bitmaps()).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, full);
        panel->removeEventFilter(&log);
        HidePanel(c.panelClass);
    }
}

}  // namespace
