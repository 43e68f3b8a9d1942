/*
 * Checks how a grabbed picture becomes a bitmap file on disk and how a series of pictures is
 * timed. The file tests pass WriteSnapshot a grabber function and a time; it takes the folder from
 * the SnapDir setting, derives the name from the time and records the path in SnapFile. Each of
 * them has a temporary settings folder, so no keys carry over. The series tests need no files:
 * they feed SnapshotSequence made-up millisecond times through Poll, and report each picture with
 * Taken before polling for the next.
 */
#include "tv/mainwnd/snapshot.h"

#include "platform/clock.h"
#include "platform/profile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Puts four bytes together, lowest first: 36 84 03 00 in hex is 0x00038436, or 230454. The top
// byte is widened to unsigned before the shift, since as an int a value of 0x80 or more would
// reach the sign bit. The caller must make sure that the bytes exist.
std::uint32_t Read32(const std::vector<BYTE>& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
unsigned Read16(const std::vector<BYTE>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

std::vector<BYTE> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setenv("MORVIX_WINDIR", qPrintable(dir.path()), 1);
        // Ends in a slash because the expected paths are made by putting the file name straight
        // after it.
        folder = (dir.path() + "/snaps/").toStdString();
        std::filesystem::create_directories(folder);
        WritePrivateProfileString("DareRUD", "SnapDir", folder.c_str(), "MORVIX2K.ini");
    }
    void TearDown() override { unsetenv("MORVIX_WINDIR"); }

    QTemporaryDir dir;
    std::string folder;
};

TEST_F(SnapshotTest, PictureFileHasTheAlbumsHeaderAndSize)
{
    struct Case {
        int width, height;
        // 54 bytes of headers and three bytes a pixel: 320 * 240 * 3 + 54 = 230454.
        std::size_t fileSize;
    };
    for (const Case& c : std::vector<Case>{{320, 240, 230454}, {640, 480, 921654}}) {
        std::vector<BYTE> pixels(static_cast<std::size_t>(c.width) * c.height * 3);
        // The pattern repeats only after 256 bytes, so pixel data that is shifted by a few bytes
        // doesn't compare equal.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<BYTE>(i * 7);
        std::vector<BYTE> file = MakeBitmapFile(pixels.data(), c.width, c.height);
        // Fatal, because the reads below index the file without checking its length.
        ASSERT_EQ(file.size(), c.fileSize);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(Read32(file, 2), c.fileSize);
        EXPECT_EQ(Read32(file, 6), 0u);  // both reserved words
        // The pixels start after a 14-byte file header and the 40-byte info header whose own size
        // comes next.
        EXPECT_EQ(Read32(file, 10), 54u);
        EXPECT_EQ(Read32(file, 14), 40u);
        EXPECT_EQ(Read32(file, 18), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(Read32(file, 22), static_cast<std::uint32_t>(c.height));  // positive: bottom-up
        EXPECT_EQ(Read16(file, 26), 1u);
        EXPECT_EQ(Read16(file, 28), 24u);
        EXPECT_EQ(Read32(file, 30), 0u);
        // The size of the pixel data alone, 230400 for the smaller picture.
        EXPECT_EQ(Read32(file, 34), c.fileSize - 54);
        for (std::size_t at : {38u, 42u, 46u, 50u}) EXPECT_EQ(Read32(file, at), 0u) << at;
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), file.begin() + 54));
    }
}

