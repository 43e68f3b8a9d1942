/*
 * Runs a real AlbumSession in a temporary folder and checks what its commands do to the list, the
 * files and the message boxes. A snapshot enters in two steps: the picture is written and its path
 * stored in the settings file, then AddSnapshot takes it from there. Recording callbacks stand in
 * for the viewer and the wallpaper setter, and MessageBoxRecorder answers the boxes with a fixed
 * button. Paths are copied out of the list before a call that empties it, so that the files can
 * still be looked for.
 */
#include "album/albumsession.h"

#include "common/inifiles.h"
#include "platform/msgbox.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <fstream>

namespace quil::album {
namespace {

class AlbumSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep tests that run in parallel out of each other's folders.
        m_dir =
            std::filesystem::temp_directory_path() / ("album-session-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "win");
        ::setenv("MORVIX_WINDIR", (m_dir / "win").c_str(), 1);
        // Answers at once with the result m_viewerWorks asks for, so no program starts and a test
        // can choose failure.
        m_session.SetViewerOpener([this](const std::filesystem::path& p, const quil::OpenDone& done) {
            m_opened.push_back(p.string());
            done(m_viewerWorks ? quil::OpenResult::Opened : quil::OpenResult::Failed);
        });
        m_session.SetWallpaperSetter([this](const std::filesystem::path& p) {
            m_wallpapers.push_back(p.string());
            return true;
        });
        // m_session is built before SetUp runs, so its wallpaper folder is set here and not
        // through the environment.
        m_session.SetWallpaperFolder(m_dir);
    }
    void TearDown() override
    {
        ::unsetenv("MORVIX_WINDIR");
        std::filesystem::remove_all(m_dir);
    }

    // Writes a snapshot as the TV viewer does and names it in SnapFile.
    std::string Snap(const std::string& name, int width = 320, int height = 240)
    {
        const auto path = (m_dir / name).string();
        QImage picture(width, height, QImage::Format_RGB888);
        picture.fill(qRgb(20, 120, 220));
        picture.save(QString::fromStdString(path), "BMP");
        SetSnapFile(path);
        return path;
    }
    // Kept apart from Snap so that a test can name a file that is missing or not a BMP.
    void SetSnapFile(const std::string& path)
    {
        WritePrivateProfileString(ini::snapshots::kSection, ini::snapshots::kSnapFile, path.c_str(),
                                  ini::kSettingsFile);
    }
    // The setting holds one path, so each Snap needs its AddSnapshot before the next one
    // overwrites it.
    void AddSnaps(int count)
    {
        for (int i = 0; i < count; ++i) {
            Snap("0509030" + std::to_string(i) + ".bmp");
            ASSERT_EQ(m_session.AddSnapshot(), AlbumSession::AddResult::Added);
        }
    }

    std::filesystem::path m_dir;
    AlbumSession m_session;
    std::vector<std::string> m_opened;
    std::vector<std::string> m_wallpapers;
    bool m_viewerWorks = true;
};

TEST_F(AlbumSessionTest, AddsBmpSnapshotsOnly)
{
    Snap("05090307.bmp", 640, 480);
    ASSERT_EQ(m_session.AddSnapshot(), AlbumSession::AddResult::Added);
    const auto& entry = m_session.List().Entries().front();
    EXPECT_EQ(entry.width, 640);
    EXPECT_EQ(entry.thumb.width, 71);
    EXPECT_EQ(m_session.Thumbnail(0).size(), QSize(71, 53));

    // Neither file exists. The jpg is turned away by its name alone, while the bmp passes the name
    // test and fails on reading. The count stays at 1 through both.
    SetSnapFile((m_dir / "picture.jpg").string());
    EXPECT_EQ(m_session.AddSnapshot(), AlbumSession::AddResult::Ignored);
    SetSnapFile((m_dir / "gone.bmp").string());
    EXPECT_EQ(m_session.AddSnapshot(), AlbumSession::AddResult::Unreadable);
    EXPECT_EQ(m_session.List().Count(), 1);
}

TEST_F(AlbumSessionTest, QuitWarnsOnlyForUnsavedAndDeletesSnapshots)
{
    AddSnaps(2);
    const auto paths = m_session.List().Paths();
    {
        MessageBoxRecorder boxes(IDCANCEL);
        EXPECT_FALSE(m_session.Quit());
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kMsgQuitUnsaved});
        EXPECT_TRUE(std::filesystem::exists(paths[0]));
        EXPECT_EQ(m_session.List().Count(), 2);
    }
    m_session.List().Entry(0).saved = true;
    m_session.List().Entry(1).saved = true;
    // This recorder would answer Cancel as well, so a true result without texts shows that Quit
    // did not ask.
    MessageBoxRecorder boxes(IDCANCEL);
    EXPECT_TRUE(m_session.Quit());
    EXPECT_TRUE(boxes.Texts().empty());
    for (const auto& p : paths) EXPECT_FALSE(std::filesystem::exists(p)) << p;
    EXPECT_EQ(m_session.List().Count(), 0);
}

