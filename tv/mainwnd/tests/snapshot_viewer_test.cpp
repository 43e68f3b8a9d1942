// Snapshots from the running viewer: the box's button on the emulated box,
// the album hand-off with the album running, starting and missing, and the
// timed sequence on the clock seam; and the input's video standard.
#include "tv/mainwnd/viewframe.h"

#include "common/messages.h"
#include "common/window_titles.h"
#include "hwlib/morvixdll.h"
#include "platform/clock.h"
#include "platform/mixerdevice.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/windowbus.h"
#include "testing/inprocess_box.h"
#include "testing/qt_app.h"
#include "testing/wait.h"
#include "tv/mainwnd/tests/testdevices.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
const char* kIni = "MORVIX2K.ini";
const char* const kPausedWarning = "The video have pause , please press pause again!";

// The base class answers `quilbase` with a bin that ends in a fakesink, which would leave no
// picture to save. That one name therefore goes straight to the real factory, ahead of the base's
// `missing` check; other names keep the base's handling.
class GrabbingElements : public TestCaptureElements {
public:
    GstElement* Make(const char* factory) override
    {
        if (std::string(factory) == "quilbase") return gst_element_factory_make("quilbase", nullptr);
        return TestCaptureElements::Make(factory);
    }
};

// `deps` holds plain pointers to `elements` and `mixer`, and its hardware callback captures the
// fixture, so the viewer must be gone before the members are. TearDown sees to that by deleting it
// explicitly.
class SnapshotViewerTest : public quil::test::WindowTest {
public:
    static void SetUpTestSuite()
    {
        WindowTest::SetUpTestSuite();
        RegisterTestDeviceProvider();
    }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The settings are kept under this folder, so it has to be set before the first profile
        // write, or a test would touch the user's own.
        setenv("MORVIX_WINDIR", qPrintable(dir.path()), 1);
        fs::create_directories(Install());
        setenv("MORVIX_INSTALLDIR", Install().c_str(), 1);
        fs::create_directories(Snaps());
        WritePrivateProfileString("DareRUD", "SnapDir", (Snaps().string() + "/").c_str(), kIni);
        SetTestDevices({{"QuilTV USB Capture", "Video/Source"}});
        deps.captureElements = &elements;
        deps.mixer = &mixer;
        deps.createHardware = [this](GstElement*) { return std::make_unique<CMorvixdll>(box.filter()); };
        deps.createTuner = [](CViewFrame&, CMorvixdll&) { return nullptr; };
    }
    void TearDown() override
    {
        album.reset();
        // The QPointer reads null if the viewer is already deleted, and deleting null does
        // nothing. The environment is cleared afterwards, so the destructor still runs with the
        // test's folders.
        delete frame.data();
        unsetenv("MORVIX_WINDIR");
        unsetenv("MORVIX_INSTALLDIR");
    }

    fs::path Install() const { return fs::path(dir.path().toStdString()) / "install"; }
    fs::path Snaps() const { return fs::path(dir.path().toStdString()) / "snaps"; }
    std::vector<fs::path> Pictures() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(Snaps())) files.push_back(entry.path());
        return files;
    }
    void OpenAlbum()
    {
        album = quil::RegisterWindow(kAlbumTitle, [this](UINT msg, WPARAM, LPARAM) {
            if (msg == WM_ALBUM_NEW_SNAPSHOT) ++albumNotices;
            return 0;
        });
    }
    // The viewer started, its picture reaching the still tap.
    void StartViewer()
    {
        // An ASSERT that fails in here leaves only this helper, and the calling test runs on. The
        // start timer is fired by hand instead of waiting for it.
        frame = new CViewFrame(deps);
        frame->show();
        frame->OnTimer(kHardwareStartTimer);
        ASSERT_TRUE(frame->IsStarted());
        int width = 0, height = 0;
        // The limit bounds a hang only: a loaded machine may take long.
        ASSERT_TRUE(quil::test::WaitUntil([&] { return frame->Graph()->GetStillSize(&width, &height); },
                                          std::chrono::seconds(30), "the still picture has its size"));
    }
    // Bit 15 of register 22 is set while the button is armed; a press clears it until the viewer
    // writes it back.
    bool ButtonArmed() { return (box.box().Register(22) & 0x8000) != 0; }
    // One tick of the button's timer: the read runs off the window's thread
    // and its answer comes back as a message.
    void PollButton()
    {
        frame->OnTimer(kSnapshotButtonTimer);
        ASSERT_TRUE(quil::test::WaitUntil([&] { return !frame->IsPollingHardware(); }, std::chrono::seconds(30),
                                          "the button's read was answered"));
    }

    QTemporaryDir dir;
    MemoryMixerSystem mixer;
    GrabbingElements elements;
    quil::InProcessBox box;
    ViewFrameDeps deps;
    QPointer<CViewFrame> frame;
    std::unique_ptr<quil::RegisteredWindow> album;
    int albumNotices = 0;
};