TEST_F(SnapshotTest, NamesAreZeroPaddedAndASecondPictureInOneSecondGetsItsOwnName)
{
    // Day, hour, minute and second with two digits each; month and year are not part of the name.
    EXPECT_EQ(SnapshotName(quil::MakeLocalTime(2001, 1, 5, 9, 3, 7)), "05090307.bmp");
    EXPECT_EQ(SnapshotName(quil::MakeLocalTime(2001, 1, 3, 14, 25, 9)), "03142509.bmp");
    EXPECT_EQ(SnapshotName(quil::MakeLocalTime(2001, 1, 31, 0, 0, 0)), "31000000.bmp");

    quil::FakeClock clock;
    quil::ScopedClock useIt(clock);
    // The clock stands still through the three pictures below, so they all ask for the same name.
    clock.SetLocalTime(quil::MakeLocalTime(2001, 1, 3, 14, 25, 9));
    int grabs = 0;
    StillGrabber grab = [&](std::vector<BYTE>& pixels, int* width, int* height) {
        *width = 320;
        *height = 240;
        // Fills each picture with its own number, 1, 2 and 3, so the first pixel byte of a file
        // tells which grab it holds.
        pixels.assign(320 * 240 * 3, static_cast<BYTE>(++grabs));
        return true;
    };
    std::vector<std::string> written;
    for (int i = 0; i < 3; ++i) {
        std::string path;
        ASSERT_EQ(WriteSnapshot(grab, clock.LocalNow(), &path), SnapshotResult::Saved);
        written.push_back(path);
        // The setting follows the latest picture, including the suffix its name was given.
        EXPECT_EQ(GetProfileStringValue("DareRUD", "SnapFile", "", "MORVIX2K.ini"), path);
    }
    EXPECT_EQ(written, (std::vector<std::string>{folder + "03142509.bmp", folder + "03142509-2.bmp",
                                                 folder + "03142509-3.bmp"}));
    for (int i = 0; i < 3; ++i) {
        std::vector<BYTE> file = ReadFile(written[static_cast<std::size_t>(i)]);
        ASSERT_EQ(file.size(), 230454u);
        EXPECT_EQ(file[54], i + 1);  // nothing was overwritten
    }
    // A folder written the Windows way still works.
    std::string windowsFolder = (dir.path() + "\\snaps\\").toStdString();
    WritePrivateProfileString("DareRUD", "SnapDir", windowsFolder.c_str(), "MORVIX2K.ini");
    // One second on, the name is free again and carries no suffix.
    clock.Advance(1000);
    std::string path;
    ASSERT_EQ(WriteSnapshot(grab, clock.LocalNow(), &path), SnapshotResult::Saved);
    EXPECT_EQ(path, folder + "03142510.bmp");
}

TEST_F(SnapshotTest, FailuresWriteNothing)
{
    std::tm when = quil::MakeLocalTime(2001, 1, 5, 9, 3, 7);
    StillGrabber noFrame = [](std::vector<BYTE>&, int*, int*) { return false; };
    // Claims 320x240 but delivers 100 bytes instead of 230400, which has to count as a failed grab
    // and not be written.
    StillGrabber shortFrame = [](std::vector<BYTE>& pixels, int* width, int* height) {
        *width = 320;
        *height = 240;
        pixels.assign(100, 0);
        return true;
    };
    StillGrabber good = [](std::vector<BYTE>& pixels, int* width, int* height) {
        *width = 640;
        *height = 480;
        pixels.assign(640 * 480 * 3, 1);
        return true;
    };
    EXPECT_EQ(WriteSnapshot(noFrame, when, nullptr), SnapshotResult::GrabFailed);
    EXPECT_EQ(WriteSnapshot(shortFrame, when, nullptr), SnapshotResult::GrabFailed);
    // The grab succeeds this time and only the folder is missing, so the result tells a write
    // failure from a grab failure.
    WritePrivateProfileString("DareRUD", "SnapDir", (folder + "gone/").c_str(), "MORVIX2K.ini");
    EXPECT_EQ(WriteSnapshot(good, when, nullptr), SnapshotResult::WriteFailed);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    // SnapFile is left unset too, so it doesn't name a picture that was never saved.
    EXPECT_EQ(GetProfileStringValue("DareRUD", "SnapFile", "<none>", "MORVIX2K.ini"), "<none>");
}