TEST_F(AlbumSessionTest, DeleteAsksAndRemovesFiles)
{
    AddSnaps(4);
    const auto last = m_session.List().Paths().back();
    // Four pictures leave page 2 shown with one picture on it, so slot 0 is the last path. The
    // selection outlives the cancelled try and serves the second one.
    ASSERT_TRUE(m_session.List().Click(0, ClickModifier::None));
    {
        MessageBoxRecorder boxes(IDCANCEL);
        EXPECT_FALSE(m_session.DeleteSelected());
        EXPECT_TRUE(std::filesystem::exists(last));
    }
    MessageBoxRecorder boxes(IDOK);
    EXPECT_TRUE(m_session.DeleteSelected());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kMsgDeletePicture});
    EXPECT_FALSE(std::filesystem::exists(last));
    EXPECT_EQ(m_session.List().CurrentPage(), 1);
}

TEST_F(AlbumSessionTest, ViewerAndWallpaper)
{
    MessageBoxRecorder boxes(IDOK);
    m_session.SetWallpaper();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kMsgChoosePictureFirst});

    // A first snapshot arrives focused, so SetWallpaper finds a picture without a click.
    AddSnaps(1);
    m_viewerWorks = false;
    m_session.OpenWithViewer(m_session.List().Paths()[0]);
    EXPECT_EQ(boxes.Texts().back(), kMsgNoViewer);

    m_session.SetWallpaper();
    ASSERT_EQ(m_wallpapers.size(), 1u);
    EXPECT_EQ(m_wallpapers[0], (m_dir / "wallpaper-05090300.bmp").string());
    EXPECT_EQ(boxes.Texts().back(), kMsgSetWallpaper);

    // The entry stays listed while its file is gone. The failure comes before the setter is
    // called, so the count of wallpapers stays at 1.
    std::filesystem::remove(m_session.List().Paths()[0]);
    m_session.SetWallpaper();
    EXPECT_EQ(boxes.Texts().back(), kMsgLoadFailed);
    EXPECT_EQ(m_wallpapers.size(), 1u);
}

// The wallpaper's copy goes to the pictures folder, made when missing, and
// never to wherever the album was started.
TEST_F(AlbumSessionTest, WallpaperIsCopiedIntoThePicturesFolder)
{
    const std::filesystem::path pictures = m_dir / "home" / "Pictures";
    ::setenv("MORVIX_PICTURES_DIR", pictures.c_str(), 1);
    // The constructor picks up the pictures folder, so the variable is needed only while the
    // session is built. The fixture's own session was built too early to see it.
    AlbumSession session;
    ::unsetenv("MORVIX_PICTURES_DIR");
    std::vector<std::string> set;
    session.SetWallpaperSetter([&set](const std::filesystem::path& p) {
        set.push_back(p.string());
        return true;
    });
    // Snap writes to the shared settings file, from which this second session takes the picture.
    Snap("05090300.bmp");
    ASSERT_EQ(session.AddSnapshot(), AlbumSession::AddResult::Added);
    MessageBoxRecorder boxes(IDOK);
    session.SetWallpaper();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kMsgSetWallpaper});
    ASSERT_EQ(set, std::vector<std::string>{(pictures / "wallpaper-05090300.bmp").string()});
    EXPECT_TRUE(std::filesystem::exists(pictures / "wallpaper-05090300.bmp"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "wallpaper-05090300.bmp"));
}

