// What the panels' repaint tests stand on: a data and videos folder of their
// own, a fake clock, the fake main window and recorder, and the panels'
// globals as a started viewer has them; the panels go with the bench.
#pragma once

#include "platform/clock.h"
#include "testing/temp_dir.h"
#include "tv/panels/panelwnd.h"
#include "tv/panels/recordingcontrol.h"
#include "tv/panels/tests/fakehost.h"
#include "tv/panels/tests/fakerecorder.h"

#include <cstdlib>

// Public: table rows drive the tests from outside the fixture.
class PanelBench {
public:
    PanelBench(int panelKind, int panelTop)
    {
        setenv("MORVIX_WINDIR", dir.Path().c_str(), 1);
        setenv("MORVIX_VIDEOS_DIR", dir.Path().c_str(), 1);
        recorder.settings.FileName = (dir / "Capture.AVI").string();
        clock.SetLocalTime(quil::MakeLocalTime(2026, 12, 17, 20, 15, 0));
        SetPanelHost(&host);
        SetRecordingHost(&recorder);
        g_nPanelKind = panelKind;
        g_nTvPadState = 0;
        g_nVcrPadState = 0;
        g_bTvMode = 1;
        g_bDialogOpen = 0;
        g_rcPanel = RECT{40, panelTop, 0, 0};
    }
    ~PanelBench()
    {
        DeletePanels();
        SetRecordingHost(nullptr);
        SetPanelHost(nullptr);
        unsetenv("MORVIX_WINDIR");
        unsetenv("MORVIX_VIDEOS_DIR");
    }

    // A tick of the recording status timer a hundredth of a second on, with
    // a frame every third one (30 frames a second).
    void TickStatus(CPanelWnd& panel, int tick)
    {
        clock.Advance(10);
        if (tick % 3 == 0) ++recorder.frames;
        panel.Logic().OnTimer(kStatusTimer);
    }

    quil::test::TempDir dir;
    quil::FakeClock clock{1000};
    quil::ScopedClock scoped{clock};
    FakePanelHost host;
    FakeRecorder recorder;
};
