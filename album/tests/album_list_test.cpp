/*
 * Checks the album's page logic without windows or files: thumbnail geometry, the snapshot name
 * filter, focus and selection, the page track and hit testing. Pictures sit three to a page, and
 * pages count from 1 while slots and list entries count from 0, with -1 for none. Slot 2 of page 2
 * is thus entry (2 - 1) * 3 + 2 = 5. ListOf leaves page and focus wherever the last Add put them,
 * so a test that needs another start sets it first.
 */
#include "album/core/album_list.h"

#include <gtest/gtest.h>

namespace quil::album {
namespace {

// The path is only text and no file is made. Numbers start at 1, so entry 3 holds /TMP/4.BMP.
SnapshotEntry Snap(int n)
{
    SnapshotEntry e;
    e.path = "/TMP/" + std::to_string(n) + ".BMP";
    e.width = 320;
    e.height = 240;
    return e;
}

AlbumList ListOf(int count)
{
    AlbumList list;
    for (int i = 1; i <= count; ++i) list.Add(Snap(i));
    return list;
}

TEST(AlbumThumbnail, ScalesByWholeDivisorAndCentres)
{
    struct Case {
        int w, h;
        ThumbnailGeometry want;
    };
    // The expected sizes fit a divisor of width / 80 + 1: 320 gives 5 and so 64x48, 640 gives 9
    // and so 71x53, fractions dropped. The offsets centre the result in 80x60, so a width of 71
    // leaves (80 - 71) / 2 = 4. A width of 80 is already halved.
    const Case cases[] = {
        {320, 240, {64, 48, 8, 6}}, {640, 480, {71, 53, 4, 3}}, {40, 30, {40, 30, 20, 15}},
        {80, 60, {40, 30, 20, 15}}, {0, 240, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto g = ComputeThumbnail(c.w, c.h);
        EXPECT_EQ(g.width, c.want.width) << c.w << "x" << c.h;
        EXPECT_EQ(g.height, c.want.height) << c.w << "x" << c.h;
        EXPECT_EQ(g.xOffset, c.want.xOffset) << c.w << "x" << c.h;
        EXPECT_EQ(g.yOffset, c.want.yOffset) << c.w << "x" << c.h;
    }
}

TEST(AlbumSnapshotName, TakesOnlyBmpFilesKeepingTheirCase)
{
    EXPECT_EQ(SnapshotName("/tmp/snaps/05090307.bmp").value_or(""), "/tmp/snaps/05090307.bmp");
    EXPECT_EQ(SnapshotName("/tmp/A.BMP").value_or(""), "/tmp/A.BMP");
    EXPECT_FALSE(SnapshotName("/tmp/a.jpg"));
    EXPECT_FALSE(SnapshotName(""));
    // The ending counts only in the last part of the path, and it needs its dot.
    EXPECT_FALSE(SnapshotName("/tmp/dir.bmp/file"));
    EXPECT_FALSE(SnapshotName("/tmp/bmp"));
}

TEST(AlbumList, FirstSnapshotIsFocusedOnPageOne)
{
    AlbumList list = ListOf(1);
    EXPECT_EQ(list.CurrentPage(), 1);
    EXPECT_EQ(list.PageCount(), 1);
    EXPECT_EQ(list.FocusedSlot(), 0);
    EXPECT_TRUE(list.AtFirstPage());
    EXPECT_TRUE(list.AtLastPage());
}

TEST(AlbumList, FourthSnapshotStartsPageTwoAndShowsIt)
{
    AlbumList list = ListOf(4);
    EXPECT_EQ(list.PageCount(), 2);
    EXPECT_EQ(list.CurrentPage(), 2);
    EXPECT_EQ(list.FirstEntryOfPage(), 4);
    EXPECT_EQ(list.FocusedSlot(), -1);
    EXPECT_EQ(list.FilledSlots(), 1);
    EXPECT_FALSE(list.AtFirstPage());
    EXPECT_TRUE(list.PageUp());
    EXPECT_EQ(list.CurrentPage(), 1);
    EXPECT_EQ(list.FilledSlots(), 3);
    // Page moves report whether the page changed, so a second one at either edge returns false.
    EXPECT_FALSE(list.PageUp());
    EXPECT_TRUE(list.End());
    EXPECT_FALSE(list.End());
    EXPECT_FALSE(list.PageDown());
    EXPECT_TRUE(list.Home());
    EXPECT_EQ(list.CurrentPage(), 1);
}

// Turning a page keeps a focused picture, on the page now shown.
TEST(AlbumList, TurningAPageKeepsTheFocusOnAShownPicture)
{
    // The focused values are slots, while entryAfter is an index into the whole list. End lands on
    // page 3, whose one picture is slot 0 and entry (3 - 1) * 3 + 0 = 6.
    struct Turn {
        const char* what;
        bool (AlbumList::*turn)();
        int focusedBefore;
        int focusedAfter;
        int entryAfter;
    };
    // Seven pictures: pages 1 (1-3), 2 (4-6), 3 (7).
    const Turn turns[] = {
        {"page down keeps the slot", &AlbumList::PageDown, 2, 2, 5},
        {"end to a shorter page takes its last picture", &AlbumList::End, 2, 0, 6},
        {"page up keeps the slot", &AlbumList::PageUp, 1, 1, 1},
        {"no focus stays no focus", &AlbumList::PageDown, -1, -1, -1},
    };
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.what);
        AlbumList list = ListOf(7);
        list.ClearFocus();
        // Page up needs a page above it, so that case starts on page 2 and the others on page 1.
        ASSERT_TRUE(list.GoToPage(t.turn == &AlbumList::PageUp ? 2 : 1));
        if (t.focusedBefore >= 0) {
            ASSERT_TRUE(list.Click(t.focusedBefore, ClickModifier::None));
        }
        ASSERT_TRUE((list.*t.turn)());
        EXPECT_EQ(list.FocusedSlot(), t.focusedAfter);
        EXPECT_EQ(list.FocusedEntry().value_or(-1), t.entryAfter);
        EXPECT_FALSE(list.IsSelected(0) || list.IsSelected(1) || list.IsSelected(2)) << "the selection is cleared";
    }
}

TEST(AlbumList, ClicksFocusAndSelect)
{
    AlbumList list = ListOf(3);
    list.ClearFocus();
    ASSERT_TRUE(list.Click(2, ClickModifier::None));
    // Shift selects from the focused slot to the clicked one, here backwards from 2 to 0, and
    // moves the focus along.
    ASSERT_TRUE(list.Click(0, ClickModifier::Shift));
    EXPECT_EQ(list.FocusedSlot(), 0);
    for (int s = 0; s < 3; ++s) EXPECT_TRUE(list.IsSelected(s)) << s;

    ASSERT_TRUE(list.Click(1, ClickModifier::None));
    EXPECT_FALSE(list.IsSelected(0));
    EXPECT_TRUE(list.IsSelected(1));
    EXPECT_FALSE(list.IsSelected(2));

    ASSERT_TRUE(list.Click(2, ClickModifier::Ctrl));
    EXPECT_TRUE(list.IsSelected(1));
    EXPECT_TRUE(list.IsSelected(2));
    EXPECT_EQ(list.FocusedEntry().value_or(-1), 2);

    AlbumList partial = ListOf(4);
    EXPECT_FALSE(partial.Click(1, ClickModifier::None)) << "page 2 shows only one picture";
}

TEST(AlbumList, DeletingOnlyPictureOfLastPageShowsPreviousPage)
{
    // Page 2 holds only picture 4. Once it is gone, three pictures fill a single page, so the list
    // steps back and focuses nothing.
    AlbumList list = ListOf(4);
    ASSERT_TRUE(list.Click(0, ClickModifier::None));
    const auto removed = list.DeleteSelected();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], "/TMP/4.BMP");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.CurrentPage(), 1);
    EXPECT_EQ(list.FocusedSlot(), -1);
}

