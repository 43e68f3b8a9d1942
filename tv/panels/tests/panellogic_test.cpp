/*
 * Drives PanelLogic with mouse, key and timer messages and checks the outcome on fakes, with no
 * real window or tuner. Each test builds a panel through Make, sends it input, then reads the
 * host's state and call log, the window's counters and the panel's own text fields. Time moves
 * just when a test advances the fake clock, and a timer runs just when the test then calls
 * FireDue. Much of the panel state lives in globals, which SetUp resets; the fakes keep their
 * state across several Make calls within one test, and some expectations build on that.
 */
#include "tv/panels/panellogic.h"
#include "tv/panels/panelselection.h"

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "tv/panels/tests/fakehost.h"
#include "tv/panels/tests/fakeswitcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

// A window whose timers run on the fake clock.
class FakeWindow : public IPanelWindow {
public:
    // Set by Make after the panel is built; FireDue calls through it, so no timer may be fired
    // before that.
    PanelLogic* logic = nullptr;
    std::map<UINT, DWORD> due;  // timer id -> tick it fires at
    // Last interval asked for, by timer id. KillTimer leaves the entry in place, so whether a
    // timer runs is told by due, not by this map.
    std::map<UINT, UINT> period;
    int drags = 0;
    int hides = 0;
    int abouts = 0;
    int width = 0, height = 0;

    void Invalidate(const RECT&) override {}
    void SetTimer(UINT id, UINT ms) override
    {
        // Setting a timer that already runs moves its deadline to a full interval from now,
        // because the map holds one entry per id.
        due[id] = quil::GetTickCount() + ms;
        period[id] = ms;
    }
    void KillTimer(UINT id) override { due.erase(id); }
    void SetPanelSize(int w, int h) override
    {
        width = w;
        height = h;
    }
    void Minimize() override {}
    void Hide() override { ++hides; }
    void RunAboutBox() override { ++abouts; }
    void StartDrag() override { ++drags; }

    // Fires every timer that is due (the entry timer before the clock).
    void FireDue()
    {
        const DWORD now = quil::GetTickCount();
        for (UINT id : {kEntryTimer, kClockTimer}) {
            auto it = due.find(id);
            // The signed difference of the unsigned ticks keeps the comparison right when the tick
            // count wraps round: a deadline just ahead of now gives a small negative number even
            // if it has passed zero.
            if (it == due.end() || static_cast<int>(now - it->second) < 0) continue;
            // Rearmed before the handler runs, so that a KillTimer or SetTimer made inside OnTimer
            // has the last word. The handler may erase the entry, so the iterator must not be used
            // after the call. The next deadline counts from now, so a long advance gives one
            // firing and not one for each period missed.
            it->second = now + period[id];
            logic->OnTimer(id);
        }
    }
};

// Fixture that owns the clock, the fakes and one panel at a time. Tests of several panel classes
// call Make again, which replaces the panel but not the fakes.
class PanelLogicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp puts the final name into it in place.
        char pattern[] = "/tmp/panellogic_testXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // Gives each test its own settings directory, so that a setting written by one test is not
        // read by the next. It has to be set before a panel is made.
        setenv("MORVIX_WINDIR", m_dir.c_str(), 1);
        // These globals outlive the fixture, so whatever an earlier test left in them is
        // overwritten here and not in TearDown.
        g_nPanelKind = PANEL_TV;
        g_bDialogOpen = 0;
        g_nTvPadState = 0;
        g_rcPanel = RECT{50, 600, 0, 0};
        g_bTvMode = 1;
        g_bFullScreenBarHidden = 0;
    }

    void TearDown() override
    {
        unsetenv("MORVIX_WINDIR");
        std::error_code ec;
        // The overload with an error code reports a failed removal there instead of throwing out
        // of TearDown.
        std::filesystem::remove_all(m_dir, ec);
    }

    // Builds and starts a panel of the given class. The returned reference, like any taken from an
    // earlier call, is valid until the next Make, which destroys the panel it refers to.
    PanelLogic& Make(PanelClass c, int screenWidth = 1024)
    {
        if (c == PanelClass::NoFmTvBar || c == PanelClass::NoFmTvSeBar) {
            host.tunerStyle = 0;
            // The number pad state has separate values for each family: 0 and 1 for the TV panels,
            // 2 and 3 for these. A 0 or 1 is lifted to 2, pad hidden, since a value of the other
            // family makes ToggleNumberPad do nothing.
            if (g_nTvPadState < 2) g_nTvPadState = 2;
        }
        panel = std::make_unique<PanelLogic>(c, host, window, switcher, screenWidth);
        window.logic = panel.get();
        panel->Start();
        // Drops what Start itself logged, so a test sees just the calls its own input causes.
        // Channel, volume, source, group and mute are left as they are and carry over to the next
        // panel.
        host.tuned.clear();
        host.osd.clear();
        host.calls.clear();
        return *panel;
    }

    void Click(int x, int y)
    {
        // The button messages carry no position: the panel acts on where the last move left the
        // pointer, so the move must come first.
        panel->OnMouseMove(x, y);
        panel->OnLButtonDown();
        panel->OnLButtonUp();
    }
    void Key(UINT key, int times = 1)
    {
        // Several down messages before a single release are what a held key sends. A test of
        // separate presses has to call Key once for each.
        for (int i = 0; i < times; ++i) panel->OnKeyDown(key);
        panel->OnKeyUp(key);
    }

    quil::FakeClock clock{1000};
    quil::ScopedClock scoped{clock};
    FakePanelHost host;
    FakeWindow window;
    // Only the panels this table lays out: the live ones and the full-screen
    // strip.
    FakePanelSwitcher switcher{[](PanelClass c) { return c <= PanelClass::FullScreenBar; }};
    // Declared after the clock and the fakes, so it is destroyed before them and never outlives
    // what it was given.
    std::unique_ptr<PanelLogic> panel;
    std::string m_dir;
};