// The snapshots live in the pictures folder too: the wallpaper is a copy of
// its own there, which Turn Off (deleting every listed snapshot) leaves for
// the desktop.
TEST_F(AlbumSessionTest, TheWallpaperOutlivesTurnOff)
{
    // OK answers both the wallpaper box and the unsaved warning in Quit; Cancel would keep the
    // snapshots and fail the test.
    MessageBoxRecorder boxes(IDOK);
    AddSnaps(2);
    ASSERT_TRUE(m_session.List().Click(1, ClickModifier::None));
    m_session.SetWallpaper();
    const std::filesystem::path wallpaper = m_dir / "wallpaper-05090301.bmp";
    ASSERT_EQ(m_wallpapers, std::vector<std::string>{wallpaper.string()});
    const std::vector<std::string> snapshots = m_session.List().Paths();
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(snapshots[1]));

    ASSERT_TRUE(m_session.Quit());
    for (const std::string& snapshot : snapshots) EXPECT_FALSE(std::filesystem::exists(snapshot)) << snapshot;
    ASSERT_TRUE(std::filesystem::exists(wallpaper));
    // Opened after its source is deleted, to show a complete picture and not just a file name. BMP
    // keeps pixels exactly, so the colour can be compared for equality.
    const QImage kept(QString::fromStdString(wallpaper.string()));
    EXPECT_EQ(kept.size(), QSize(320, 240));
    EXPECT_EQ(kept.pixel(5, 5), qRgb(20, 120, 220));
}

TEST_F(AlbumSessionTest, SaveAsMarksSavedOnlyWhenWritten)
{
    AddSnaps(1);
    const std::string name = (m_dir / "Picture" / "untitled.bmp").string();
    MessageBoxRecorder boxes(IDOK);
    // The name ends in .bmp, but the chosen format decides the ending, and the missing folder is
    // made on the way.
    ASSERT_TRUE(m_session.SaveFocusedAs(name, ImageFormat::Jpg, 0, {160, 120}));
    const auto& entry = m_session.List().Entries()[0];
    EXPECT_TRUE(entry.saved);
    EXPECT_EQ(entry.savedPath, (m_dir / "Picture" / "untitled.jpg").string());
    EXPECT_TRUE(std::filesystem::exists(entry.savedPath));

    // Declining to replace saves nothing and leaves the flag as it was.
    m_session.List().Entry(0).saved = false;
    // The first save left untitled.jpg behind, so the same call now meets an existing file.
    boxes.SetAnswer(IDCANCEL);
    EXPECT_FALSE(m_session.SaveFocusedAs(name, ImageFormat::Jpg, 0, {160, 120}));
    EXPECT_FALSE(m_session.List().Entries()[0].saved);
    EXPECT_EQ(boxes.Texts().back(), kMsgFileExists);

    // A snapshot gone from disk fails the save and stays unsaved.
    std::filesystem::remove(m_session.List().Paths()[0]);
    boxes.SetAnswer(IDOK);
    EXPECT_FALSE(m_session.SaveFocusedAs(name, ImageFormat::Pcx, 0, {160, 120}));
    EXPECT_EQ(boxes.Texts().back(), kMsgSaveFailed);
    EXPECT_FALSE(m_session.List().Entries()[0].saved);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Picture" / "untitled.PCX"));
}

}  // namespace
}  // namespace quil::album
