/*
 * Runs ChannelPreviewLogic, a four by four grid of channel pictures, against a real CTVTuner on
 * fake hardware and a fake clock. Poll is called after the clock is advanced; on certain ticks it
 * takes a still for the live cell, tunes to the next unlocked channel and moves the live picture
 * one cell on. Keys and mouse change the selection, and closing tunes either the selected or the
 * opening channel. The tick counter and step period belong to the program rather than to one
 * preview object, so the fixture resets them before each test.
 */
#include "tv/channels/channel_preview_logic.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "tv/channels/channel_lock_rule.h"
#include "tv/channels/tests/tuner_fakes.h"
#include "tv/channels/tv_tuner.h"

namespace {

// Records what the preview asks of its window. The stills carry the current channel number, so a
// frame's bytes tell which channel was tuned when it was taken.
class RecordingPreviewHost : public IChannelPreviewHost {
public:
    // Takes the pointer by reference because the fixture builds this host before there is a tuner;
    // SetUp fills in the pointer later, and may do so again.
    explicit RecordingPreviewHost(CTVTuner*& tuner) : m_tuner(tuner) {}
    bool GrabStill(std::uint8_t* pixels, int width, int height) override
    {
        if (width != kPreviewFrameWidth || height != kPreviewFrameHeight) return false;
        // Each station's picture: its channel number in every byte.
        std::fill(pixels, pixels + kPreviewFrameBytes, m_tuner->GetCurrentChannel());
        ++grabs;
        return true;
    }
    void ShowVideoInCell(int cell) override { videoCells.push_back(cell); }
    void UpdateChannelDisplay(unsigned char channel) override { displayed.push_back(channel); }
    void TuneChannel(unsigned char channel) override { tuned.push_back(channel); }
    void ClosePreview() override { ++closed; }

    int grabs = 0;
    int closed = 0;
    std::vector<int> videoCells;
    std::vector<int> displayed;
    std::vector<int> tuned;

private:
    CTVTuner*& m_tuner;
};

class ChannelPreview : public ::testing::Test {
protected:
    // Air 1-19 with channel 3 locked at all times; channel 1 is current.
    void SetUp() override
    {
        // SetUp also runs in the middle of a test, so the preview that uses the old tuner has to
        // go before that tuner is replaced.
        preview.reset();
        // Without this the first step would come after 6 or 11 ticks, depending on which tests ran
        // before.
        ChannelPreviewLogic::ResetProgramState();
        fixture::Table t = fixture::SimpleTable("Taiwan(NTSC)", 20, 4);
        t.air[3].locked = 1;
        t.air[3].lockType = LOCK_ALWAYS;
        t.air[3].code = "AbCd";
        fixture::Write(data / "MORVIX2K.tbl", fixture::FileBytes({t}, 1));
        data.WriteIni("[TVInfo]\nChannelType=AIR\nFirstTime=99\nAutoScan=0\nLockCountAir=1\n");
        tuner = std::make_unique<CTVTuner>(&tvHost, &hardware);
        // Refuses every password request, so that locked channel 3 stays locked.
        tuner->SetPasswordPrompt([](CTVTuner&) { return false; });
        ASSERT_EQ(tuner->LoadSettings(), 1);
        ASSERT_EQ(tuner->StartupCheck(), 1);
        // Set after the start-up check and before Open, which takes the current channel as the one
        // for cell 0.
        tuner->m_nAirChannel = 1;
        tunerPtr = tuner.get();
        preview = std::make_unique<ChannelPreviewLogic>(*tuner, host);
        preview->Open(1280, 960);
    }

    // Polls every 200 ms until a step happens; the time it took.
    DWORD UntilStep()
    {
        for (DWORD waited = kPreviewTickMs; waited <= 20 * kPreviewTickMs; waited += kPreviewTickMs) {
            clock.Advance(kPreviewTickMs);
            if (preview->Poll()) return waited;
        }
        return 0;
    }

