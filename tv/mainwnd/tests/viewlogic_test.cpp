/*
 * Checks the rules behind the main window without creating one: volume levels, click and digit
 * timing, remembered channels, layout, placement, keys and button faces. Most tests walk a table
 * of cases and compare results with literal values. Time comes from a FakeClock installed by
 * ScopedClock, so it moves only when a test advances it, and timers fire only when the test
 * collects the due ones. Key handling is observed through RecordingActions, and FrameButtons works
 * on a state variable that the test owns and can read or overwrite.
 */
#include "tv/mainwnd/viewlogic.h"

#include "platform/clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Levels run from 0 to 27 and the value falls as the level rises, from 63 to 0. Neighbours can
// share a value, as 10 and 11 do with 12. Levels outside the range act like the nearest end: -4
// gives 63 and 40 gives 0.
TEST(VolumeTest, AttenuationTable)
{
    const std::vector<std::pair<int, int>> cases{{0, 63}, {1, 48}, {7, 16}, {10, 12}, {11, 12}, {14, 8},
                                                 {24, 3}, {26, 1}, {27, 0}, {-4, 63}, {40, 0}};
    for (auto [level, value] : cases) EXPECT_EQ(VolumeAttenuation(level), value) << level;
}

TEST(VolumeTest, StepsClampAndButtonsMoveTwoLevels)
{
    struct Case {
        int from;
        bool button;
        bool up;
        int to;
    };
    // A button step that would pass the end stops on it: from 26 up gives 27, not 28, and from 1
    // down gives 0.
    const std::vector<Case> cases{
        {10, false, true, 11},  {10, false, false, 9}, {0, false, false, 0}, {27, false, true, 27},
        {10, true, true, 12},   {26, true, true, 27},  {27, true, true, 27}, {1, true, false, 0},
        {40, false, false, 26},  // a bad saved level is clamped before the step
    };
    for (const Case& c : cases) {
        VolumeLevel level(c.from);
        // Both step functions return the attenuation to send, not the new level, which has to be
        // read through Level().
        int sent = c.button ? level.ButtonStep(c.up) : level.Step(c.up);
        EXPECT_EQ(level.Level(), c.to) << c.from;
        EXPECT_EQ(sent, VolumeAttenuation(c.to));
    }
    // Re-applying the saved level: one up, then a step down.
    VolumeLevel saved(10);
    saved.Set(saved.Level() + 1);
    // Set() puts the level at 11 and the step takes it back to 10, so the saved level is unchanged
    // while the call still yields a value to send, 12.
    EXPECT_EQ(saved.Step(false), 12);
    EXPECT_EQ(saved.Level(), 10);
}

TEST(ClickTimerTest, SecondClickWithin300msIsARepeat)
{
    quil::FakeClock clock(5000);
    // While this object lives, code that asks for the time gets the fake clock.
    quil::ScopedClock scoped(clock);
    CClickTimer timer;
    EXPECT_FALSE(timer.IsRepeat(1));
    // The limit is inclusive: the first click is at 5000, and one at 5300 still counts as a
    // repeat.
    clock.Advance(300);
    EXPECT_TRUE(timer.IsRepeat(1));
    clock.Advance(301);
    EXPECT_FALSE(timer.IsRepeat(1));  // too late: a new first click
    clock.Advance(100);
    EXPECT_TRUE(timer.IsRepeat(1));
    EXPECT_FALSE(timer.IsRepeat(0));  // other flags start over
    // No time has passed since the click with flag 1, but the one with flag 0 in between replaced
    // it, so this is a first click again.
    EXPECT_FALSE(timer.IsRepeat(1));
}

// Window timers on the clock seam: Run() fires what is due.
class ClockTimers : public IWindowTimers {
public:
    explicit ClockTimers(quil::FakeClock& clock) : m_clock(clock) {}
    // Setting an id that is already running replaces its deadline, so the wait starts over as it
    // does with a window timer.
    void SetTimer(UINT id, UINT ms) override { due[id] = m_clock.TickCount() + ms; }
    void KillTimer(UINT id) override { due.erase(id); }
    // Returns a copy of the ids, so a handler may set or kill timers while the caller loops over
    // them. A due timer is not removed here; it stays due until it is killed or set again.
    std::vector<UINT> Due()
    {
        std::vector<UINT> ids;
        // The difference is formed unsigned and then read as signed, so a wrapped tick count still
        // compares correctly. With a deadline of 5 just after the wrap and a clock at 0xFFFFFFF0,
        // it is -21 and the timer is not due.
        for (auto [id, at] : due)
            if (static_cast<int>(m_clock.TickCount() - at) >= 0) ids.push_back(id);
        return ids;
    }
    std::map<UINT, DWORD> due;

private:
    quil::FakeClock& m_clock;
};

