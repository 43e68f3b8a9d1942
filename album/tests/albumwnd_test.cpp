/*
 * Drives the album window and its Save As dialog with simulated clicks, keys and window messages,
 * then looks at the list, the recorded message boxes, the widgets and the written files. Clicks
 * use fixed window pixels, so a change of layout means changing the coordinates here too.
 * Snapshots come in through the same settings entry and message that the window handles in use.
 * The last test starts the album as a separate program.
 */
#include "album/albumwnd.h"
#include "album/core/album_layout.h"
#include "album/saveasdlg.h"

#include "common/inifiles.h"
#include "common/messages.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "testing/qt_app.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTest>

#include <cstdlib>

namespace quil::album {
namespace {

class AlbumWndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { quil::test::EnsureQApplication(); }
    void SetUp() override
    {
        m_dir =
            std::filesystem::temp_directory_path() / ("album-wnd-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "win");
        ::setenv("MORVIX_WINDIR", (m_dir / "win").c_str(), 1);
        ::setenv("MORVIX_PICTURES_DIR", (m_dir / "pictures").c_str(), 1);
        // Built only after the variables are set, so that its session takes the test's pictures
        // folder.
        m_window = std::make_unique<AlbumWnd>();
    }
    void TearDown() override
    {
        // The window goes first, while its folder and variables still stand.
        m_window.reset();
        ::unsetenv("MORVIX_WINDIR");
        ::unsetenv("MORVIX_PICTURES_DIR");
        std::filesystem::remove_all(m_dir);
    }
    void Snap(int n, int width = 320, int height = 240)
    {
        const auto path = (m_dir / ("0509030" + std::to_string(n) + ".bmp")).string();
        QImage picture(width, height, QImage::Format_RGB888);
        picture.fill(qRgb(200, 40, 40));
        picture.save(QString::fromStdString(path), "BMP");
        WritePrivateProfileString(ini::snapshots::kSection, ini::snapshots::kSnapFile, path.c_str(),
                                  ini::kSettingsFile);
        // HandleMessage is called directly, so the picture is in the list when Snap returns.
        m_window->HandleMessage(WM_ALBUM_NEW_SNAPSHOT, 0, 0);
    }
    void Click(int x, int y, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(m_window.get(), Qt::LeftButton, modifiers, QPoint(x, y));
    }

    std::filesystem::path m_dir;
    std::unique_ptr<AlbumWnd> m_window;
};

// The strip's text rows are 13 pixels high: every text, descenders
// included, fits its row, whichever family stands in for Arial.
TEST_F(AlbumWndTest, TextsFitTheirRows)
{
    const QFontMetrics metrics(AlbumTextFont());
    for (const char* text : {"PAGE 12 OF 34", "640x480", "gypsy_jpq.bmp"}) {
        const QRect ink = metrics.boundingRect(QString::fromLatin1(text));
        EXPECT_LE(metrics.height(), 13) << text;
        EXPECT_LE(ink.height(), 13) << text;
    }
    // A lower limit, so that the rows cannot be made to fit by shrinking the text without end.
    EXPECT_GE(AlbumTextFont().pixelSize(), 9);
}

TEST_F(AlbumWndTest, SnapshotMessagesFillPagesAndButtonsPage)
{
    for (int i = 0; i < 4; ++i) Snap(i);
    AlbumList& list = m_window->Session().List();
    EXPECT_EQ(list.CurrentPage(), 2);
    Click(290, 45);  // Page Up
    EXPECT_EQ(list.CurrentPage(), 1);
    QTest::keyClick(m_window.get(), Qt::Key_End);
    EXPECT_EQ(list.CurrentPage(), 2);
    // Two pixels below the track's start at 54, which still belongs to page 1.
    QTest::mousePress(m_window.get(), Qt::LeftButton, {}, QPoint(290, 56));
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, QPoint(290, 56));
    EXPECT_EQ(list.CurrentPage(), 1) << "the top of the track is page 1";
    EXPECT_FALSE(m_window->grab().isNull());
}

TEST_F(AlbumWndTest, TurnOffReleasedElsewhereDoesNothing)
{
    Snap(1);
    MessageBoxRecorder boxes(IDCANCEL);
    // Turn Off acts only if the button is also released on it. The later click does both there and
    // brings the warning, because the picture is unsaved; Cancel keeps it.
    QTest::mousePress(m_window.get(), Qt::LeftButton, {}, QPoint(280, 10));
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, QPoint(150, 20));
    EXPECT_TRUE(boxes.Texts().empty());
    Click(280, 10);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kMsgQuitUnsaved});
    EXPECT_EQ(m_window->Session().List().Count(), 1);
}

TEST_F(AlbumWndTest, ShiftClickSelectsRangeAndSaveAsNeedsFocus)
{
    // A single snapshot would arrive focused. After three none is, and the Save As message depends
    // on that.
    for (int i = 0; i < 3; ++i) Snap(i);
    MessageBoxRecorder boxes(IDOK);
    Click(80, 20);  // Save As with nothing focused
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kMsgSelectPicture});
    // This focuses slot 2, and the Shift click on slot 0 then extends the selection backwards over
    // all three.
    Click(200, 60);
    Click(20, 60, Qt::ShiftModifier);
    const AlbumList& list = m_window->Session().List();
    EXPECT_EQ(list.FocusedSlot(), 0);
    for (int slot = 0; slot < 3; ++slot) EXPECT_TRUE(list.IsSelected(slot)) << slot;
    Click(150, 25);  // outside every control and slot
    EXPECT_EQ(list.FocusedSlot(), -1);
}