// ---- hit testing ----------------------------------------------------------------

TEST_F(PanelLogicTest, HitTestingFollowsEachClassTable)
{
    struct Case {
        PanelClass panelClass;
        int x, y;
        int id;
        const char* why;
    };
    // Rectangles include their left and top edge and exclude the right and bottom one: power spans
    // x 223 to 247 and y 9 to 26. Without the FM button the later ids move down by one, channel up
    // from 24 to 23 and pad key 0 from 35 to 34, while pause stays 36; that leaves 35 unused in
    // that family.
    const Case cases[] = {
        {PanelClass::TvBar, 223, 9, 1, "power, top-left corner"},
        {PanelClass::TvBar, 247, 26, 1, "power, last pixel inside"},
        {PanelClass::TvBar, 248, 9, 0, "right edge is outside"},
        {PanelClass::TvBar, 223, 27, 0, "bottom edge is outside"},
        {PanelClass::TvBar, 13, 65, 3, "TV mode has a hit rectangle but no face"},
        {PanelClass::TvBar, 60, 70, 4, "FM mode"},
        {PanelClass::TvBar, 203, 32, 7, "minimise"},
        {PanelClass::TvBar, 270, 61, 2, "the window-size face overlaps svideo by a row: first hit wins"},
        {PanelClass::TvBar, 270, 62, 20, "svideo source"},
        {PanelClass::TvBar, 422, 60, 23, "number pad face starts at row 60"},
        {PanelClass::TvBar, 58, 94, 26, "pad key 1 at its face"},
        {PanelClass::TvBar, 400, 100, 35, "pad key 0"},
        {PanelClass::TvBar, 350, 45, 36, "pause"},
        {PanelClass::TvBar, 350, 70, 37, "display style"},
        {PanelClass::NoFmTvBar, 60, 70, 0, "the mode row covers the FM button"},
        {PanelClass::NoFmTvBar, 90, 70, 4, "CD mode moved left"},
        {PanelClass::NoFmTvBar, 150, 70, 5, "VCR mode"},
        {PanelClass::NoFmTvBar, 203, 32, 6, "minimise one id lower"},
        {PanelClass::NoFmTvBar, 451, 40, 23, "channel up one id lower"},
        {PanelClass::NoFmTvBar, 58, 94, 25, "pad key 1 one id lower"},
        {PanelClass::NoFmTvBar, 400, 100, 34, "pad key 0 one id lower"},
        {PanelClass::NoFmTvBar, 350, 45, 36, "pause keeps its id"},
        {PanelClass::TvSeBar, 360, 40, 18, "full screen"},
        {PanelClass::TvSeBar, 360, 61, 18, "full screen's face overlaps snapshot: first hit wins"},
        {PanelClass::TvSeBar, 360, 62, 19, "snapshot"},
        {PanelClass::TvSeBar, 451, 40, 0, "no channel buttons"},
        {PanelClass::NoFmTvSeBar, 385, 62, 19, "always on top one id lower"},
        {PanelClass::FullScreenBar, 1024 - 25, 10, 1, "hide strip"},
        {PanelClass::FullScreenBar, 640, 6, 12, "snapshot from x 640 on a 1024 screen"},
        {PanelClass::FullScreenBar, 663, 29, 12, "snapshot's last pixel"},
        {PanelClass::FullScreenBar, 664, 10, 0, "snapshot ends at 664"},
        {PanelClass::FullScreenBar, 1024 - 63, 32, 2, "channel up's face reaches the bottom"},
    };
    for (const Case& c : cases) {
        // A new panel for each row, so no hover or press from the row before can influence the
        // result.
        PanelLogic& p = Make(c.panelClass);
        EXPECT_EQ(p.ButtonAt(c.x, c.y), c.id) << p.Layout().className << " " << c.why;
    }
}