// Plays the part of the window for ChannelNumberEntry: it passes digits in, asks for a finished
// number after each one, and forwards due timers.
class DigitEntryTest : public ::testing::Test {
protected:
    // Types the digits 100 ms apart, then lets time run; returns the channels tuned.
    std::vector<int> Type(const std::string& digits, DWORD waitMs)
    {
        std::vector<int> tuned;
        for (char ch : digits) {
            entry->AddDigit(ch - '0');
            BYTE channel = 0;
            // Asked after every digit, because a number that cannot grow any further is ready at
            // once and does not wait for the timer.
            if (entry->Commit(&channel)) tuned.push_back(channel);
            clock.Advance(100);
            Fire(tuned);
        }
        // Time moves in steps of 100 ms, so a timer fires close to its deadline instead of after
        // one big jump. The last digit has already had 100 ms, so "7" with a wait of 2500 stands
        // at 2600 ms, short of 3 s.
        for (DWORD t = 0; t < waitMs; t += 100) {
            clock.Advance(100);
            Fire(tuned);
        }
        return tuned;
    }
    // The result goes through a parameter because ASSERT_EQ can only be used in a function that
    // returns void.
    void Fire(std::vector<int>& tuned)
    {
        for (UINT id : timers.Due()) {
            ASSERT_EQ(id, kDigitEntryTimer);
            if (entry->OnTimer()) {
                BYTE channel = 0;
                if (entry->Commit(&channel)) tuned.push_back(channel);
            }
        }
    }

    // The order of these members matters: each is built on the ones before it, and on destruction
    // the entry goes before the timers it refers to.
    quil::FakeClock clock{1000};
    quil::ScopedClock scoped{clock};
    ClockTimers timers{clock};
    std::unique_ptr<ChannelNumberEntry> entry = std::make_unique<ChannelNumberEntry>(timers);
};

TEST_F(DigitEntryTest, EntryTable)
{
    struct Case {
        std::string digits;
        DWORD waitMs;
        std::vector<int> tuned;
    };
    // A 1 can begin a three-digit number, so "12" has to wait while "25" and "99" do not. A
    // leading zero counts as a digit: "012" is complete with its third and tunes 12.
    const std::vector<Case> cases{
        {"7", 2500, {}},     // still waiting before 3 s
        {"7", 3000, {7}},    // tunes when timer 2 runs out
        {"25", 0, {25}},     // complete at once
        {"12", 2000, {}},    // 1 waits for a longer number
        {"12", 3000, {12}},  // ... and tunes 12 after 3 s
        {"125", 0, {125}},   // three digits complete at once
        {"012", 0, {12}},   {"99", 0, {99}},
    };
    for (const Case& c : cases) {
        entry = std::make_unique<ChannelNumberEntry>(timers);
        // A case such as "7" with 2500 ms ends before its deadline. Left in the table, that
        // deadline could fire into the entry of the next case.
        timers.due.clear();
        EXPECT_EQ(Type(c.digits, c.waitMs), c.tuned) << c.digits << " wait " << c.waitMs;
    }
}

TEST_F(DigitEntryTest, NewEntryAfterATuneStartsAFreshTimer)
{
    // A number that completes by itself must leave no timer running, or it would cut short the
    // wait of the next entry.
    EXPECT_EQ(Type("25", 0), std::vector<int>{25});
    EXPECT_TRUE(timers.due.empty());
    // The result is 3 and not 253, so the digits of the tuned number are gone as well.
    EXPECT_EQ(Type("3", 3000), std::vector<int>{3});
    EXPECT_FALSE(entry->TimerRunning());
}

