// The panels as windows over a fake viewer: one object per class, created on
// first use and reused, the shared state each switch leaves, a panel closed
// by the window manager coming back, and the Select Skin dialog.
#include "tv/panels/panelwnd.h"

#include "platform/profile.h"
#include "tv/panels/selectskindlg.h"
#include "tv/panels/tests/fakehost.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Runs the panel windows through the calls and button numbers the viewer uses, then checks real
// widget geometry, the panel globals and what the fake host recorded. The fixture points the
// settings and skin folders at a temporary directory and resets the globals, because these outlive
// a single test. Panels come into being on first use and are deleted in TearDown, so each test
// starts with none. Most tests are one sequence in which later checks rely on the panels, place
// and pad left by earlier steps.
class PanelWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so nothing runs without a
        // private folder.
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("system");
        // Set before the first panel is made, since a new panel loads the skin named in the
        // settings.
        setenv("MORVIX_WINDIR", qPrintable(dir.path()), 1);
        setenv("MORVIX_SYSDIR", qPrintable(dir.path() + "/system"), 1);
        SetPanelHost(&host);
        g_nPanelKind = PANEL_TV;
        g_nTvPadState = 0;
        g_bTvMode = 1;
        g_bDialogOpen = 0;
        g_rcPanel = RECT{40, 500, 0, 0};
    }
    void TearDown() override
    {
        // Deleted while the host is still registered, then the host pointer is cleared before the
        // fixture's own host is destroyed.
        DeletePanels();
        SetPanelHost(nullptr);
        unsetenv("MORVIX_WINDIR");
        unsetenv("MORVIX_SYSDIR");
    }
    static QImage Red() { return {}; }

    QTemporaryDir dir;
    FakePanelHost host;
};

// Looks at one pixel: red must be above 40 and more than twice green, so 90 against 30 passes and
// 60 against 30 does not. The image has to be at least 6 by 81 pixels to contain it.
bool IsRed(const QImage& image)
{
    const QColor c = image.pixelColor(5, 80);
    return c.red() > 2 * c.green() && c.red() > 40;
}

TEST_F(PanelWndTest, SwitchingCreatesOnceThenReusesAndKeepsThePad)
{
    CPanelWnd* tv = ShowPanel(PanelClass::TvBar);
    ASSERT_EQ(tv, g_pTVBAR);
    EXPECT_TRUE(tv->isVisible());
    EXPECT_EQ(tv->geometry(), QRect(40, 500, 481, 91));
    EXPECT_EQ(g_rcPanel.right, 40 + 481);
    EXPECT_EQ(host.tuned, std::vector<int>{7});  // a new TV panel tunes the current channel
    tv->Logic().ToggleNumberPad();
    // The open pad adds 38 pixels to the height of 91.
    EXPECT_EQ(tv->height(), 129);

    // The panel moved by the user: the next one opens there.
    tv->move(60, 520);
    EXPECT_EQ(g_rcPanel.left, 60);
    EXPECT_EQ(g_rcPanel.top, 520);

    tv->Logic().RunButton(20);  // svideo source
    ASSERT_NE(g_pTVSEBAR, nullptr);
    EXPECT_FALSE(tv->isVisible());
    EXPECT_TRUE(g_pTVSEBAR->isVisible());
    // The saved corner is shared but the pad is not: the video panel opens at its plain height of
    // 91.
    EXPECT_EQ(g_pTVSEBAR->geometry(), QRect(60, 520, 455, 91));
    EXPECT_EQ(g_nPanelKind, PANEL_TV);
    EXPECT_EQ(host.source, 2);

    g_pTVSEBAR->Logic().RunButton(16);  // tv source
    EXPECT_EQ(g_pTVBAR, tv);            // the same object again
    EXPECT_TRUE(tv->isVisible());
    EXPECT_FALSE(g_pTVSEBAR->isVisible());
    EXPECT_EQ(tv->geometry(), QRect(60, 520, 481, 129));  // with its pad
    EXPECT_EQ(g_bTvMode, 1);
    EXPECT_EQ(host.source, 0);
}

TEST_F(PanelWndTest, TheStripSpansTheScreenAndLeavesThePanelPlaceAlone)
{
    CPanelWnd* strip = ShowPanel(PanelClass::FullScreenBar);
    ASSERT_EQ(strip, g_pFSCRBAR);
    EXPECT_EQ(g_nPanelKind, PANEL_FULLSCREEN);
    const QRect screen = strip->screen()->geometry();
    // The strip takes the bottom 33 rows, so on a screen 600 high its top is at 567.
    EXPECT_EQ(strip->geometry(), QRect(0, screen.height() - 33, screen.width(), 33));
    strip->move(10, 10);
    // Had the strip's move been saved as the panel place, the next ordinary panel would open at
    // 10, 10.
    EXPECT_EQ(g_rcPanel.left, 40);

    FullScreenClick(true);
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(g_bFullScreenBarHidden, 1);
    FullScreenClick(true);
    EXPECT_TRUE(strip->isVisible());

    host.panelVisible = true;
    FullScreenClick(false);  // right click: back to the live panel
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(g_nPanelKind, PANEL_TV);
    ASSERT_NE(g_pTVBAR, nullptr);
    EXPECT_TRUE(g_pTVBAR->isVisible());
    EXPECT_TRUE(host.Called("LeaveFullScreenWindow"));
}

