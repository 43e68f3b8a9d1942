/*
 * Checks how remote control codes become viewer commands, CD panel actions or mouse events, and
 * how the poller gets those codes from a register. Fakes stand at both ends: a queue of register
 * values feeds the poller, and a list of text events records what the key map does. The poller
 * hands a decoded code to the key map, which counts polls to tell a new press from a held key.
 * That count lasts until the key is released, so a test that wants separate presses must release
 * between them.
 */
#include "tray/remotekeys.h"

#include "common/messages.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace quil::tray {
namespace {

// Questions are answered from the public fields, which a test may change between polls; actions
// are appended to events as text. Closing the panel or starting the viewer does not change cdPanel
// or viewer, so later polls see the same world.
class RecordingActions : public RemoteActions {
public:
    bool viewer = true;
    bool cdPanel = false;
    int soundType = 0;
    int tunerSystem = 0;
    bool swapped = false;
    bool haveCursor = true;
    POINT cursor{100, 100};
    std::vector<std::string> events;

    bool ViewerRunning() override { return viewer; }
    bool CdPanelRunning() override { return cdPanel; }
    void PostViewerCommand(int command, int parameter) override
    {
        events.push_back("cmd " + std::to_string(command) + "," + std::to_string(parameter));
    }
    void PostCdVolume(int direction) override { events.push_back("cd " + std::to_string(direction)); }
    void CloseCdPanel() override { events.push_back("close cd"); }
    void StartViewer() override { events.push_back("start viewer"); }
    int SoundType() override { return soundType; }
    int TunerSystem() override { return tunerSystem; }
    std::optional<POINT> CursorPosition() override
    {
        if (!haveCursor) return std::nullopt;
        return cursor;
    }
    void SetCursorPosition(int x, int y) override
    {
        // The position is stored as well as recorded, so the next poll moves on from here and
        // steps add up.
        cursor = POINT{x, y};
        events.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    }
    void MouseButtonEvent(MouseButton button, bool down) override
    {
        events.push_back(std::string(button == MouseButton::Left ? "left" : "right") + (down ? " down" : " up"));
    }
    bool MouseButtonsSwapped() override { return swapped; }
};

constexpr int kWidth = 1600;
constexpr int kHeight = 1200;

class KeyMapTest : public ::testing::Test {
protected:
    RecordingActions actions;
    // Built from actions, so it has to be declared after it.
    RemoteKeyMap keys{actions, kWidth, kHeight};