TEST_F(SnapshotViewerTest, ThePressedButtonSendsAPictureToTheAlbumAndIsReArmed)
{
    OpenAlbum();
    StartViewer();
    // The box streams (its run bit set), as the driver leaves it; here the
    // picture comes from the test device.
    ASSERT_TRUE(SUCCEEDED(frame->Hardware()->QUIL_HV3310RegisterWrite(22, 0x8000)));
    PollButton();
    EXPECT_TRUE(Pictures().empty());  // not pressed

    box.box().PressSnapshotButton();
    EXPECT_FALSE(ButtonArmed());
    PollButton();
    EXPECT_TRUE(ButtonArmed());
    ASSERT_EQ(Pictures().size(), 1u);
    // Equals a 320 by 240 bitmap at 24 bits a pixel: 54 bytes of headers plus 320 * 240 * 3 =
    // 230400.
    EXPECT_EQ(fs::file_size(Pictures()[0]), 230454u);
    EXPECT_EQ(GetProfileStringValue("DareRUD", "SnapFile", "", kIni), Pictures()[0].string());
    EXPECT_EQ(albumNotices, 1);
    EXPECT_TRUE(messages.empty());

    // Paused: a warning and no picture, the button re-armed all the same.
    frame->TogglePause();
    box.box().PressSnapshotButton();
    PollButton();
    EXPECT_EQ(messages, std::vector<std::string>{kPausedWarning});
    EXPECT_TRUE(ButtonArmed());
    EXPECT_EQ(Pictures().size(), 1u);
    EXPECT_EQ(albumNotices, 1);
}