    // The order matters on destruction: the preview is declared last and so goes first, while the
    // host, tuner and clock it was built on still exist.
    fakes::DataFolder data;
    fakes::FakeTunerHardware hardware;
    fakes::FakeHost tvHost;
    quil::FakeClock clock;
    quil::ScopedClock scopedClock{clock};
    quil::MessageBoxRecorder boxes;
    std::unique_ptr<CTVTuner> tuner;
    CTVTuner* tunerPtr = nullptr;
    RecordingPreviewHost host{tunerPtr};
    std::unique_ptr<ChannelPreviewLogic> preview;
};

TEST_F(ChannelPreview, StepsOnTheTickRuleAndKeepsThePeriodForTheNextOpening)
{
    EXPECT_EQ(preview->CellInfo(0).channel, 1);
    clock.Advance(kPreviewTickMs - 1);
    EXPECT_FALSE(preview->Poll());  // not a tick yet
    EXPECT_EQ(ChannelPreviewLogic::TickCounter(), 0);
    clock.Advance(1);
    EXPECT_FALSE(preview->Poll());  // the first tick
    EXPECT_EQ(ChannelPreviewLogic::TickCounter(), 1);
    // One tick has already passed, so 10 more make the 11th. Later steps take 6 ticks, 1200 ms.
    EXPECT_EQ(UntilStep(), 2000u);  // the 11th tick, 2.2 s after opening
    EXPECT_EQ(UntilStep(), 1200u);
    EXPECT_EQ(UntilStep(), 1200u);
    // The walk skips locked channel 3; each cell kept the picture of its
    // channel, grabbed before the tuner moved on.
    EXPECT_EQ(preview->CellInfo(1).channel, 2);
    EXPECT_EQ(preview->CellInfo(2).channel, 4);
    EXPECT_EQ(preview->CellInfo(3).channel, 5);
    EXPECT_EQ(preview->Frame(0)[0], 1);
    EXPECT_EQ(preview->Frame(1)[kPreviewFrameBytes - 1], 2);
    EXPECT_EQ(preview->Frame(3)[0], kPreviewGrey);  // the live cell has no still yet
    EXPECT_EQ(preview->LiveCell(), 3);
    EXPECT_EQ(host.videoCells, (std::vector<int>{0, 1, 2, 3}));

    // The new object makes its first step after 6 ticks instead of 11, because the shorter period
    // outlives the closed preview.
    preview->OnRightButton();
    preview = std::make_unique<ChannelPreviewLogic>(*tuner, host);
    preview->Open(1280, 960);
    EXPECT_EQ(UntilStep(), 1200u);
}

TEST_F(ChannelPreview, WalkWrapsAfterSixteenCells)
{
    for (int step = 0; step < 18; ++step) ASSERT_GT(UntilStep(), 0u) << step;
    // 18 steps over 16 cells end at 18 - 16 = 2, so the first cells have been used twice.
    EXPECT_EQ(preview->LiveCell(), 2);
    EXPECT_EQ(host.grabs, 18);
    for (int cell = 0; cell < kPreviewCells; ++cell) EXPECT_NE(preview->CellInfo(cell).channel, 3) << cell;
}

TEST_F(ChannelPreview, SelectionKeysStayInsideTheGrid)
{
    using K = ChannelPreviewLogic::Key;
    const struct {
        int from;
        K key;
        int cell;
        int expected;
    } cases[] = {
        {0, K::Left, 0, 0},        {0, K::Up, 0, 0},          {0, K::Right, 0, 1},        {0, K::Down, 0, 4},
        {3, K::Right, 0, 3},       {7, K::Right, 0, 7},       {12, K::Down, 0, 12},       {15, K::Down, 0, 15},
        {15, K::Up, 0, 11},        {4, K::Left, 0, 4},        {5, K::Left, 0, 4},         {0, K::SelectCell, 15, 15},
        {5, K::SelectCell, 16, 5}, {5, K::SelectCell, -1, 5}, {5, K::SelectCell, 200, 5},
    };
    for (const auto& c : cases) {
        // Puts the selection on a known cell first, so each case stands alone.
        preview->OnKey(K::SelectCell, c.from);
        ASSERT_EQ(preview->Selected(), c.from);
        preview->OnKey(c.key, c.cell);
        // Cells are numbered row by row, four to a row. Right from 3 or 7 and Left from 4 stay put
        // instead of changing rows, Down from 12 stays in the last row, and cell numbers outside 0
        // to 15 are ignored.
        EXPECT_EQ(preview->Selected(), c.expected) << c.from << " key " << static_cast<int>(c.key) << " " << c.cell;
        EXPECT_EQ(preview->LastFramed(), c.expected);
        EXPECT_TRUE(preview->IsOpen());
    }
}

TEST_F(ChannelPreview, MouseFindsTheCellByItsEdges)
{
    EXPECT_EQ(preview->CellWidth(), 320);
    EXPECT_EQ(preview->CellHeight(), 240);
    // A cell owns its right and bottom edges but not its left and top ones. With cells of 320 by
    // 240, x = 320 is still column 0 and 321 is column 1, while y = 241 is row 1, which gives cell
    // 4 + 1 = 5. A coordinate of 0 hits no cell.
    const struct {
        int x, y, cell;
    } cases[] = {{0, 0, -1},   {10, 0, -1},   {1, 1, 0},     {320, 10, 0},
                 {321, 10, 1}, {321, 240, 1}, {321, 241, 5}, {1279, 959, 15}};
    for (const auto& c : cases) EXPECT_EQ(preview->CellAt(c.x, c.y), c.cell) << c.x << "," << c.y;
    // 700 is in column 2 and 300 in row 1, so 4 + 2 = 6. The move to the corner below hits no cell
    // and keeps that selection.
    preview->OnMouseMove(700, 300);
    EXPECT_EQ(preview->Selected(), 6);
    preview->OnMouseMove(0, 0);
    EXPECT_EQ(preview->Selected(), 6);
}

TEST_F(ChannelPreview, ClosingTunesTheChosenOrTheOpeningChannel)
{
    using K = ChannelPreviewLogic::Key;
    // Only a cell that already has a channel can be chosen, and then the channel display is
    // updated too. In the other cases the opening channel 1 is tuned again and the display is left
    // alone.
    const struct {
        const char* name;
        int select;
        int action;  // 0 Enter, 1 Escape, 2 right button, 3 double-click on cell 1, 4 double-click on an edge
        int tuned;
        std::vector<int> displayed;
    } cases[] = {
        {"enter", 1, 0, 2, {2}},
        {"escape chooses like enter", 1, 1, 2, {2}},
        {"right button", 1, 2, 1, {}},
        {"double-click", 0, 3, 2, {2}},
        {"double-click on no cell", 1, 4, 1, {}},
        {"enter on a cell not reached yet", 9, 0, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // SetUp does not rebuild the host, so its records from the previous case are cleared by
        // hand.
        host.tuned.clear();
        host.displayed.clear();
        host.closed = 0;
        // One step gives cell 1 channel 2, which the choosing cases expect; cell 9 is still empty.
        ASSERT_GT(UntilStep(), 0u);
        preview->OnKey(K::SelectCell, c.select);
        switch (c.action) {
        case 0: preview->OnKey(K::Return); break;
        case 1: preview->OnKey(K::Escape); break;
        case 2: preview->OnRightButton(); break;
        // x = 400 lies in column 1, so the click chooses cell 1 although cell 0 is selected.
        case 3: preview->OnDoubleClick(400, 100); break;
        case 4: preview->OnDoubleClick(0, 100); break;
        }
        EXPECT_FALSE(preview->IsOpen());
        EXPECT_EQ(host.tuned, (std::vector<int>{c.tuned}));
        EXPECT_EQ(host.displayed, c.displayed);
        EXPECT_EQ(host.closed, 1);
        EXPECT_FALSE(preview->Poll());
    }
}

TEST_F(ChannelPreview, TicksArrivingLateOrEarlyWithinTheirPeriodAllCount)
{
    // The window's timer is delivered a few milliseconds either side of its
    // 200 ms; every tick still counts, so the steps keep to 2.2 s and 1.2 s.
    const DWORD jitter[] = {207, 193, 204, 196, 200};
    int steps = 0;
    DWORD elapsed = 0;
    // 11 ticks to the first step and 6 to each of the next two.
    for (int tick = 0; tick < 11 + 6 + 6; ++tick) {
        const DWORD advance = jitter[tick % 5];
        clock.Advance(advance);
        elapsed += advance;
        if (preview->Poll()) ++steps;
    }
    EXPECT_EQ(steps, 3) << "ticks were dropped over " << elapsed << " ms";
}

TEST_F(ChannelPreview, EachOpeningStartsTheSelectionOnTheFirstCell)
{
    using K = ChannelPreviewLogic::Key;
    preview->OnKey(K::SelectCell, 5);
    preview->OnRightButton();
    preview = std::make_unique<ChannelPreviewLogic>(*tuner, host);
    preview->Open(1280, 960);
    // Unlike the step period, the selection is not carried over from the closed preview.
    EXPECT_EQ(preview->Selected(), 0);
    EXPECT_EQ(preview->LastFramed(), 0);
    preview->OnKey(K::SelectCell, 5);  // moves although cell 5 was framed last time
    EXPECT_EQ(preview->Selected(), 5);
}

}  // namespace