    // Holds `code` for `polls` polls, then releases it.
    void Press(int code, int polls = 1)
    {
        for (int i = 0; i < polls; ++i) keys.Dispatch(code);
        keys.KeyReleased();
    }
};

struct ViewerKeyCase {
    int code;
    std::string event;
};

TEST_F(KeyMapTest, EachKeyPostsItsCommandToTheViewerOncePerPress)
{
    const ViewerKeyCase cases[] = {
        {kKeyPower, "cmd 16,0"},      {kKeyMute, "cmd 10,0"},   {kKeySource, "cmd 3,0"},  {kKeyGroup, "cmd 2,0"},
        {kKeyFullScreen, "cmd 15,0"}, {kKeyCdMode, "cmd 17,0"}, {kKeyDisplay, "cmd 8,0"}, {kKeySnapshot, "cmd 12,0"},
        {kKeyTvFm, "cmd 18,0"},       {kKeyScan, "cmd 11,0"},   {kKeyRecall, "cmd 9,0"},  {kKeyPreview, "cmd 14,0"},
        {kKeyDigit0, "cmd 5,0"},      {kKeyDigit1, "cmd 5,1"},  {kKeyDigit2, "cmd 5,2"},  {kKeyDigit3, "cmd 5,3"},
        {kKeyDigit4, "cmd 5,4"},      {kKeyDigit5, "cmd 5,5"},  {kKeyDigit6, "cmd 5,6"},  {kKeyDigit7, "cmd 5,7"},
        {kKeyDigit8, "cmd 5,8"},      {kKeyDigit9, "cmd 5,9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        actions.events.clear();
        // Ten polls of one press must give a single event; the release at the end lets the next
        // code start anew.
        Press(c.code, 10);
        EXPECT_EQ(actions.events, std::vector<std::string>{c.event});
    }
}

TEST_F(KeyMapTest, RepeatKeysActOnTheFirstPollThenEveryThird)
{
    const ViewerKeyCase cases[] = {
        {kKeyChannelUp, "cmd 7,0"},
        {kKeyChannelDown, "cmd 7,1"},
        {kKeyVolumeUp, "cmd 6,0"},
        {kKeyVolumeDown, "cmd 6,1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        actions.events.clear();
        // One second of holding: polls 1, 4, 7 and 10 act.
        Press(c.code, 10);
        EXPECT_EQ(actions.events, std::vector<std::string>(4, c.event));
    }
}

TEST_F(KeyMapTest, VolumeKeysGoToTheCdPanelWhenItIsOpen)
{
    actions.cdPanel = true;
    Press(kKeyVolumeDown);
    Press(kKeyVolumeUp);
    // The viewer is running too, so the open panel takes precedence. The direction has the same
    // sense as the viewer's volume parameter: 0 is up, 1 is down.
    EXPECT_EQ(actions.events, (std::vector<std::string>{"cd 1", "cd 0"}));
}

TEST_F(KeyMapTest, PowerClosesTheCdPanelFirst)
{
    actions.cdPanel = true;
    Press(kKeyPower, 3);
    // The fake panel still reports itself open on polls two and three, so the single close comes
    // from acting once per press.
    EXPECT_EQ(actions.events, (std::vector<std::string>{"close cd", "cmd 16,0"}));
}

TEST_F(KeyMapTest, BoardSettingKeysActOnlyWhenTheBoardHasTheFeature)
{
    keys.Dispatch(kKeyAudio);
    keys.Dispatch(kKeyTunerSystem);
    EXPECT_TRUE(actions.events.empty());
    // A key the board does not support is not counted as held either.
    EXPECT_EQ(keys.HoldCount(), 0);

    actions.soundType = 1;
    actions.tunerSystem = 1;
    Press(kKeyAudio, 5);
    Press(kKeyTunerSystem, 5);
    EXPECT_EQ(actions.events, (std::vector<std::string>{"cmd 4,0", "cmd 19,0"}));
}

TEST_F(KeyMapTest, UnknownCodesDoNothing)
{
    for (int code : {0, 1, 3, 14, 127, RemotePoller::kFailedPoll}) {
        keys.Dispatch(code);
        // Each code is tried with and without the viewer, because the two cases map keys
        // differently.
        actions.viewer = false;
        keys.Dispatch(code);
        actions.viewer = true;
    }
    EXPECT_TRUE(actions.events.empty());
    EXPECT_EQ(keys.HoldCount(), 0);
}

TEST_F(KeyMapTest, WithoutTheViewerPowerStartsItOnce)
{
    actions.viewer = false;
    Press(kKeyPower, 5);
    EXPECT_EQ(actions.events, std::vector<std::string>{"start viewer"});
}

TEST_F(KeyMapTest, WithoutTheViewerTheFiveKeyTogglesThePrimaryButton)
{
    actions.viewer = false;
    // A held key must not flicker the button: ten polls make one toggle, and the button stays down
    // after the release until the next press.
    Press(kKeyDigit5, 10);
    EXPECT_TRUE(keys.PrimaryButtonDown());
    Press(kKeyDigit5, 10);
    EXPECT_FALSE(keys.PrimaryButtonDown());
    // Swapped while the button is up, so the down and the up that follow name the same button.
    actions.swapped = true;
    Press(kKeyDigit5);
    Press(kKeyDigit5);
    EXPECT_EQ(actions.events, (std::vector<std::string>{"left down", "left up", "right down", "right up"}));
}

TEST_F(KeyMapTest, WithoutTheViewerDisplayAndRecallClick)
{
    actions.viewer = false;
    // Down and up both come within one press, however long it is held, so no button is left
    // pressed.
    Press(kKeyDisplay, 4);
    Press(kKeyRecall, 4);
    EXPECT_EQ(actions.events, (std::vector<std::string>{"left down", "left up", "right down", "right up"}));
}

struct MoveCase {
    int code;
    int dx;
    int dy;
};

TEST_F(KeyMapTest, MoveKeysMoveTheCursorByOnePixelAtFirst)
{
    const MoveCase cases[] = {
        {kKeyDigit1, -1, -1}, {kKeyDigit2, 0, -1}, {kKeyDigit3, 1, -1}, {kKeyDigit4, -1, 0},
        {kKeyDigit6, 1, 0},   {kKeyDigit7, -1, 1}, {kKeyDigit8, 0, 1},  {kKeyDigit9, 1, 1},
    };
    actions.viewer = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        actions.cursor = POINT{100, 100};
        // The release inside Press resets the acceleration, which keeps every case at a step of
        // one pixel.
        Press(c.code);
        EXPECT_EQ(actions.cursor.x, 100 + c.dx);
        EXPECT_EQ(actions.cursor.y, 100 + c.dy);
    }
}

TEST_F(KeyMapTest, AHeldMoveKeySpeedsUpAndStopsAtTheEdge)
{
    actions.viewer = false;
    EXPECT_EQ(keys.Step1(), kWidth / 160);
    EXPECT_EQ(keys.Step2(), kWidth / 80);
    std::vector<int> steps;
    for (int i = 0; i < 16; ++i) {
        const int before = actions.cursor.y;
        keys.Dispatch(kKeyDigit8);
        steps.push_back(actions.cursor.y - before);
    }
    // Polls 1 to 6 move 1 pixel, 7 to 14 move 1600 / 160 = 10 and 15 to 16 move 1600 / 80 = 20.
    // From 100 that ends at 226, far from the edge at 1200.
    std::vector<int> expected(6, 1);
    expected.insert(expected.end(), 8, kWidth / 160);
    expected.insert(expected.end(), 2, kWidth / 80);
    EXPECT_EQ(steps, expected);

    // Near the bottom edge the next step would leave the screen.
    actions.cursor = POINT{100, kHeight - 5};
    keys.Dispatch(kKeyDigit8);
    EXPECT_EQ(actions.cursor.y, kHeight - 5);
    // The refused step also ends the acceleration: 1195 + 20 would be outside, so the cursor
    // stays, and the next poll goes 1 pixel to 1196.
    EXPECT_EQ(keys.HoldCount(), 0);
    keys.Dispatch(kKeyDigit8);
    EXPECT_EQ(actions.cursor.y, kHeight - 4);
}

TEST_F(KeyMapTest, ADiagonalMoveAtAnEdgeSlidesAlongIt)
{
    actions.viewer = false;
    actions.cursor = POINT{0, kHeight - 3};
    keys.Dispatch(kKeyDigit7);
    keys.Dispatch(kKeyDigit7);
    // The key asks for one left and one down. Left of 0 is refused while down still works, so two
    // polls go from 1197 to 1199, the last row.
    EXPECT_EQ(actions.cursor.x, 0);
    EXPECT_EQ(actions.cursor.y, kHeight - 1);
    actions.events.clear();
    keys.Dispatch(kKeyDigit7);
    // Now both directions are blocked: no move is sent at all, and the hold count starts over.
    EXPECT_TRUE(actions.events.empty());
    EXPECT_EQ(keys.HoldCount(), 0);
}

TEST_F(KeyMapTest, NoCursorPositionMeansNoMove)
{
    actions.viewer = false;
    actions.haveCursor = false;
    keys.Dispatch(kKeyDigit6);
    EXPECT_TRUE(actions.events.empty());
}

class FakeRegister : public RemoteRegister {
public:
    std::vector<WORD> writes;
    // Taken from the front, one per read. An empty optional stands for a failed read, and a queue
    // that has run out answers 0, which means no key.
    std::deque<std::optional<WORD>> reads;
    bool writeFails = false;

    bool Write(WORD value) override
    {
        // Recorded even when the write is set to fail, so writes shows attempts.
        writes.push_back(value);
        return !writeFails;
    }
    std::optional<WORD> Read() override
    {
        if (reads.empty()) return WORD{0};
        auto v = reads.front();
        reads.pop_front();
        return v;
    }
};

// The register value that reports `code`.
WORD Reported(int code) { return static_cast<WORD>(code << 1); }

class PollerTest : public ::testing::Test {
protected:
    RecordingActions actions;
    RemoteKeyMap keys{actions, kWidth, kHeight};
    FakeRegister reg;
    RemotePoller poller{reg, keys};
};

TEST_F(PollerTest, AHeldKeyLightsTheIndicatorAndReleaseTurnsItOff)
{
    // Two polls with the key held, then two without. The third poll still writes 0x101, because
    // the release is known only after its read; the indicator then goes off with a write of 0x100.
    reg.reads = {Reported(kKeyMute), Reported(kKeyMute), WORD{0}, WORD{0}};
    for (int i = 0; i < 4; ++i) poller.Tick(true);
    // Each poll writes 0x100 | indicator; the indicator changes add one
    // write each.
    EXPECT_EQ(reg.writes, (std::vector<WORD>{0x100, 0x101, 0x101, 0x101, 0x100, 0x100}));
    EXPECT_EQ(actions.events, std::vector<std::string>{"cmd 10,0"});
    EXPECT_EQ(keys.HoldCount(), 0);
    EXPECT_EQ(poller.Indicator(), 0);
}

TEST_F(PollerTest, PollDecodesTheKeyFromTheLowByte)
{
    // The high byte and bit 0 are set on purpose: the code sits in bits 1 to 7, and the rest must
    // not reach the result.
    reg.reads = {WORD{0xFF00 | (kKeyChannelUp << 1) | 1}};
    EXPECT_EQ(poller.PollRemote(), kKeyChannelUp);
}

TEST_F(PollerTest, AFailedPollLightsTheIndicatorAndDoesNothingElse)
{
    reg.reads = {std::nullopt};
    poller.Tick(true);
    EXPECT_EQ(poller.Indicator(), 1);
    EXPECT_TRUE(actions.events.empty());

    // The read queue is empty again and would answer 0, so the failure reported here comes from
    // the write alone.
    reg.writeFails = true;
    EXPECT_EQ(poller.PollRemote(), RemotePoller::kFailedPoll);
}

TEST_F(PollerTest, NoDeviceNoPoll)
{
    poller.Tick(false);
    // Without a device the register is not touched, not even to set the indicator.
    EXPECT_TRUE(reg.writes.empty());
}

}  // namespace
}  // namespace quil::tray