TEST(AlbumList, DeleteRemovesSelectionOfPageAndKeepsPageNumber)
{
    AlbumList list = ListOf(7);
    ASSERT_TRUE(list.GoToPage(2));
    ASSERT_TRUE(list.Click(0, ClickModifier::None));
    ASSERT_TRUE(list.Click(2, ClickModifier::Ctrl));
    const auto removed = list.DeleteSelected();
    // Slots 0 and 2 of page 2 are entries 3 and 5. Both must come back although removing one
    // shifts those behind it, and the five left still reach page 2.
    EXPECT_EQ(removed, (std::vector<std::string>{"/TMP/4.BMP", "/TMP/6.BMP"}));
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.CurrentPage(), 2);
    EXPECT_EQ(list.Entries()[3].path, "/TMP/5.BMP");

    // The first snapshot is focused without being selected; it is still the
    // picture the user asked to delete.
    AlbumList one = ListOf(1);
    EXPECT_EQ(one.DeleteSelected().size(), 1u);
    EXPECT_EQ(one.CurrentPage(), 0);
    EXPECT_TRUE(one.DeleteSelected().empty());
}

TEST(AlbumList, UnsavedAndPaths)
{
    AlbumList list = ListOf(2);
    EXPECT_TRUE(list.AnyUnsaved());
    list.Entry(0).saved = true;
    list.Entry(1).saved = true;
    EXPECT_FALSE(list.AnyUnsaved());
    EXPECT_EQ(list.Paths().size(), 2u);
}

