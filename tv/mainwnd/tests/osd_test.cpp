/*
 * Checks the on-screen display in two layers. The layout tests call the geometry and text
 * functions with plain numbers and need no window. The window tests then show a real COSDWindow
 * over a fake owner, grab its face and read single pixels, and check the calls the owner received
 * in their order. A dismissed display deletes itself later from the event loop, so these tests
 * hold it in a QPointer and wait for that to become null.
 */
#include "tv/mainwnd/osdwindow.h"

#include "testing/qt_app.h"
#include "testing/wait.h"
#include "tv/mainwnd/viewlogic.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(OsdLayoutTest, VideoAreaInsideTheFrameInsets)
{
    // The last two numbers of the RECT act as width and height. With the frame, 21 comes off at
    // each side and 29 at top and bottom: 100 + 21 = 121, 50 + 29 = 79, 640 - 42 = 598, 480 - 58 =
    // 422.
    EXPECT_EQ(OsdVideoArea(RECT{100, 50, 640, 480}, true), (OsdArea{121, 79, 598, 422}));
    EXPECT_EQ(OsdVideoArea(RECT{100, 50, 640, 480}, false), (OsdArea{100, 50, 640, 480}));
}

TEST(OsdLayoutTest, KindsPlaceTheirShapes)
{
    const OsdArea area{121, 79, 598, 422};
    struct Case {
        int kind;
        RECT window;
        bool box;
        RECT channelBox;
        bool volume;
        RECT bar;
        RECT label;
    };
    // Windows are in screen coordinates, shapes are relative to their window. The channel window
    // ends 10 short of the area's right edge: 121 + 598 - 10 = 709, and 709 - 170 = 539. The
    // combined kind covers the whole area, so its box starts at 598 - 10 - 170 = 418. Its label is
    // centred on the area by itself, (598 - 180) / 2 = 209, and not on the bar, which would give
    // 208.
    const std::vector<Case> cases{
        {OSD_CHANNEL, {539, 89, 709, 129}, true, {0, 0, 170, 40}, false, {}, {}},
        {OSD_DIGITS, {539, 89, 709, 129}, true, {0, 0, 170, 40}, false, {}, {}},
        // (598 - 295) / 2 = 151 (rounded toward zero)
        {OSD_VOLUME, {272, 431, 567, 491}, false, {}, true, {0, 40, 295, 60}, {57, 0, 237, 40}},
        {OSD_CHANNEL_VOLUME,
         {121, 79, 719, 501},
         true,
         {418, 10, 588, 50},
         true,
         {151, 392, 446, 412},
         {209, 352, 389, 392}},
    };
    for (const Case& c : cases) {
        const OsdLayout layout = LayOutOsd(c.kind, area);
        EXPECT_TRUE(layout.window == c.window) << c.kind;
        EXPECT_EQ(layout.hasChannelBox, c.box) << c.kind;
        if (c.box) {
            EXPECT_TRUE(layout.channelBox == c.channelBox) << c.kind;
        }
        EXPECT_EQ(layout.hasVolume, c.volume) << c.kind;
        if (c.volume) {
            EXPECT_TRUE(layout.volumeBar == c.bar) << c.kind;
            EXPECT_TRUE(layout.volumeLabel == c.label) << c.kind;
        }
    }
    const OsdLayout none = LayOutOsd(OSD_HIDE, area);
    EXPECT_FALSE(none.hasChannelBox || none.hasVolume);
}

TEST(OsdLayoutTest, PillsStepElevenPixelsOverTheBar)
{
    const OsdLayout layout = LayOutOsd(OSD_CHANNEL_VOLUME, OsdArea{0, 0, 600, 400});
    // Each pill is 9 wide with a gap of 2. Pill 26 starts at 152 + 26 * 11 = 438 and ends at 447,
    // exactly the bar's right edge.
    struct Case {
        int pill;
        RECT rect;
    };
    // Bar left (600 - 295) / 2 = 152, top 370.
    for (const Case& c :
         std::vector<Case>{{0, {152, 370, 161, 390}}, {1, {163, 370, 172, 390}}, {26, {438, 370, 447, 390}}})
        EXPECT_TRUE(layout.pills[static_cast<std::size_t>(c.pill)] == c.rect) << c.pill;
    // The lit count is clamped to the 27 pills, so 40 gives 27 and -2 gives 0.
    EXPECT_EQ(OsdLitPills(0), 0);
    EXPECT_EQ(OsdLitPills(27), 27);
    EXPECT_EQ(OsdLitPills(40), 27);
    EXPECT_EQ(OsdLitPills(-2), 0);
}

TEST(OsdLayoutTest, ChannelTextRightAlignsTheNumber)
{
    // The number takes three places, padded with spaces on the left, and no separator follows the
    // group name.
    EXPECT_EQ(OsdChannelText("TV Air", 5), "TV Air  5");
    EXPECT_EQ(OsdChannelText("TV Air", 125), "TV Air125");
    EXPECT_EQ(OsdChannelText("", 12), " 12");
}