TEST_F(PanelLogicTest, TablesHaveTheirSizesAndTheFamilyWithoutFmAnEmptyId35)
{
    EXPECT_EQ(Make(PanelClass::TvBar).ButtonCount(), 38);
    PanelLogic& noFm = Make(PanelClass::NoFmTvBar);
    EXPECT_EQ(noFm.ButtonCount(), 38);
    // An id without a button is a legal question: Button answers with null and ButtonRect with a
    // rectangle whose right edge is 0. Code that walks the ids has to expect the gap.
    EXPECT_EQ(noFm.Button(35), nullptr);
    EXPECT_EQ(noFm.ButtonRect(35).right, 0);
    EXPECT_EQ(Make(PanelClass::TvSeBar).ButtonCount(), 21);
    EXPECT_EQ(Make(PanelClass::NoFmTvSeBar).ButtonCount(), 20);
    EXPECT_EQ(Make(PanelClass::FullScreenBar).ButtonCount(), 13);
}

TEST_F(PanelLogicTest, FacesComeFromTheirZoneBitmaps)
{
    struct Case {
        FaceZone zone;
        RECT face;
        bool pressed;
        int dy;
        POINT source;
    };
    // Each zone maps panel coordinates to its bitmap by its own offset. Right takes 255 off x, so
    // 367 becomes 112; Pad takes 91 off y, so 94 becomes 3; ModeRow takes 14 off x and 65 off y.
    // The dy shift counts for the pressed face alone: with -1, row 62 is read from 61 pressed and
    // from 62 otherwise.
    const Case cases[] = {
        {FaceZone::Left, RECT{200, 48, 248, 64}, true, 0, {200, 48}},
        {FaceZone::Right, RECT{367, 62, 389, 83}, true, -1, {112, 61}},
        {FaceZone::Right, RECT{367, 62, 389, 83}, false, -1, {112, 62}},
        {FaceZone::Right, RECT{451, 66, 472, 88}, true, 1, {196, 67}},
        {FaceZone::Pad, RECT{58, 94, 93, 117}, true, 0, {58, 3}},
        {FaceZone::ModeRow, RECT{81, 65, 124, 82}, false, 0, {67, 0}},
        {FaceZone::Strip, RECT{-384, 6, -360, 30}, true, 0, {33, 6}},
        {FaceZone::Strip, RECT{-384, 6, -360, 30}, false, 0, {256, 6}},
    };
    for (const Case& c : cases) {
        // Negative strip coordinates count from the right edge of the screen, so they are resolved
        // first: -384 and -360 on a 1024 screen become 640 and 664. From x 640 the pressed face is
        // then read at 33 and the other one at 256.
        POINT p = FaceSource(c.zone, ResolvePanelRect(c.face, 1024), c.pressed, c.dy, 1024);
        EXPECT_EQ(p.x, c.source.x) << static_cast<int>(c.zone);
        EXPECT_EQ(p.y, c.source.y) << static_cast<int>(c.zone);
    }
}

// ---- mouse --------------------------------------------------------------------------

TEST_F(PanelLogicTest, PressSlideReleaseRunsTheSecondButtonAndSlidingOffRunsNothing)
{
    PanelLogic& p = Make(PanelClass::TvBar);
    p.OnMouseMove(455, 45);  // channel up
    EXPECT_EQ(g_nPanelButtonState, PANEL_BUTTON_HOVER);
    p.OnLButtonDown();
    EXPECT_EQ(g_nPanelButtonState, PANEL_BUTTON_HELD);
    // The button of the press is remembered, yet the release below runs the one under the pointer
    // at that moment.
    EXPECT_EQ(p.PressedId(), 24);
    p.OnMouseMove(455, 70);  // slide to channel down: still held
    EXPECT_EQ(g_nPanelButtonState, PANEL_BUTTON_HELD);
    p.OnLButtonUp();
    // Channel down ran once, from 7 to 6. Had the pressed button run instead, the channel would be
    // 8.
    EXPECT_EQ(host.channel, 6);
    EXPECT_EQ(g_nPanelButtonState, PANEL_BUTTON_ACTED);
    EXPECT_EQ(window.drags, 0);

    p.OnMouseMove(455, 45);
    p.OnLButtonDown();
    p.OnMouseMove(5, 5);  // off every button
    // Leaving the buttons ends the press for good, so the release that follows has nothing to run.
    EXPECT_EQ(g_nPanelButtonState, PANEL_BUTTON_FREE);
    p.OnLButtonUp();
    EXPECT_EQ(host.channel, 6);

    p.OnLButtonDown();  // away from the buttons: a drag
    EXPECT_EQ(window.drags, 1);
}