TEST_F(AlbumWndTest, SaveAsOpensWithSizesOfThePicture)
{
    struct Case {
        int width, height;
        const char* label;
    };
    const Case cases[] = {{640, 480, "640 x 480 (pixel)"}, {704, 480, ""}};
    for (const auto& c : cases) {
        // The dialog works on the focused picture. Emptying the list makes the next one a first
        // snapshot again, which is focused on arrival.
        m_window->Session().List().Clear();
        Snap(1, c.width, c.height);
        SaveAsDlg dialog(m_window->Session());
        EXPECT_EQ(dialog.OriginalSizeText().toStdString(), c.label);
        EXPECT_EQ(dialog.NewSizeText().toStdString(), c.label);
        EXPECT_EQ(dialog.FileName().toStdString(), (m_dir / "pictures" / "untitled.bmp").string());
        // The combo boxes are found by position: format, depth, then sizes, so a box added before
        // them would shift the index. 640x480 is item 4, while 704x480 gives item 0 and empty
        // labels.
        auto* sizes = dialog.findChildren<QComboBox*>().at(2);
        EXPECT_EQ(sizes->currentIndex(), c.width == 640 ? 4 : 0);
    }
}

TEST_F(AlbumWndTest, SaveAsCustomRatioSavesScaledPicture)
{
    Snap(1);
    SaveAsDlg dialog(m_window->Session());
    const auto combos = dialog.findChildren<QComboBox*>();
    combos.at(0)->setCurrentIndex(3);  // .PCX
    EXPECT_TRUE(dialog.FileName().endsWith(QStringLiteral("untitled.pcx")));
    // PCX leaves a single depth to choose.
    EXPECT_EQ(combos.at(1)->count(), 1);

    const auto edits = dialog.findChildren<QLineEdit*>();
    QLineEdit* width = edits.at(1);
    MessageBoxRecorder boxes(IDOK);
    dialog.findChildren<QRadioButton*>().at(1)->click();  // Customize
    width->setFocus();
    // The letter is refused with a box, and the field returns to its earlier value of 100.
    QTest::keyClick(width, Qt::Key_A);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please keyin numeric number"});
    EXPECT_EQ(width->text(), QStringLiteral("100"));

    const auto target = m_dir / "out" / "half.pcx";
    edits.at(0)->setText(QString::fromStdString(target.string()));
    width->setText(QStringLiteral("50"));
    // setText does not emit editingFinished, so the test does. Only the width is set to 50
    // percent, yet the height follows: 320 * 50 / 100 = 160 and 240 * 50 / 100 = 120.
    emit width->editingFinished();
    EXPECT_EQ(dialog.NewSizeText(), QStringLiteral("160 x 120 (pixel)"));
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    // The very name the dialog shows, case included.
    ASSERT_TRUE(std::filesystem::exists(target));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "out" / "half.PCX"));
    EXPECT_TRUE(m_window->Session().List().Entries()[0].saved);
}

TEST_F(AlbumWndTest, OwnFacesAreDrawnForDefaultAndMissingSkins)
{
    for (const char* skin : {"Default", "default"}) {
        const AlbumFaces faces = AlbumFaces::Load(skin);
        EXPECT_EQ(faces.normal.size(), QSize(312, 114)) << skin;
        EXPECT_EQ(faces.hover.size(), QSize(312, 114)) << skin;
        EXPECT_EQ(faces.pageText.size(), QSize(148, 21));
        EXPECT_EQ(faces.trackThumb.size(), QSize(14, 13));
    }
    // Equal faces would leave a press without any visible sign.
    EXPECT_NE(PaintOwnFace(kFaceNormal), PaintOwnFace(kFacePressed));
}

TEST_F(AlbumWndTest, SnapshotKeyAsksTheTvViewerAndMessagesShowAndHide)
{
    // The stand-in viewer lives in this program only, where no parallel
    // test can meet it.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/album-test-bus", 1);
    std::vector<WPARAM> commands;
    // The window title is what makes this handler reachable as the viewer. commands is declared
    // first because the handler writes to it for as long as viewer lives.
    auto viewer = RegisterWindow(::kTvViewerCreatedTitle, [&commands](UINT msg, WPARAM wParam, LPARAM) {
        if (msg == WM_REMOTE_COMMAND) commands.push_back(wParam);
        return LRESULT{0};
    });
    // Confirms that the bus address took effect before the key is pressed, so the command stays
    // inside this process.
    ASSERT_EQ(viewer->BusState(), BusNameState::NoBus);
    QTest::keyClick(m_window.get(), Qt::Key_S);
    // Delivery may come after keyClick returns, hence the wait.
    EXPECT_TRUE(quil::test::WaitUntil([&] { return !commands.empty(); }, std::chrono::seconds(2),
                                      "the viewer receives the snapshot command"));
    EXPECT_EQ(commands, std::vector<WPARAM>{RC_SNAPSHOT});

    m_window->HandleMessage(WM_ALBUM_SHOW, 0, 0);
    EXPECT_TRUE(m_window->isVisible());
    m_window->HandleMessage(WM_ALBUM_HIDE, 0, 0);
    EXPECT_FALSE(m_window->isVisible());
}

TEST(AlbumProgram, EndsAtOnceWithoutTheTvViewer)
{
    const char* bin = std::getenv("QUIL_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    // Off the session bus, so that no TV viewer of a parallel test counts.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/album-test-bus"));
    QProcess album;
    album.setProcessEnvironment(env);
    album.start(QString::fromLocal8Bit(bin) + QStringLiteral("/album"), {});
    // waitForFinished is false both when the program cannot start and when it still runs after 20
    // seconds. Exit code 0 makes a missing viewer a normal end.
    ASSERT_TRUE(album.waitForFinished(20000));
    EXPECT_EQ(album.exitCode(), 0);
}

}  // namespace
}  // namespace quil::album