// Snapshots are temporary files the album deletes when it is turned off:
// by default they go to the programs' own folder, made for the first picture,
// never to the person's pictures folder. A folder the user chose is never
// made (above, it fails instead).
TEST_F(SnapshotTest, TheDefaultSnapshotFolderIsTheProgramsOwnAndIsMadeWhenFirstNeeded)
{
    // Neither folder exists yet, so whichever one is there afterwards was made by the snapshot.
    const std::string pictures = (dir.path() + "/home/Pictures").toStdString();
    const std::string cache = (dir.path() + "/home/.cache").toStdString();
    setenv("MORVIX_PICTURES_DIR", pictures.c_str(), 1);
    const char* oldCache = std::getenv("XDG_CACHE_HOME");
    // Copied into a string because the pointer from getenv may stop being valid once the variable
    // is changed.
    const std::optional<std::string> keptCache = oldCache ? std::optional<std::string>(oldCache) : std::nullopt;
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    // Removes the folder that SetUp chose, so the default applies.
    WritePrivateProfileString("DareRUD", "SnapDir", nullptr, "MORVIX2K.ini");
    StillGrabber good = [](std::vector<BYTE>& pixels, int* width, int* height) {
        *width = 176;
        *height = 144;
        pixels.assign(176 * 144 * 3, 1);
        return true;
    };
    std::string path;
    // Not fatal, so that the environment below is restored even when the snapshot fails.
    EXPECT_EQ(WriteSnapshot(good, quil::MakeLocalTime(2001, 1, 5, 9, 3, 7), &path), SnapshotResult::Saved);
    unsetenv("MORVIX_PICTURES_DIR");
    if (keptCache)
        setenv("XDG_CACHE_HOME", keptCache->c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(cache) / "quiltv" / "snapshots");
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    EXPECT_FALSE(std::filesystem::exists(pictures)) << "nothing lands in the pictures folder";
}

// The first picture counts as taken when the sequence starts. With 3 pictures, 2 seconds apart and
// a start at 10000, the next is due at 12000, and two takes complete the series.
TEST(SnapshotSequenceTest, TakesTheRestOfThePicturesAtTheInterval)
{
    SnapshotSequence sequence;
    sequence.Start(3, 2, 10000, false);
    using Step = SnapshotSequence::Step;
    EXPECT_EQ(sequence.Poll(11999, true, false), Step::Wait);
    EXPECT_EQ(sequence.Poll(12000, true, false), Step::Take);
    // The interval runs from when the picture was really taken: 12050 + 2000 makes the next one
    // due at 14050, not 14000.
    sequence.Taken(12050);
    EXPECT_EQ(sequence.Poll(14049, true, false), Step::Wait);
    EXPECT_EQ(sequence.Poll(14050, true, false), Step::Take);
    sequence.Taken(14050);
    EXPECT_EQ(sequence.PicturesTaken(), 3);
    EXPECT_EQ(sequence.Poll(20000, true, false), Step::Done);
    EXPECT_FALSE(sequence.IsRunning());
}

TEST(SnapshotSequenceTest, EndsWhenTheAlbumGoesOrAPanelStopsIt)
{
    using Step = SnapshotSequence::Step;
    struct Case {
        bool album, stop;
    };
    for (const Case& c : std::vector<Case>{{false, false}, {true, true}}) {
        SnapshotSequence sequence;
        sequence.Start(5, 1, 0, false);
        // At 500 the next picture isn't due until 1000, so the end doesn't wait for the interval
        // to pass.
        EXPECT_EQ(sequence.Poll(500, c.album, c.stop), Step::Done);
        EXPECT_FALSE(sequence.IsRunning());
    }
    // One picture asked for: nothing follows.
    SnapshotSequence single;
    single.Start(1, 1, 0, false);
    EXPECT_EQ(single.Poll(5000, true, false), Step::Done);
}

// With the last argument true, a missing album means it is still starting, and polls give Wait
// where they would otherwise give Done. Once it is seen, the usual timing applies: at 1200 the
// picture due at 1000 is taken.
TEST(SnapshotSequenceTest, WaitsBoundedForAnAlbumThatWasStarted)
{
    using Step = SnapshotSequence::Step;
    SnapshotSequence appears;
    appears.Start(2, 1, 0, true);
    EXPECT_TRUE(appears.IsWaitingForAlbum());
    EXPECT_EQ(appears.Poll(800, false, false), Step::Wait);
    EXPECT_EQ(appears.Poll(1200, true, false), Step::Take);
    EXPECT_FALSE(appears.IsWaitingForAlbum());

    SnapshotSequence never;
    never.Start(2, 1, 0, true);
    // The bound is exact: one millisecond before it the sequence still waits, and on it the
    // sequence gives up.
    EXPECT_EQ(never.Poll(SnapshotSequence::kAlbumStartWaitMs - 1, false, false), Step::Wait);
    EXPECT_EQ(never.Poll(SnapshotSequence::kAlbumStartWaitMs, false, false), Step::Done);
}

}  // namespace