TEST_F(SnapshotViewerTest, SequenceFollowsTheIntervalAndEndsWhenTheAlbumCloses)
{
    quil::FakeClock clock(1000);
    quil::ScopedClock useIt(clock);
    clock.SetLocalTime(quil::MakeLocalTime(2001, 1, 3, 14, 25, 9));
    // Three pictures are asked for but only two get taken, so the end below comes from the closed
    // album and not from the count.
    WritePrivateProfileString("DareRUD", "SNAPFrame", "3", kIni);
    WritePrivateProfileString("DareRUD", "SNAPIntervalTime", "2", kIni);
    OpenAlbum();
    StartViewer();
    frame->SnapshotToAlbum();
    EXPECT_EQ(Pictures().size(), 1u);
    EXPECT_EQ(albumNotices, 1);
    EXPECT_TRUE(frame->IsSnapshotSequenceRunning());

    // The interval of 2 is in seconds: 1999 ms after the first picture is one short, and the next
    // millisecond makes the second due.
    clock.Advance(1999);
    frame->OnTimer(kSnapshotSequenceTimer);
    EXPECT_EQ(Pictures().size(), 1u);
    clock.Advance(1);
    frame->OnTimer(kSnapshotSequenceTimer);
    EXPECT_EQ(Pictures().size(), 2u);
    EXPECT_EQ(albumNotices, 2);

    // The third picture is due at the next tick, but with the album's window gone the sequence
    // stops instead of saving it.
    album.reset();
    clock.Advance(2000);
    frame->OnTimer(kSnapshotSequenceTimer);
    EXPECT_EQ(Pictures().size(), 2u);
    EXPECT_FALSE(frame->IsSnapshotSequenceRunning());
    // The names are day, hour, minute and second: 03 14 25 09 for the first picture, and 11
    // seconds for the one taken 2000 ms later.
    EXPECT_TRUE(fs::exists(Snaps() / "03142509.bmp"));
    EXPECT_TRUE(fs::exists(Snaps() / "03142511.bmp"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(SnapshotViewerTest, AnAlbumThatStartsTakesTheRestOfTheSequence)
{
    quil::FakeClock clock(1000);
    quil::ScopedClock useIt(clock);
    WritePrivateProfileString("DareRUD", "SNAPFrame", "2", kIni);
    {
        // The inner block closes the stream before the viewer runs the script: the text must be
        // written out, and Linux refuses to execute a file still open for writing.
        std::ofstream script(Install() / "album");
        script << "#!/bin/sh\nexit 0\n";
    }
    fs::permissions(Install() / "album", fs::perms::owner_all);
    StartViewer();
    frame->SnapshotToAlbum();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Pictures().size(), 1u);
    clock.Advance(1000);
    frame->OnTimer(kSnapshotSequenceTimer);
    EXPECT_EQ(Pictures().size(), 1u);  // the album's window is not there yet
    OpenAlbum();
    // The clock has not moved since the last tick, so the due picture was held back, not dropped,
    // while the window was missing. Only this one is announced; the first was saved before there
    // was a window to notify.
    frame->OnTimer(kSnapshotSequenceTimer);
    EXPECT_EQ(Pictures().size(), 2u);
    EXPECT_EQ(albumNotices, 1);
}

TEST_F(SnapshotViewerTest, AnAlbumThatCannotStartEndsTheViewerWithItsWholeShutdown)
{
    StartViewer();
    // The install folder is empty in this test, so there is no album program to start. The picture
    // is saved all the same.
    frame->SnapshotToAlbum();
    EXPECT_EQ(messages, std::vector<std::string>{"Please Re-install the Application!"});
    EXPECT_EQ(Pictures().size(), 1u);
    // The window is destroyed but the object is not deleted, which is what lets the next lines
    // question it; TearDown frees it.
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(frame->IsDestroyed());
    EXPECT_EQ(frame->Hardware(), nullptr);
    EXPECT_EQ(GetProfileStringValue("APPLICATION_INFO", "ENABLE", "", kIni), "0");
    // The box was muted on the way out.
    EXPECT_EQ(box.box().Sound().Source(), 3);
}

TEST_F(SnapshotViewerTest, EachInputTakesItsStoredStandardAndAnUnknownNameChangesNothing)
{
    StartViewer();
    elements.lentFilter = box.filter();
    struct Case {
        int input;
        const char* key;
        const char* name;
        int standard;
    };
    // The order matters, as the standard carries over from row to row. The last row expects the 1
    // that the NTSC row left; falling back to the 4 that composite had in the second row would
    // fail.
    const std::vector<Case> cases{
        {kInputTuner, "TVSYSTEM", "PALDK", 8},        {kInputComposite, "EXTERNSYSTEM", "SECAMDK", 4},
        {kInputSVideo, "S_VIDEOSYSTEM", "NTSCJ", 2},  {kInputTuner, "TVSYSTEM", "NTSC", 1},
        {kInputComposite, "EXTERNSYSTEM", "PALX", 1},  // unknown: the standard stays
    };
    for (const Case& c : cases) {
        WritePrivateProfileString("TVINFO", c.key, c.name, kIni);
        frame->SetVideoSourceIndex(c.input);
        frame->SetVideoStandard();
        EXPECT_EQ(frame->Graph()->GetVideoStandard(), c.standard) << c.name;
    }
    elements.lentFilter = nullptr;
    EXPECT_TRUE(messages.empty());
}

}  // namespace