TEST(AlbumTrack, StepThumbAndPressedPage)
{
    AlbumList list = ListOf(7);  // 3 pages, step 11
    // Page 3 puts the thumb at 54 + 2 * 11 = 76; an offset of 5 would make 81 and is held at 77.
    // In reverse, y 65 is (65 - 54) / 11 + 1 = page 2, and y 67 lies 13 below the start, which
    // leaves a drag offset of 13 - 11 = 2.
    EXPECT_EQ(list.TrackStep(), 11);
    list.Home();
    EXPECT_EQ(list.TrackThumbY(0), 54);
    list.End();
    EXPECT_EQ(list.TrackThumbY(0), 76);
    EXPECT_EQ(list.TrackThumbY(5), 77) << "the thumb stops at the track's end";
    EXPECT_EQ(list.PageAtTrackY(54), 1);
    EXPECT_EQ(list.PageAtTrackY(65), 2);
    EXPECT_EQ(list.PageAtTrackY(88), 3);
    EXPECT_EQ(list.PageAtTrackY(200), 3);
    EXPECT_EQ(list.DragOffsetAtTrackY(67), 2);
    EXPECT_EQ(ListOf(3).DragOffsetAtTrackY(67), 0);
}

TEST(AlbumTrack, MoreThanThirtyFivePagesNeverDivideByZero)
{
    AlbumList list = ListOf(40 * 3);
    // With 40 pages the whole-pixel step is 0, so a page cannot be found by dividing by it. The
    // thumb rests at 54, yet the low end of the track still reaches page 39.
    EXPECT_EQ(list.TrackStep(), 0);
    EXPECT_EQ(list.TrackThumbY(0), 54);
    EXPECT_EQ(list.PageAtTrackY(54), 1);
    EXPECT_EQ(list.PageAtTrackY(88), 39);
    EXPECT_EQ(list.DragOffsetAtTrackY(70), 0);
    EXPECT_EQ(AlbumList().PageAtTrackY(60), 0);
}

}  // namespace
}  // namespace quil::album

#include "album/core/album_layout.h"

namespace quil::album {
namespace {

TEST(AlbumLayout, HitTestsControlsAndSlots)
{
    struct Case {
        int x, y, control, slot;
    };
    // Control 0 and slot -1 mean a miss. At y 27, x 300 still hits Turn Off and 301 does not; x
    // 100 falls in the gap between slots 0 and 1.
    const Case cases[] = {
        {276, 8, kTurnOff, -1}, {300, 27, kTurnOff, -1},  {301, 27, 0, -1}, {290, 60, kPageTrack, -1},
        {290, 45, kPageUp, -1}, {290, 95, kPageDown, -1}, {16, 41, 0, 0},   {100, 50, 0, -1},
        {106, 50, 0, 1},        {275, 100, 0, 2},         {5, 5, 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ControlAt(c.x, c.y), c.control) << c.x << "," << c.y;
        EXPECT_EQ(SlotAt(c.x, c.y), c.slot) << c.x << "," << c.y;
    }
    EXPECT_STREQ(FindControl(kPageTrack)->tooltip, "Image Up/Down");
    EXPECT_EQ(FindControl(1234), nullptr);
}

}  // namespace
}  // namespace quil::album