TEST(GroupChannelTest, RestoreRemembersPerGroup)
{
    GroupChannelMemory memory;
    auto evenOnly = [](int ch) { return ch % 2 == 0; };
    auto none = [](int) { return false; };
    // Nothing is remembered for group 3 yet and 7 is odd, so the first member is searched for. The
    // answer is 2, not 0, although 0 is even: zero means no channel. The result is also stored, as
    // the next line shows.
    EXPECT_EQ(memory.Restore(3, 7, evenOnly), 2);  // 7 is not a member: first member
    EXPECT_EQ(memory.Entry(3), 2);
    EXPECT_EQ(memory.Restore(4, 8, evenOnly), 8);  // current channel is a member
    memory.Save(3, 40);
    // The remembered 40 is returned although the predicate accepts no channel at all, so a stored
    // entry is not checked for membership again.
    EXPECT_EQ(memory.Restore(3, 1, none), 40);  // a remembered channel wins
    EXPECT_EQ(memory.Restore(5, 9, none), 9);   // a group without members keeps the channel
    // Groups 0 to 29 have an entry. Saving to 30 is ignored, and restoring from it gives 0.
    memory.Save(30, 5);
    EXPECT_EQ(memory.Restore(30, 5, evenOnly), 0);  // no entry beyond 29
    EXPECT_EQ(memory.Entry(30), 0);
    memory.Save(6, 126);  // not a channel: treated as empty
    EXPECT_EQ(memory.Restore(6, 4, evenOnly), 4);
}

TEST(FrameGeometryTest, ButtonsAndPiecesFollowTheClientSize)
{
    // The array is indexed by the BTN_ constants.
    auto buttons = LayoutFrameButtons(640, 480);
    EXPECT_EQ(buttons[BTN_POWER], (RECT{597, 454, 625, 474}));
    EXPECT_EQ(buttons[BTN_PANEL], (RECT{19, 455, 66, 474}));
    EXPECT_EQ(buttons[BTN_CLOSE], (RECT{606, 10, 621, 23}));
    EXPECT_EQ(FrameButtonAt(buttons, 600, 460), BTN_POWER);
    EXPECT_EQ(FrameButtonAt(buttons, 625, 460), 0);  // right edge is outside
    EXPECT_EQ(FrameButtonAt(buttons, 300, 200), 0);
    EXPECT_STREQ(FrameButtonFaceOf(BTN_VOLUME_UP).tooltip, "volumn up");
    auto pieces = FramePieces(640, 480);
    EXPECT_EQ(pieces[2].destination, (RECT{106, 0, 567, 30}));
    EXPECT_EQ(pieces[7].destination, (RECT{617, 26, 640, 450}));
    // With the frame shown, the picture leaves 22 pixels at the left and right, 31 at the top and
    // 32 at the bottom. Without it, the picture fills the client area.
    EXPECT_EQ(VideoRect(640, 480, true), (RECT{22, 31, 618, 448}));
    EXPECT_EQ(VideoRect(640, 480, false), (RECT{0, 0, 640, 480}));
}

TEST(WindowPlacementTest, OffScreenPositionsComeBack)
{
    // The screens stand side by side but differ in height, which the cases below make use of.
    const std::vector<RECT> screens{{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}};
    struct Case {
        int left, top;
        POINT placed;
    };
    // Only the top left corner decides. (500, 1030) is rejected because it lies below the first
    // screen, although the second reaches down to 1080, so each screen is tested by itself and not
    // their common bounds. (1279, 1023) is the last point inside the first.
    const std::vector<Case> cases{
        {100, 100, {100, 100}},  {300, 200, {300, 200}},     {2000, 500, {2000, 500}},  // second screen
        {3300, 100, {100, 100}}, {500, 1030, {100, 100}},    {-20, 40, {100, 100}},
        {40, -5, {100, 100}},    {1279, 1023, {1279, 1023}},
    };
    for (const Case& c : cases) EXPECT_EQ(PlaceOnScreen(c.left, c.top, screens), c.placed) << c.left << "," << c.top;
    // Without any screen no position can be accepted, so the default place is used.
    EXPECT_EQ(PlaceOnScreen(5, 5, {}), (POINT{100, 100}));
}

