// The viewer's own bitmaps, painted at build time, as the skin loader hands
// them out under the skin "Default".
#include "platform/skin.h"
#include "tv/res/frame_geometry.h"
#include "tv/res/panel_layout.h"

#include <gtest/gtest.h>

namespace {

const std::vector<int> kIds{kFrameBitmapIds.begin(), kFrameBitmapIds.end()};

// The test skin paints its frame red; the own frame is grey.
bool IsRed(const QImage& frame)
{
    QColor c = frame.pixelColor(5, 200);
    return c.red() > 2 * c.green() && c.red() > 40;
}

TEST(DefaultSkinTest, OwnBitmapsCoverTheMainWindow)
{
    bool fromSkin = true;
    quil::SkinBitmaps bitmaps = quil::LoadSkinBitmaps("Default", kIds, &fromSkin);
    EXPECT_FALSE(fromSkin);
    for (int id : kIds) EXPECT_FALSE(bitmaps[id].isNull()) << id;
    EXPECT_EQ(bitmaps[103].size(), QSize(528, 424));
    EXPECT_EQ(bitmaps[171].size(), QSize(28, 21));
    EXPECT_EQ(bitmaps[143].size(), QSize(28, 20));
    EXPECT_EQ(bitmaps[142].size(), QSize(47, 19));
    EXPECT_FALSE(IsRed(bitmaps[103]));
}

// The channel name line's black box closes inside the panel's right half
// on the tuner panel and on the narrower recording panel: its right edge,
// found across the box's middle row, lies a margin before the bitmap's end.
TEST(DefaultSkinTest, ChannelNameBoxClosesInsideEachTunerPanel)
{
    const std::vector<int> ids{panelbmp::TvRightNormal, panelbmp::VcrTvRightNormal};
    quil::SkinBitmaps bitmaps = quil::LoadSkinBitmaps("Default", ids);
    for (int id : ids) {
        SCOPED_TRACE(id);
        const QImage& half = bitmaps[id];
        ASSERT_FALSE(half.isNull());
        const int row = 22;
        const auto black = [&](int x) { return half.pixelColor(x, row).lightness() < 20; };
        int x = 40;
        ASSERT_TRUE(black(x)) << "no box at the name line";
        while (x < half.width() && black(x)) ++x;
        EXPECT_LE(x, half.width() - 4) << "the box runs to the panel's edge";
    }
}

}  // namespace