TEST_F(PanelLogicTest, AModalDialogMakesEveryPanelInert)
{
    for (PanelClass c : kAllPanelClasses) {
        PanelLogic& p = Make(c);
        // Takes the channel-up position where the class has a button there and falls back to id 1
        // elsewhere, so that every class is tried on a real button.
        const int id = p.ButtonAt(455, 45) ? p.ButtonAt(455, 45) : 1;
        const RECT r = p.ButtonRect(id);
        // Hovers before the dialog opens, so the check further down proves that the next move
        // clears an existing hover rather than that none was ever set.
        p.OnMouseMove(r.left, r.top);
        g_bDialogOpen = 1;
        p.OnMouseMove(r.left, r.top);
        // The strip keeps following the pointer; its press and release do nothing.
        if (c != PanelClass::FullScreenBar) {
            EXPECT_EQ(p.HoverId(), 0) << p.Layout().className;
        }
        p.OnLButtonDown();
        p.OnLButtonUp();
        Key(panelkey::Up);
        Key(panelkey::Right);
        // The host is shared by all the classes in the loop, so these start values also show that
        // no earlier class changed anything.
        EXPECT_EQ(host.channel, 7) << p.Layout().className;
        EXPECT_EQ(host.volume, 10) << p.Layout().className;
        EXPECT_EQ(window.drags, 0);
        // Closed again so that the next class can take its hover before the dialog opens.
        g_bDialogOpen = 0;
    }
}

TEST_F(PanelLogicTest, MuteAndTopMostShowTheirLampsInsteadOfAPressedLook)
{
    PanelLogic& p = Make(PanelClass::TvBar);
    host.muted = true;
    host.topMost = true;
    // The host's state is asked for at each call and not remembered: mute is switched after Make,
    // and the answer for button 10 follows it both ways.
    EXPECT_FALSE(p.LookAllowed(10));
    EXPECT_FALSE(p.LookAllowed(22));
    EXPECT_FALSE(p.LookAllowed(3));  // TV mode: never a look on this panel
    host.muted = false;
    EXPECT_TRUE(p.LookAllowed(10));
    EXPECT_FALSE(p.LookAllowed(26));  // pad keys only while the pad shows
}

// ---- keys ---------------------------------------------------------------------------

TEST_F(PanelLogicTest, HeldVolumeKeysStepOnTheFirstAndEveryThirdMessage)
{
    PanelLogic& p = Make(PanelClass::TvBar);
    for (int i = 0; i < 7; ++i) p.OnKeyDown(panelkey::Right);
    // Messages 1, 4 and 7 each raise the level by one, so 10 becomes 13.
    EXPECT_EQ(host.volume, 13);
    EXPECT_EQ(p.KeyButtonId(), 12);
    // The on-screen display is asked for on all seven messages, including the four that leave the
    // level alone.
    EXPECT_EQ(host.osd.size(), 7u);
    p.OnKeyUp(panelkey::Right);
    // The release resets the repeat count, which is why the single press of Left below acts on its
    // first message.
    EXPECT_EQ(p.KeyRepeat(), 0);
    EXPECT_EQ(p.KeyButtonId(), 0);
    Key(panelkey::Left);
    EXPECT_EQ(host.volume, 12);

    // A click on a volume button moves two levels, clamped at 27.
    host.volume = 26;
    Click(235, 70);
    EXPECT_EQ(host.volume, 27);
    Click(235, 70);
    EXPECT_EQ(host.volume, 27);
}

TEST_F(PanelLogicTest, KeysActOncePerPressOrOnEveryMessageByClass)
{
    struct Case {
        PanelClass panelClass;
        UINT key;
        const char* call;
        int expected;  // calls after three messages of one press
    };
    // The normal panels act on the first message of a press and ignore the repeats. On the strip
    // the snapshot and Escape keys act on all three messages, while mute still acts once, since a
    // second toggle would undo the first.
    const Case cases[] = {
        {PanelClass::TvBar, panelkey::S, "SnapshotToAlbum", 1},
        {PanelClass::TvBar, panelkey::F, "TogglePause", 1},
        {PanelClass::TvBar, panelkey::F5, "EnterFullScreen", 1},
        {PanelClass::TvBar, panelkey::M, "ToggleMute", 1},
        {PanelClass::TvSeBar, panelkey::S, "SnapshotToAlbum", 1},
        {PanelClass::TvSeBar, panelkey::F, "TogglePause", 0},
        {PanelClass::FullScreenBar, panelkey::S, "SnapshotToAlbum", 3},
        {PanelClass::FullScreenBar, panelkey::Escape, "LeaveFullScreenWindow", 3},
        {PanelClass::FullScreenBar, panelkey::M, "ToggleMute", 1},
    };
    for (const Case& c : cases) {
        Make(c.panelClass);
        Key(c.key, 3);
        int n = 0;
        for (const auto& call : host.calls) n += call == c.call;
        EXPECT_EQ(n, c.expected) << PanelLayoutOf(c.panelClass).className << " key " << c.key;
    }
}