TEST_F(PanelWndTest, APanelClosedByTheWindowManagerComesBackAndNeverLeavesNothingShown)
{
    CPanelWnd* tv = ShowPanel(PanelClass::TvBar);
    host.frameVisible = false;
    tv->close();
    EXPECT_FALSE(tv->isVisible());
    EXPECT_TRUE(host.frameVisible);
    // The same pointer shows that closing only hid the window and did not destroy it.
    EXPECT_EQ(ShowPanel(PanelClass::TvBar), tv);
    EXPECT_TRUE(tv->isVisible());
}

TEST_F(PanelWndTest, KeysGoToTheShownPanelOfTheFamilyAndInput)
{
    // With no panel made there is nobody to take the key, and the call reports it as not handled.
    EXPECT_FALSE(ForwardPanelKeyDown(0x26, 0));
    ShowPanel(PanelClass::TvBar);
    EXPECT_TRUE(ForwardPanelKeyDown(0x26, 0));
    ForwardPanelKeyUp(0x26, 0);
    // The up key moves the fake viewer from channel 7 to 8.
    EXPECT_EQ(host.channel, 8);
    EXPECT_FALSE(ForwardPanelKeyDown(0x26, 1));  // the video panel does not exist
    g_nTvPadState = 2;                           // the family without FM
    // The FM family's panel is still on the screen, but the key is looked up in the other family,
    // which has no panel yet.
    EXPECT_FALSE(ForwardPanelKeyDown(0x26, 0));
}

TEST_F(PanelWndTest, SelectSkinListsPreviewsAndAppliesOnlyOnOk)
{
    const char* testSkin = std::getenv("QUIL_TEST_SKIN");
    ASSERT_NE(testSkin, nullptr);
    ASSERT_TRUE(QFile::copy(testSkin, dir.path() + "/system/SkinDLL_Test.rcc"));
    // The temporary object creates an empty file and closes it at the end of the statement.
    QFile(dir.path() + "/system/Other.rcc").open(QIODevice::WriteOnly);  // not a skin name

    CPanelWnd* tv = ShowPanel(PanelClass::TvBar);
    CPanelWnd* noFm = ShowPanel(PanelClass::NoFmTvSeBar);
    // The baseline: a red bitmap later on can then only come from the skin.
    ASSERT_FALSE(IsRed(tv->Bitmaps().at(panelbmp::LeftNormal)));

    {
        CSelectSkinDlg dialog(host, nullptr);
        SkinChoice& choice = dialog.Choice();
        EXPECT_EQ(choice.Entries(), (std::vector<std::string>{"Default", "SkinDLL_Test.rcc"}));
        EXPECT_EQ(choice.Selected(), 0);
        choice.Select(1);
        // The 20 by 20 crop is enlarged because IsRed samples row 80. That pixel comes from row 16
        // of the crop, row 116 of the preview.
        EXPECT_TRUE(IsRed(choice.Preview().copy(0, 100, 20, 20).scaled(100, 100)));
        dialog.reject();
    }
    EXPECT_EQ(GetProfileStringValue("APPLICATION_INFO", "SHELL_FILE", "Default", "MORVIX2K.ini"), "Default");
    EXPECT_FALSE(host.Called("ChangeSkin SkinDLL_Test.rcc"));
    EXPECT_FALSE(IsRed(tv->Bitmaps().at(panelbmp::LeftNormal)));

    WritePrivateProfileString("Hardware", "TunerStyle", "1", "MORVIX2K.ini");
    {
        CSelectSkinDlg dialog(host, nullptr);
        dialog.Choice().Select(1);
        dialog.accept();
    }
    EXPECT_EQ(GetProfileStringValue("APPLICATION_INFO", "SHELL_FILE", "Default", "MORVIX2K.ini"), "SkinDLL_Test.rcc");
    EXPECT_TRUE(host.Called("ChangeSkin SkinDLL_Test.rcc"));
    EXPECT_TRUE(IsRed(tv->Bitmaps().at(panelbmp::LeftNormal)));     // the FM family
    EXPECT_FALSE(IsRed(noFm->Bitmaps().at(panelbmp::LeftNormal)));  // not its family

    // A panel made later loads the stored skin; "Default" brings the own bitmaps back.
    EXPECT_TRUE(IsRed(ShowPanel(PanelClass::TvSeBar)->Bitmaps().at(panelbmp::LeftNormal)));
    {
        CSelectSkinDlg dialog(host, nullptr);
        // The dialog opens on the stored skin, not on the first entry.
        EXPECT_EQ(dialog.Choice().Selected(), 1);
        dialog.Choice().Select(0);
        dialog.accept();
    }
    EXPECT_FALSE(IsRed(tv->Bitmaps().at(panelbmp::LeftNormal)));
}

}  // namespace

int main(int argc, char** argv)
{
    // Widgets need a QApplication, so it is built before any test runs and outlives them all.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