// Logs the actions a key leads to, in order. The flags are the answers that the key handler gets
// to its questions, and a test sets them before it sends a key.
class RecordingActions : public IViewKeyActions {
public:
    bool IsTunerInput() override { return tuner; }
    // Changes the level without a log entry or a clamp, so volume keys are checked through the
    // level and leave only their "press" in the log.
    void StepVolume(bool up) override { level += up ? 1 : -1; }
    void DrawButtonPressed(int b) override { log.push_back("press" + std::to_string(b)); }
    void ChannelUp() override { log.push_back("up"); }
    void ChannelDown() override { log.push_back("down"); }
    void DigitEntry(int d) override { log.push_back("digit" + std::to_string(d)); }
    BOOL CommitDigitEntry() override { return commit ? TRUE : FALSE; }
    void TogglePause() override { log.push_back("pause"); }
    void ToggleMute() override { log.push_back("mute"); }
    bool IsVideoPaused() override { return paused; }
    void ShowPausedWarning() override { log.push_back("warning"); }
    void SnapshotToAlbum() override { log.push_back("snapshot"); }
    void ShowOSD(int kind) override { log.push_back("osd" + std::to_string(kind)); }
    void EnterFullScreen() override { log.push_back("fullscreen"); }
    void ReleaseButtons() override { log.push_back("release"); }

    bool tuner = true, commit = false, paused = false;
    int level = 10;
    std::vector<std::string> log;
};

// Only the first, fourth and seventh key-down act, so seven of them raise the level from 10 to 13.
TEST(KeyTableTest, HeldArrowChangesVolumeOnEveryThirdKeyDown)
{
    RecordingActions actions;
    ViewKeyHandler keys(actions);
    std::vector<int> levels;
    for (int i = 0; i < 7; ++i) {
        keys.OnKeyDown(viewkey::Right);
        levels.push_back(actions.level);
    }
    EXPECT_EQ(levels, (std::vector<int>{11, 11, 11, 12, 12, 12, 13}));
    // Each step shows the volume-up button pressed.
    EXPECT_EQ(std::count(actions.log.begin(), actions.log.end(), "press" + std::to_string(BTN_VOLUME_UP)), 3);
    // Letting go resets the count. The first down of the next arrow therefore acts at once, taking
    // 13 to 12, instead of waiting out the rest of a group of three.
    keys.OnKeyUp(viewkey::Right);
    EXPECT_EQ(keys.Repeat(), 0);
    keys.OnKeyDown(viewkey::Left);
    EXPECT_EQ(actions.level, 12);
}

TEST(KeyTableTest, KeysActOnceUntilReleased)
{
    struct Case {
        UINT key;
        bool tuner;
        std::vector<std::string> firstDown;
    };
    // The number after "press" is the button's id. Channel keys draw the button before they act,
    // while M toggles mute first and draws afterwards; the exact log comparison keeps both orders
    // fixed.
    const std::vector<Case> cases{
        {viewkey::Up, true, {"press2", "up", "osd0"}},
        {viewkey::Down, true, {"press3", "down", "osd0"}},
        {viewkey::Up, false, {}},  // external input: channel keys do nothing
        {viewkey::F, true, {"pause"}},
        {viewkey::F, false, {}},
        {viewkey::M, true, {"mute", "press6", "osd1"}},
        {viewkey::F5, true, {"fullscreen"}},
        {viewkey::Escape, true, {}},
        {viewkey::Digit0 + 7, true, {"digit7"}},
        {viewkey::Numpad0 + 4, true, {"digit4"}},
    };
    for (const Case& c : cases) {
        RecordingActions actions;
        actions.tuner = c.tuner;
        ViewKeyHandler keys(actions);
        keys.OnKeyDown(c.key);
        EXPECT_EQ(actions.log, c.firstDown) << c.key;
        actions.log.clear();
        keys.OnKeyDown(c.key);  // auto-repeat
        EXPECT_TRUE(actions.log.empty()) << c.key;
        // The release is reported even for a key that did nothing, such as Escape or Up on an
        // external input.
        keys.OnKeyUp(c.key);
        EXPECT_EQ(actions.log, std::vector<std::string>{"release"});
    }
}

TEST(KeyTableTest, RepeatingKeysAndDigitsThatTune)
{
    RecordingActions actions;
    ViewKeyHandler keys(actions);
    keys.OnKeyDown(viewkey::F3);
    keys.OnKeyDown(viewkey::F3);
    keys.OnKeyDown(viewkey::S);
    actions.paused = true;
    // No key-up came between the two S presses, so S acts on every key-down, like F3. While the
    // video is paused it gives a warning in place of a snapshot.
    keys.OnKeyDown(viewkey::S);
    EXPECT_EQ(actions.log, (std::vector<std::string>{"osd2", "osd2", "snapshot", "warning"}));
    actions.log.clear();
    actions.commit = true;  // each digit tunes: the next digit is not swallowed
    keys.OnKeyDown(viewkey::Digit0 + 2);
    keys.OnKeyDown(viewkey::Digit0 + 5);
    EXPECT_EQ(actions.log, (std::vector<std::string>{"digit2", "digit5"}));
}

}  // namespace