TEST_F(PanelLogicTest, EveryKeyThatRunsOrDrawsAButtonFindsItInItsClassTable)
{
    for (PanelClass c : kAllPanelClasses) {
        PanelLogic& p = Make(c);
        for (const KeyBinding& k : PanelKeyBindings(c)) {
            // Keys that act directly and draw no button need no entry in the table, so they are
            // passed over.
            if (k.action != KeyAction::Button && !k.drawn) continue;
            bool found = false;
            // The digit buttons share one symbol, so the symbol alone would let a missing digit
            // pass; for them the digit has to match as well.
            for (const auto& b : p.Layout().buttons)
                found |= b.symbol == k.symbol && (k.symbol != PanelSymbol::Digit || b.digit == k.digit);
            EXPECT_TRUE(found) << p.Layout().className << " key " << k.key;
        }
    }
}

TEST_F(PanelLogicTest, ChannelAndVolumeKeysPerClass)
{
    Make(PanelClass::TvBar);
    Key(panelkey::Up, 3);
    // Three messages of one press move one channel, 7 to 8, and show the display once, whereas F3
    // shows its own on each message.
    EXPECT_EQ(host.channel, 8);
    Key(panelkey::F3, 2);
    EXPECT_EQ(host.osd, (std::vector<std::pair<int, int>>{
                            {PANEL_OSD_CHANNEL, 0}, {PANEL_OSD_CHANNEL_VOLUME, 0}, {PANEL_OSD_CHANNEL_VOLUME, 0}}));

    // The video panel has no channel keys and no number entry.
    Make(PanelClass::TvSeBar);
    Key(panelkey::Up);
    Key(panelkey::Digit0 + 5);
    // Still the 8 reached on the first panel, because the host keeps its channel across Make.
    EXPECT_EQ(host.channel, 8);
    EXPECT_TRUE(host.tuned.empty());
    panel->OnKeyDown(panelkey::Left);
    EXPECT_EQ(panel->KeyButtonId(), 11);
    panel->OnKeyUp(panelkey::Left);
    Make(PanelClass::NoFmTvSeBar);
    panel->OnKeyDown(panelkey::Left);
    // The same key lights button 11 on the panel above but draws none here, so no id is reported
    // while it is down.
    EXPECT_EQ(panel->KeyButtonId(), 0);
    panel->OnKeyUp(panelkey::Left);

    // The strip steps the volume one level per press, however long it is held.
    Make(PanelClass::FullScreenBar);
    // The level carries over from the panels before, so it is set here to make the 9 below exact.
    host.volume = 10;
    Key(panelkey::Left, 6);
    EXPECT_EQ(host.volume, 9);
    Key(panelkey::Down);
    EXPECT_EQ(host.channel, 7);
}

TEST_F(PanelLogicTest, EAndVOnTheVideoPanelOnlyChangeTheInput)
{
    Make(PanelClass::TvSeBar);
    host.source = 1;
    Key(panelkey::E);
    // E selects the external input and does not toggle it: pressed with source 1 already chosen,
    // it changes nothing.
    EXPECT_EQ(host.source, 1);
    Key(panelkey::V);
    EXPECT_EQ(host.source, 2);
    EXPECT_TRUE(host.Called("SetVideoStandard"));
    Key(panelkey::E);
    EXPECT_EQ(host.source, 1);
    EXPECT_EQ(panel->TextFields()[0].text, "External");
}

// ---- number entry ----------------------------------------------------------------------