TEST(OsdLayoutTest, ShapeHoldsOnlyWhatIsDrawn)
{
    const OsdLayout volume = LayOutOsd(OSD_VOLUME, OsdArea{0, 0, 640, 480});
    const QRegion region = OsdRegion(volume);
    struct Case {
        QPoint point;
        bool inside;
    };
    const std::vector<Case> cases{
        {{4, 50}, true},    // middle of pill 0
        {{10, 50}, false},  // the gap between pills 0 and 1
        {{290, 50}, true},  // pill 26 (286-295)
        {{147, 20}, true},  // the label's middle
        {{58, 1}, false},   // the label's rounded corner
        {{20, 20}, false},  // beside the label
    };
    for (const Case& c : cases) EXPECT_EQ(region.contains(c.point), c.inside) << c.point.x() << "," << c.point.y();

    const QRegion box = OsdRegion(LayOutOsd(OSD_CHANNEL, OsdArea{0, 0, 640, 480}));
    EXPECT_TRUE(box.contains(QPoint(85, 20)));
    EXPECT_FALSE(box.contains(QPoint(1, 1)));
}

class FakeOwner : public IOsdOwner {
public:
    // A client area at the origin without a frame keeps the expected window positions equal to the
    // plain layout numbers.
    RECT OsdClientOnScreen() override { return RECT{0, 0, 640, 480}; }
    bool OsdFrameEnabled() override { return false; }
    bool OsdOwnerTopMost() override { return false; }
    void OsdBringOwnerToFront() override { log.push_back("front"); }
    OsdContent OsdContentNow() override { return content; }
    void OsdKeyDown(UINT key, bool) override { log.push_back("down" + std::to_string(key)); }
    void OsdKeyUp(UINT key) override { log.push_back("up" + std::to_string(key)); }
    void OsdDismissed(COSDWindow*) override { log.push_back("dismissed"); }
    OsdContent content;
    std::vector<std::string> log;
};

using OsdWindowTest = quil::test::WindowTest;

TEST_F(OsdWindowTest, PaintsVolumeAndForwardsKeysAndGoesOnAClick)
{
    FakeOwner owner;
    owner.content.volume = 10;
    QPointer<COSDWindow> osd = new COSDWindow(owner, OSD_VOLUME, 0);
    osd->ShowOSD();
    // Left is (640 - 295) / 2 = 172 and top is 480 - 10 - 60 = 410.
    EXPECT_EQ(osd->geometry(), QRect(172, 410, 295, 60));
    EXPECT_TRUE(osd->isVisible());

    const QImage face = osd->grab().toImage();
    // Volume 10 lights pills 0 to 9. Pill 9 covers x 99 to 108 and pill 10 starts at 110, so 103
    // and 114 fall on either side of the change.
    EXPECT_EQ(face.pixelColor(4, 50), QColor(0, 255, 0));    // pill 0 lit
    EXPECT_EQ(face.pixelColor(103, 50), QColor(0, 255, 0));  // pill 9 lit
    EXPECT_EQ(face.pixelColor(114, 50), QColor(0, 0, 255));  // pill 10 dark

    QTest::keyClick(osd.data(), Qt::Key_Up);
    QTest::mouseClick(osd.data(), Qt::LeftButton, {}, QPoint(147, 20));
    EXPECT_EQ(owner.log, (std::vector<std::string>{"front", "down38", "up38", "dismissed"}));
    EXPECT_TRUE(quil::test::WaitUntil([&] { return osd.isNull(); }, std::chrono::seconds(30),
                                      "the dismissed display is deleted"));
}

TEST_F(OsdWindowTest, ChannelBoxShowsTheInputOrTheChannel)
{
    struct Case {
        int kind;
        int input;
        int value;
    };
    for (const Case& c : std::vector<Case>{{OSD_CHANNEL, 0, 0}, {OSD_CHANNEL, 1, 0}, {OSD_DIGITS, 0, 42}}) {
        // The display calls back into its owner, so the wait at the end of the row must see it
        // deleted before this object goes out of scope.
        FakeOwner owner;
        owner.content.input = c.input;
        owner.content.channel = 7;
        owner.content.groupName = "TV Air";
        QPointer<COSDWindow> osd = new COSDWindow(owner, c.kind, c.value);
        osd->ShowOSD();
        const QImage face = osd->grab().toImage();
        // Counts pure green pixels, which proves that text was drawn but not which text.
        int green = 0;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x) green += face.pixelColor(x, y) == QColor(0, 255, 0);
        EXPECT_GT(green, 50) << "no text drawn for kind " << c.kind << " input " << c.input;
        osd->Dismiss();
        // The dismissed state is set at once while the deletion comes later, so it can still be
        // read here.
        EXPECT_TRUE(osd->IsDismissed());
        EXPECT_TRUE(quil::test::WaitUntil([&] { return osd.isNull(); }, std::chrono::seconds(30),
                                          "the dismissed display is deleted"));
    }
}

}  // namespace