// ---- frame buttons ------------------------------------------------------------

// The mouse walks over the frame's buttons; after each step the shared state,
// the hot button and the faces drawn are what the window shows.
TEST(FrameButtonsTest, MouseMovesBetweenHoverHoldAndBesideTheButtons)
{
    // Release comes in two forms because the input decides whether a channel button may run.
    enum class Do { MoveTo, Press, Release, ReleaseOnOtherInput, ActionDone, Leave };
    struct Step {
        const char* what;
        Do action;
        int button;
        int result;  // MoveTo, Press, Leave: 1 true / 0 false; Release: the button to run, -1 none
        int state;
        int hot;
        std::vector<FrameFace> faces;
    };
    // One FrameButtons object goes through all steps, so each row starts from the state the row
    // before it left, and the order matters. A release on a held button keeps it held, and drawn
    // pressed, until its action has run; ActionDone then lifts the face. On another input the
    // channel button goes straight to that end state.
    const Step steps[] = {
        {"onto a button", Do::MoveTo, BTN_VOLUME_UP, 1, PANEL_BUTTON_HOVER, BTN_VOLUME_UP, {{BTN_VOLUME_UP, false}}},
        {"within it", Do::MoveTo, BTN_VOLUME_UP, 0, PANEL_BUTTON_HOVER, BTN_VOLUME_UP, {{BTN_VOLUME_UP, false}}},
        {"pressed", Do::Press, BTN_VOLUME_UP, 1, PANEL_BUTTON_HELD, BTN_VOLUME_UP, {{BTN_VOLUME_UP, true}}},
        {"held onto the next",
         Do::MoveTo,
         BTN_VOLUME_DOWN,
         1,
         PANEL_BUTTON_HELD,
         BTN_VOLUME_DOWN,
         {{BTN_VOLUME_DOWN, true}}},
        {"off the buttons", Do::MoveTo, 0, 1, PANEL_BUTTON_FREE, 0, {}},
        {"released there", Do::Release, 0, -1, PANEL_BUTTON_FREE, 0, {}},
        {"back on mute", Do::MoveTo, BTN_MUTE, 1, PANEL_BUTTON_HOVER, BTN_MUTE, {{BTN_MUTE, false}}},
        {"released unpressed", Do::Release, BTN_MUTE, -1, PANEL_BUTTON_HOVER, BTN_MUTE, {{BTN_MUTE, false}}},
        {"pressed", Do::Press, BTN_MUTE, 1, PANEL_BUTTON_HELD, BTN_MUTE, {{BTN_MUTE, true}}},
        {"released on it", Do::Release, BTN_MUTE, BTN_MUTE, PANEL_BUTTON_HELD, BTN_MUTE, {{BTN_MUTE, true}}},
        {"its action ran", Do::ActionDone, 0, 0, PANEL_BUTTON_ACTED, BTN_MUTE, {{BTN_MUTE, false}}},
        {"out of the window", Do::Leave, 0, 1, PANEL_BUTTON_FREE, 0, {}},
        {"pressed beside the buttons", Do::Press, 0, 0, PANEL_BUTTON_FREE, 0, {}},
        {"channel up held", Do::Press, BTN_CHANNEL_UP, 1, PANEL_BUTTON_HELD, BTN_CHANNEL_UP, {{BTN_CHANNEL_UP, true}}},
        {"released on another input",
         Do::ReleaseOnOtherInput,
         BTN_CHANNEL_UP,
         0,
         PANEL_BUTTON_ACTED,
         BTN_CHANNEL_UP,
         {{BTN_CHANNEL_UP, false}}},
    };
    int state = PANEL_BUTTON_FREE;
    // The object keeps a reference to this variable, so its changes can be read here directly.
    FrameButtons buttons(state);
    const FrameFaceContext tuner{false, true, false};
    for (const Step& s : steps) {
        int result = 0;
        switch (s.action) {
        case Do::MoveTo: result = buttons.MoveTo(s.button); break;
        case Do::Press: result = buttons.Press(s.button); break;
        // An empty result becomes -1, meaning that no button was held. This keeps it apart from 0,
        // where a held button was let go but has nothing to run.
        case Do::Release: result = buttons.Release(s.button, true).value_or(-1); break;
        case Do::ReleaseOnOtherInput: result = buttons.Release(s.button, false).value_or(-1); break;
        case Do::ActionDone: buttons.ActionDone(); break;
        case Do::Leave: result = buttons.Leave(); break;
        }
        EXPECT_EQ(result, s.result) << s.what;
        EXPECT_EQ(state, s.state) << s.what;
        EXPECT_EQ(buttons.Hot(), s.hot) << s.what;
        EXPECT_EQ(buttons.Faces(tuner), s.faces) << s.what;
    }
}