TEST_F(PanelLogicTest, NumberEntryOnTheClock)
{
    struct Case {
        PanelClass panelClass;
        std::vector<int> digits;
        bool byKey;
        std::vector<int> tunedAtOnce;
        std::vector<int> tunedAfterPause;
    };
    // Entering 25 tunes on the second digit. After 1 and 2 the entry stays open, since a third
    // digit can still make 125, and the pause tunes 12. A third digit ends the entry at once, so
    // 0, 0, 7 gives 7. Where both lists are equal, the pause must not tune a second time.
    const Case cases[] = {
        {PanelClass::TvBar, {2, 5}, true, {25}, {25}},          {PanelClass::TvBar, {1}, true, {}, {1}},
        {PanelClass::TvBar, {0, 0, 7}, false, {7}, {7}},        {PanelClass::TvBar, {1, 2}, false, {}, {12}},
        {PanelClass::NoFmTvBar, {1, 2, 5}, true, {125}, {125}}, {PanelClass::FullScreenBar, {2, 5}, true, {25}, {25}},
        {PanelClass::FullScreenBar, {1}, true, {}, {1}},
    };
    for (const Case& c : cases) {
        PanelLogic& p = Make(c.panelClass);
        // Set after Make, which would otherwise see the value of the row before. The family
        // without FM is left out because 1 is not one of its pad states.
        if (c.panelClass != PanelClass::NoFmTvBar) g_nTvPadState = 1;  // pad shown for clicks
        for (int d : c.digits) {
            if (c.byKey) {
                Key(panelkey::Digit0 + static_cast<UINT>(d));
            } else {
                const int id = p.Layout().buttons[0].id;  // find the pad key by its digit
                (void)id;
                // The pad key is found by its digit and clicked one pixel inside its hover
                // rectangle, so the test does not depend on ids, which differ between the
                // families.
                for (const auto& b : p.Layout().buttons)
                    if (b.symbol == PanelSymbol::Digit && b.digit == d) Click(b.hover.left + 1, b.hover.top + 1);
            }
        }
        EXPECT_EQ(host.tuned, c.tunedAtOnce) << p.Layout().className << " " << c.digits.size();
        // The digits took no time on the fake clock, so the pause is measured from the last of
        // them: at 2999 ms the entry is still open, and the next millisecond completes 3000 and
        // closes it.
        clock.Advance(2999);
        window.FireDue();
        EXPECT_EQ(host.tuned, c.tunedAtOnce);
        clock.Advance(1);
        window.FireDue();
        EXPECT_EQ(host.tuned, c.tunedAfterPause) << p.Layout().className;
        EXPECT_FALSE(p.EntryRunning());
        g_nTvPadState = 0;
    }
}

TEST_F(PanelLogicTest, HeldDigitKeyIsIgnoredUntilReleasedAndARefusedChannelShowsTheCurrentOne)
{
    PanelLogic& p = Make(PanelClass::TvBar);
    p.OnKeyDown(panelkey::Digit0 + 1);
    p.OnKeyDown(panelkey::Digit0 + 1);  // repeat while held
    EXPECT_EQ(p.EntryDigits(), 1);
    p.OnKeyUp(panelkey::Digit0 + 1);
    Key(panelkey::Digit0);
    // The release made the keyboard ready for a new digit. The entry 1, 0 stays open at two
    // digits.
    EXPECT_EQ(p.EntryDigits(), 2);
    // 0 alone after the pause: the tuner refuses it and the line shows channel 7 again.
    Make(PanelClass::TvBar);
    Key(panelkey::Numpad0);
    clock.Advance(3000);
    window.FireDue();
    // The host logs the request even though it refuses it, so the 0 appears here while the channel
    // stays 7.
    EXPECT_EQ(host.tuned, std::vector<int>{0});
    EXPECT_EQ(panel->TextFields()[0].text, "TV Air CH       007");
}

// ---- texts ------------------------------------------------------------------------------