// Which faces stand over the frame for a pointer, a key and the window's state.
TEST(FrameButtonsTest, FacesFollowThePanelTheInputAndMute)
{
    struct Case {
        const char* what;
        int state;
        int hot;
        int key;
        FrameFaceContext window;  // panel shown, tuner input, muted
        std::vector<FrameFace> faces;
    };
    // The face of a key comes before that of the pointer. On another input the channel buttons
    // show no face for either. While muted, hovering over mute adds nothing, but holding it still
    // draws the pressed face.
    const Case cases[] = {
        {"nothing", PANEL_BUTTON_FREE, 0, 0, {false, true, false}, {}},
        {"a panel is up", PANEL_BUTTON_FREE, 0, 0, {true, true, false}, {{BTN_PANEL, false}}},
        {"hover on the panel button, drawn once",
         PANEL_BUTTON_HOVER,
         BTN_PANEL,
         0,
         {true, true, false},
         {{BTN_PANEL, false}}},
        {"panel button held", PANEL_BUTTON_HELD, BTN_PANEL, 0, {false, true, false}, {{BTN_PANEL, true}}},
        {"a key over a hover",
         PANEL_BUTTON_HOVER,
         BTN_VOLUME_DOWN,
         BTN_VOLUME_UP,
         {false, true, false},
         {{BTN_VOLUME_UP, true}, {BTN_VOLUME_DOWN, false}}},
        {"channel hover on another input", PANEL_BUTTON_HOVER, BTN_CHANNEL_UP, 0, {false, false, false}, {}},
        {"channel key on another input", PANEL_BUTTON_FREE, 0, BTN_CHANNEL_DOWN, {false, false, false}, {}},
        {"mute hover while muted", PANEL_BUTTON_HOVER, BTN_MUTE, 0, {false, true, true}, {}},
        {"mute held while muted", PANEL_BUTTON_HELD, BTN_MUTE, 0, {false, true, true}, {{BTN_MUTE, true}}},
        {"minimize has no hover look", PANEL_BUTTON_HOVER, BTN_MINIMIZE, 0, {false, true, false}, {}},
        {"minimize held", PANEL_BUTTON_HELD, BTN_MINIMIZE, 0, {false, true, false}, {{BTN_MINIMIZE, true}}},
        {"hot but beside after a leave", PANEL_BUTTON_FREE, BTN_POWER, 0, {false, true, false}, {}},
    };
    for (const Case& c : cases) {
        int state = PANEL_BUTTON_FREE;
        FrameButtons buttons(state);
        if (c.hot) buttons.MoveTo(c.hot);
        if (c.state == PANEL_BUTTON_HELD) buttons.Press(c.hot);
        // Written over whatever the calls above left behind, so a case can pair a state with a hot
        // button that the calls alone would not give, such as a free state with the power button
        // hot.
        state = c.state;
        if (c.key) buttons.KeyPress(c.key);
        EXPECT_EQ(buttons.Faces(c.window), c.faces) << c.what;
    }
    int state = PANEL_BUTTON_HOVER;
    FrameButtons buttons(state);
    buttons.KeyPress(BTN_MUTE);
    // Must clear both halves: the button shown for a key and the state of the pointer, which was
    // hovering.
    buttons.ReleaseAll();
    EXPECT_EQ(buttons.KeyButton(), 0);
    EXPECT_EQ(state, PANEL_BUTTON_FREE);
}