TEST_F(PanelLogicTest, LinesAreFormattedAsTheSetShowsThem)
{
    EXPECT_EQ(FormatChannelLine("TV Air", 7), "TV Air CH       007");
    EXPECT_EQ(FormatChannelLine("TV Cable", 125), "TV Cable CH       125");
    struct Case {
        int hour, minute;
        const char* line;
    };
    // Midnight and noon both print as 12, told apart by AM and PM, and 13 prints as 01. The
    // formatted line ends in a line feed, which the panel's text field below does not have.
    const Case cases[] = {
        {12, 30, "Mon Dec 14 12:30:19 PM\n"},
        {0, 30, "Mon Dec 14 12:30:19 AM\n"},
        {13, 5, "Mon Dec 14 01:05:19 PM\n"},
        {23, 40, "Mon Dec 14 11:40:19 PM\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatClockLine(quil::MakeLocalTime(2026, 12, 14, c.hour, c.minute, 19)), c.line);

    // Set before Make, because the clock text is read below without any timer having fired.
    clock.SetLocalTime(quil::MakeLocalTime(2026, 12, 14, 13, 5, 19));
    PanelLogic& tv = Make(PanelClass::TvBar);
    const auto fields = tv.TextFields();
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[2].text, "Mon Dec 14 01:05:19 PM");  // 22 characters, no line feed
    tv.UpdateAudioText();
    EXPECT_EQ(tv.TextFields()[1].text, "TVAudio  ");
    host.muted = true;
    // The audio line is brought up to date by this call, so it has to follow a change of the mute
    // state.
    tv.UpdateAudioText();
    EXPECT_EQ(tv.TextFields()[1].text, "Mute    ");
    PanelLogic& video = Make(PanelClass::TvSeBar);
    video.UpdateAudioText();
    EXPECT_EQ(video.TextFields()[1].text, "Mute         ");
    host.source = 2;
    // Unlike the audio line, the source line needs no update call: it follows the host as soon as
    // the fields are read.
    EXPECT_EQ(video.TextFields()[0].text, "Svideo ");
    EXPECT_EQ(video.TextFields().size(), 3u);
}

TEST_F(PanelLogicTest, TheClockWakesOnlyWhenItsSecondChanges)
{
    clock.SetLocalTime(quil::MakeLocalTime(2026, 12, 14, 9, 0, 0));
    clock.Advance(700);  // 09:00:00.700
    PanelLogic& p = Make(PanelClass::TvBar);
    EXPECT_EQ(p.TextFields()[2].text.substr(11, 8), "09:00:00");
    // At 700 ms into the second 300 ms remain, and one more makes 301. The extra millisecond puts
    // the wake-up just after the change, so the handler cannot read the old second and draw the
    // same text again.
    EXPECT_EQ(window.period.at(kClockTimer), 301u) << "not set for the change of second";

    // A minute of time 1 ms at a time: one wake-up per second, each with a
    // new text, and the text always the time of day.
    int wakes = 0;
    for (int ms = 0; ms < 60000; ++ms) {
        clock.Advance(1);
        const std::string before = p.TextFields()[2].text;
        const auto due = window.due.at(kClockTimer);
        window.FireDue();
        // FireDue moves the deadline whenever it fires the timer, so a changed deadline is the
        // sign of a wake-up.
        if (window.due.at(kClockTimer) != due) {
            ++wakes;
            EXPECT_NE(p.TextFields()[2].text, before) << "a wake-up without a change at " << ms;
        }
        const std::tm now = clock.LocalNow();
        char hms[16];
        std::snprintf(hms, sizeof hms, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
        // The timer's millisecond of slack: the new second shows 1 ms in.
        if (clock.LocalMillisecond() != 0) {
            ASSERT_EQ(p.TextFields()[2].text.substr(11, 8), hms) << "lags at " << ms;
        }
    }
    // The first wake-up comes after 301 ms and the others 1000 ms apart. The sixtieth is at 59301
    // ms, and the next would be at 60301, past the end of the loop.
    EXPECT_EQ(wakes, 60);

    // Closed, the clock's timer is gone; shown again it is set for the
    // next change once more.
    p.OnClose();
    EXPECT_EQ(window.due.count(kClockTimer), 0u);
    clock.Advance(250);
    p.OnShowAgain();
    // The loop ended 700 ms into a second, as it began. With 250 more that is 950, so the new
    // interval is 51 ms; the interval used before closing would miss the next change.
    EXPECT_EQ(window.period.at(kClockTimer), 1000u - clock.LocalMillisecond() + 1);
}

// ---- actions ---------------------------------------------------------------------------

TEST_F(PanelLogicTest, WindowSizeButtonCyclesThreeSizes)
{
    PanelLogic& p = Make(PanelClass::TvBar);
    const RECT r = p.ButtonRect(2);
    const std::pair<int, int> steps[] = {{284, 269}, {462, 390}, {640, 480}, {284, 269}};
    // A size that is none of the three, so the first click has to settle on the smallest. The
    // later clicks step on from there, and the fourth returns to it. The left edge stays at 10
    // throughout.
    host.frame = RECT{10, 20, 10 + 500, 20 + 300};
    for (const auto& [w, h] : steps) {
        Click(r.left, r.top);
        EXPECT_EQ(host.frame.right - host.frame.left, w);
        EXPECT_EQ(host.frame.bottom - host.frame.top, h);
        EXPECT_EQ(host.frame.left, 10);
    }
}

TEST_F(PanelLogicTest, NumberPadTogglesByFamily)
{
    PanelLogic& tv = Make(PanelClass::TvBar);
    tv.ToggleNumberPad();
    EXPECT_EQ(g_nTvPadState, 1);
    EXPECT_EQ(window.height, 129);
    EXPECT_EQ(tv.Height(), 129);
    tv.ToggleNumberPad();
    EXPECT_EQ(g_nTvPadState, 0);
    EXPECT_EQ(window.height, 91);

    PanelLogic& noFm = Make(PanelClass::NoFmTvBar);
    noFm.ToggleNumberPad();
    // Make raised the state to 2 for this family, so one toggle gives 3, its value for a shown
    // pad.
    EXPECT_EQ(g_nTvPadState, 3);
    g_nTvPadState = 0;  // not this family's value: nothing happens
    // Cleared so that a call to SetPanelSize would show up as a height other than 0.
    window.height = 0;
    noFm.ToggleNumberPad();
    EXPECT_EQ(g_nTvPadState, 0);
    EXPECT_EQ(window.height, 0);
}

TEST_F(PanelLogicTest, SnapshotWhilePausedWarnsInsteadOfTakingOne)
{
    // In place before the click, so that the warning is recorded where the test can read it.
    quil::MessageBoxRecorder boxes;
    PanelLogic& p = Make(PanelClass::TvBar);
    host.paused = true;
    const RECT r = p.ButtonRect(21);
    Click(r.left, r.top);
    EXPECT_FALSE(host.Called("SnapshotToAlbum"));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "The video have pause , please press pause again!");
    EXPECT_EQ(boxes.Calls()[0].caption, "Warning");
}

TEST_F(PanelLogicTest, InputSwitchesGoToTheFamilysPanels)
{
    Make(PanelClass::TvBar);
    Click(270, 70);  // svideo source
    EXPECT_EQ(host.source, 2);
    EXPECT_EQ(switcher.shown.back(), PanelClass::TvSeBar);
    // The old panel hides itself as the other one is shown, so one input change needs both the
    // switcher and the window.
    EXPECT_EQ(window.hides, 1);
    EXPECT_TRUE(host.Called("SetVideoStandard"));

    Make(PanelClass::NoFmTvSeBar);
    // Muting is off before the switch, so the sound has to be on again at the end; the last call
    // in the log confirms the order.
    host.muted = false;
    const RECT tvSource = panel->ButtonRect(15);
    Click(tvSource.left + 2, tvSource.top + 2);
    EXPECT_EQ(host.source, 0);
    EXPECT_EQ(switcher.shown.back(), PanelClass::NoFmTvBar);
    EXPECT_EQ(g_bTvMode, 1);
    // A short mute that ends with the tuner's sound.
    EXPECT_TRUE(host.Called("SetMute1"));
    EXPECT_EQ(host.calls.back(), "SetMute0");
}

// The group button into the other band: the number may stay the same, the
// channel is another one, so its name is read again with the number.
TEST_F(PanelLogicTest, TheGroupButtonNamesTheChannelOfTheNewBand)
{
    for (PanelClass c : {PanelClass::TvBar, PanelClass::VcrTvBar}) {
        SCOPED_TRACE(PanelLayoutOf(c).className);
        // The first pass leaves group 1 and the cable prefix behind in the shared host, so the
        // start state is set anew for each class.
        host.group = 0;
        host.channel = 7;
        host.namePrefix = "Air ";
        PanelLogic& p = Make(c);
        const auto nameField = [&] { return p.TextFields().back().text; };
        ASSERT_EQ(nameField(), "Air 7");
        // Changed behind the panel's back while the number stays 7: the new prefix can reach the
        // name field just by a fresh read of the name.
        host.namePrefix = "Cable ";
        int id = 0;
        for (const auto& b : p.Layout().buttons)
            if (b.symbol == PanelSymbol::TvSource) id = b.id;
        ASSERT_NE(id, 0);
        // Run by id, without a click, so the test needs no position for either class.
        p.RunButton(id);
        EXPECT_EQ(host.group, 1);
        EXPECT_NE(p.TextFields().front().text.find("TV Cable"), std::string::npos) << p.TextFields().front().text;
        EXPECT_EQ(nameField(), "Cable 7");
    }
}

TEST_F(PanelLogicTest, StripTvSourceReturnsToTheTunerOrStepsTheGroup)
{
    PanelLogic& p = Make(PanelClass::FullScreenBar);
    const RECT external = p.ButtonRect(10);
    const RECT tv = p.ButtonRect(9);
    Click(external.left, external.top);
    EXPECT_EQ(host.source, 1);
    EXPECT_TRUE(p.ExternalInput());
    Click(tv.left, tv.top);
    EXPECT_EQ(host.source, 0);
    EXPECT_EQ(host.group, 0);
    // Coming back from another input keeps the group and restores no channel. Stepping the group
    // is what the same button does once the tuner is already the source, as the next click shows.
    EXPECT_FALSE(host.Called("RestoreGroupChannel0"));
    host.group = 2;
    Click(tv.left, tv.top);
    EXPECT_EQ(host.group, 0);  // wraps at the group count
    EXPECT_TRUE(host.Called("RestoreGroupChannel0"));
}

TEST_F(PanelLogicTest, PowerOffWritesTheFrameSettingAfterTheWindowGoes)
{
    PanelLogic& p = Make(PanelClass::TvBar);
    const RECT r = p.ButtonRect(1);
    Click(r.left, r.top);
    EXPECT_TRUE(host.Called("PowerOff"));
    // The default of 0 is returned when nothing was written, so the 1 proves that the setting
    // reached the file.
    EXPECT_EQ(GetPrivateProfileInt("TVINFO", "FRM_ENABLE", 0, "MORVIX2K.ini"), 1u);
}

}  // namespace
