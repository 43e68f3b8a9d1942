// The viewer and its capture graph over the real device service on an
// emulated box, with the installed elements: the device monitor finds the
// box through the service, the box's source and decoder make the picture,
// and the chips the viewer sets are read back over a connection of the
// test's own.
#include "tv/mainwnd/viewframe.h"

#include "common/capture_filter_key.h"
#include "common/inifiles.h"
#include "hwlib/morvixdll.h"
#include "platform/mixerdevice.h"
#include "platform/mixerdevice.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "service/client.h"
#include "service/remote_filter.h"
#include "service/stream_formats.h"
#include "testing/box_chips.h"
#include "testing/qt_app.h"
#include "testing/viewer_service_fixture.h"
#include "testing/wait.h"
#include "tv/mainwnd/capturegraph.h"
#include "tv/mainwnd/frameservices.h"
#include "tv/mainwnd/videowidget.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using quil::viewer_test::ServiceProcess;
using quil::viewer_test::TempFolders;

// Generous: the sanitizer build on a loaded machine is many times slower
// than the viewer's own start target, which the benchmark measures.
constexpr int kWaitMs = 15000;

// The sound processor's source code for silence.
constexpr int kSoundSourceMute = 3;

// Channels of the saved air band: the default table's 6 MHz plan, where the
// emulated box has stations on 4 and 5 and none on 6.
constexpr int kSavedChannel = 5;

::testing::AssertionResult ServeUntil(const std::function<bool()>& done, int limitMs = kWaitMs)
{
    return quil::test::WaitUntil(done, std::chrono::milliseconds(limitMs), "the viewer's condition holds");
}

using quil::viewer_test::ChipReader;

class ServiceFixture : public quil::test::WindowTest {
protected:
    bool StartService()
    {
        const char* binDir = std::getenv("QUIL_BIN_DIR");
        return binDir && service.Start(binDir, std::chrono::milliseconds(kWaitMs));
    }

    TempFolders folders;
    ServiceProcess service;
};

using CaptureGraphOverService = ServiceFixture;

TEST_F(CaptureGraphOverService, WithoutTheServiceThereIsNoDevice)
{
    CCaptureGraph graph;
    EXPECT_FALSE(graph.FindCaptureDevice());
    EXPECT_EQ(messages, std::vector<std::string>{"Can not get USB Capture device."});
    EXPECT_EQ(graph.GetCaptureFilter(), nullptr);
    EXPECT_EQ(graph.GetState(), GRAPH_NONE);
}

TEST_F(CaptureGraphOverService, FindsTheBoxRefusesASecondDiscoveryAndIsInertAfterTeardown)
{
    ASSERT_TRUE(StartService());
    QWidget owner;
    CCaptureGraph graph;
    ASSERT_TRUE(graph.FindCaptureDevice());
    EXPECT_TRUE(messages.empty());
    GstElement* source = graph.GetCaptureFilter();
    ASSERT_NE(source, nullptr);
    // The hardware object is made on what the source carries.
    gpointer filter = nullptr;
    g_object_get(source, kCaptureFilterProperty, &filter, nullptr);
    EXPECT_NE(filter, nullptr);

    EXPECT_FALSE(graph.FindCaptureDevice());
    EXPECT_EQ(graph.GetCaptureFilter(), source);
    EXPECT_TRUE(messages.empty());

    ASSERT_TRUE(graph.BuildPreviewGraph(320, 240));
    EXPECT_EQ(graph.GetState(), GRAPH_PREVIEW);
    graph.SetOwnerWindow(&owner);
    graph.SetWindowPosition(0, 0, 320, 240);
    graph.ShowVideo(TRUE);
    owner.show();
    ASSERT_TRUE(ServeUntil([&] { return graph.VideoWidget() && graph.VideoWidget()->FramesShown() > 0; }));
    EXPECT_TRUE(graph.TakeEvents().empty());

    graph.Teardown();
    EXPECT_EQ(graph.GetState(), GRAPH_NONE);
    EXPECT_EQ(graph.GetCaptureFilter(), nullptr);
    EXPECT_EQ(graph.Pipeline(), nullptr);
    EXPECT_EQ(graph.SetOwnerWindow(&owner), nullptr);
    graph.SetWindowPosition(0, 0, 10, 10);
    graph.ShowVideo(TRUE);
    graph.Teardown();
    QApplication::processEvents();
    EXPECT_TRUE(owner.findChildren<CVideoWidget*>().isEmpty());
    EXPECT_TRUE(messages.empty());
    // Nothing is left to build with: the build fails as any failed build does.
    EXPECT_FALSE(graph.BuildPreviewGraph(320, 240));
    EXPECT_EQ(messages, std::vector<std::string>{"Can not create Graph Builder."});
    EXPECT_EQ(graph.GetState(), GRAPH_NONE);
    EXPECT_EQ(graph.Pipeline(), nullptr);
}

class ViewerOverService : public ServiceFixture {
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        const char* binDir = std::getenv("QUIL_BIN_DIR");
        ASSERT_NE(binDir, nullptr);
        ASSERT_TRUE(quil::viewer_test::PrepareSetUpViewer(binDir, folders.Data(), kSavedChannel));
        ASSERT_TRUE(StartService());
        deps.mixer = &mixer;
    }
    void TearDown() override
    {
        delete frame.data();
        ServiceFixture::TearDown();
    }
    MemoryMixerSystem mixer;
    ViewFrameDeps deps;
    QPointer<CViewFrame> frame;
};

TEST_F(ViewerOverService, ShowsTheBoxTunesTheSavedChannelAndKeysReachTheChips)
{
    frame = new CViewFrame(deps);
    ASSERT_TRUE(frame->HasWindow());
    frame->show();
    ASSERT_TRUE(ServeUntil([&] { return frame && frame->IsStarted(); })) << "messages: " << messages.size();
    ASSERT_TRUE(ServeUntil([&] { return frame->VideoWindow() && frame->VideoWindow()->FramesShown() > 0; }));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(GetProfileStringValue(ini::app::kSection, ini::app::kEnable, "", ini::kSettingsFile), "1");

    ChipReader chips;
    ASSERT_NE(frame->Tuner(), nullptr);
    EXPECT_EQ(frame->GetCurrentChannel(), kSavedChannel);
    EXPECT_TRUE(chips.TunerHasStation());

    QTest::keyClick(frame.data(), Qt::Key_Up);
    EXPECT_EQ(frame->GetCurrentChannel(), kSavedChannel + 1);
    EXPECT_FALSE(chips.TunerHasStation());
    QTest::keyClick(frame.data(), Qt::Key_Down);
    EXPECT_EQ(frame->GetCurrentChannel(), kSavedChannel);
    EXPECT_TRUE(chips.TunerHasStation());

    // Each key press is one step of the volume scale on the sound
    // processor; two steps up from the start are always louder.
    const int level = frame->Volume();
    const int before = chips.SoundVolume();
    EXPECT_EQ(before, VolumeAttenuation(level));
    for (int step = 1; step <= 2; ++step) {
        QTest::keyClick(frame.data(), Qt::Key_Right);
        EXPECT_EQ(frame->Volume(), level + step);
        EXPECT_EQ(chips.SoundVolume(), VolumeAttenuation(level + step));
    }
    EXPECT_LT(chips.SoundVolume(), before);
    QTest::keyClick(frame.data(), Qt::Key_Left);
    QTest::keyClick(frame.data(), Qt::Key_Left);
    EXPECT_EQ(frame->Volume(), level);
    EXPECT_EQ(chips.SoundVolume(), before);

    // The picture keeps coming after the tuning.
    unsigned long long shown = frame->VideoWindow()->FramesShown();
    EXPECT_TRUE(ServeUntil([&] { return frame->VideoWindow()->FramesShown() > shown; }));

    // Shutdown: the box muted, the channel kept, the settings say the viewer is gone.
    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(GetProfileStringValue(ini::app::kSection, ini::app::kEnable, "", ini::kSettingsFile), "0");
    EXPECT_EQ(GetPrivateProfileInt(ini::tvinfo::kSection, ini::tvinfo::kChannelAir, 0, ini::kSettingsFile),
              static_cast<UINT>(kSavedChannel));
    EXPECT_EQ(chips.SoundSource(), kSoundSourceMute);
}

// Picture sizes the box does not offer, from a hand-edited or damaged
// settings file: the viewer starts with the picture at the default size,
// and the recording layout is built at the default size too, instead of
// "Can not create Graph Builder." at every start.
TEST_F(ViewerOverService, OutOfRangePictureSizesGiveThePictureAtTheDefaultSize)
{
    struct Row {
        const char* section;
        const char* key;
        const char* value;
    };
    const Row rows[] = {{"VIEW_INFO", "BUFFER_WIDTH", "0"},
                        {"VIEW_INFO", "BUFFER_WIDTH", "100000"},
                        {"VIEW_INFO", "BUFFER_HEIGHT", "-1"},
                        {"Capture", "VideoSize", "99"},
                        {"Capture", "VideoSize", "-1"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + "=" + row.value);
        for (const char* key : {"BUFFER_WIDTH", "BUFFER_HEIGHT"})
            WritePrivateProfileString("VIEW_INFO", key, nullptr, ini::kSettingsFile);
        WritePrivateProfileString("Capture", "VideoSize", nullptr, ini::kSettingsFile);
        WritePrivateProfileString(row.section, row.key, row.value, ini::kSettingsFile);

        CViewServices services;
        deps.services = &services;
        frame = new CViewFrame(deps);
        services.Attach(*frame);
        ASSERT_TRUE(frame->HasWindow());
        frame->show();
        ASSERT_TRUE(ServeUntil([&] { return frame && (frame->IsStarted() || frame->IsDestroyed()); }));
        ASSERT_TRUE(frame && frame->IsStarted()) << (messages.empty() ? "" : messages.front());
        ASSERT_TRUE(ServeUntil([&] { return frame->VideoWindow() && frame->VideoWindow()->FramesShown() > 0; }));
        EXPECT_EQ(frame->VideoWindow()->CurrentFrame().size(), QSize(320, 240));

        services.EnterCaptureLayout(true, false);
        ASSERT_NE(frame->Graph(), nullptr);
        EXPECT_EQ(frame->Graph()->GetState(), GRAPH_CAPTURE);
        const unsigned long long shown = frame->VideoWindow() ? frame->VideoWindow()->FramesShown() : 0;
        ASSERT_TRUE(ServeUntil([&] { return frame->VideoWindow() && frame->VideoWindow()->FramesShown() > shown; }));
        EXPECT_EQ(frame->VideoWindow()->CurrentFrame().size(), QSize(320, 240));
        EXPECT_TRUE(messages.empty()) << messages.front();

        frame->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete frame.data();
        deps.services = nullptr;
    }
}

TEST_F(ViewerOverService, ABoxBusyInAnotherFormatIsReportedAndTheViewerIsNotReady)
{
    // Another program streams the box in a format the viewer does not ask for.
    auto other = quil::svc::ServiceClient::Connect();
    ASSERT_NE(other, nullptr);
    auto devices = other->ListDevices();
    ASSERT_TRUE(devices && !devices->empty());
    auto rgb = quil::svc::FindStreamFormat(quil::svc::FormatKind::Rgb24, 640, 480);
    ASSERT_TRUE(rgb);
    ASSERT_EQ(other->OpenStream(devices->front().id, static_cast<std::uint32_t>(*rgb), {}), 0);

    frame = new CViewFrame(deps);
    ASSERT_TRUE(frame->HasWindow());
    frame->show();
    ASSERT_TRUE(ServeUntil([&] { return frame.isNull() || frame->IsDestroyed(); })) << "messages: " << messages.size();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Fail to initialize HardWare.", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("The box is busy: another program streams it as"), std::string::npos) << messages[0];
    EXPECT_EQ(GetProfileStringValue(ini::app::kSection, ini::app::kEnable, "", ini::kSettingsFile), "0");
}

TEST_F(ViewerOverService, ALostServiceIsReportedOnceAndThePictureComesBackWithIt)
{
    frame = new CViewFrame(deps);
    ASSERT_TRUE(frame->HasWindow());
    frame->show();
    ASSERT_TRUE(ServeUntil([&] { return frame && frame->IsStarted(); })) << "messages: " << messages.size();
    ASSERT_TRUE(ServeUntil([&] { return frame->VideoWindow() && frame->VideoWindow()->FramesShown() > 0; }));
    ASSERT_TRUE(messages.empty());

    service.Stop(SIGKILL);
    ASSERT_TRUE(ServeUntil([&] { return !messages.empty(); })) << "no message for the lost service";
    EXPECT_NE(messages[0].find("QuilTV USB"), std::string::npos) << messages[0];
    // The window lives on and its keys still work.
    ASSERT_FALSE(frame.isNull());
    EXPECT_FALSE(frame->IsDestroyed());
    const int level = frame->Volume();
    QTest::keyClick(frame.data(), Qt::Key_Right);
    EXPECT_EQ(frame->Volume(), level + 1);

    ASSERT_TRUE(StartService());
    ASSERT_TRUE(ServeUntil([&] {
        return frame && frame->VideoWindow() && frame->VideoWindow()->FramesShown() > 0 && frame->Hardware();
    })) << "the picture did not come back";
    EXPECT_EQ(messages.size(), 1u);
    ChipReader chips;
    EXPECT_EQ(chips.SoundVolume(), VolumeAttenuation(level + 1));
}

// Buffers leaving the viewer's capture source, counted on its pad.
struct SourceBuffers {
    explicit SourceBuffers(GstElement* source) : pad(gst_element_get_static_pad(source, "src"))
    {
        if (pad) id = gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, Count, this, nullptr);
    }
    ~SourceBuffers()
    {
        if (!pad) return;
        gst_pad_remove_probe(pad, id);
        gst_object_unref(pad);
    }
    static GstPadProbeReturn Count(GstPad*, GstPadProbeInfo*, gpointer self)
    {
        ++static_cast<SourceBuffers*>(self)->count;
        return GST_PAD_PROBE_OK;
    }
    GstPad* pad;
    gulong id = 0;
    std::atomic<int> count{0};
};

bool Delivering(GstElement* source)
{
    gboolean deliver = FALSE;
    g_object_get(source, "deliver-frames", &deliver, nullptr);
    return deliver != FALSE;
}

TEST_F(ViewerOverService, AHiddenViewerHearsNoFramesYetItsSnapshotWorks)
{
    const std::filesystem::path snaps = folders.Data() / "snaps";
    std::filesystem::create_directories(snaps);
    WritePrivateProfileString(ini::snapshots::kSection, ini::snapshots::kSnapDir, (snaps.string() + "/").c_str(),
                              ini::kSettingsFile);
    frame = new CViewFrame(deps);
    ASSERT_TRUE(frame->HasWindow());
    frame->show();
    ASSERT_TRUE(ServeUntil([&] { return frame && frame->IsStarted(); })) << "messages: " << messages.size();
    ASSERT_TRUE(ServeUntil([&] { return frame->VideoWindow() && frame->VideoWindow()->FramesShown() > 0; }));
    GstElement* source = frame->Graph()->GetCaptureFilter();
    ASSERT_NE(source, nullptr);
    SourceBuffers buffers(source);
    ASSERT_NE(buffers.pad, nullptr);
    EXPECT_TRUE(Delivering(source));

    // Another program on the same stream paces the test: the box keeps
    // streaming while the viewer hears nothing of it.
    int width = 0, height = 0;
    ASSERT_TRUE(frame->Graph()->GetStillSize(&width, &height));
    auto format = quil::svc::FindStreamFormat(quil::svc::FormatKind::Hjpg, width, height);
    ASSERT_TRUE(format);
    auto other = quil::svc::ServiceClient::Connect();
    ASSERT_NE(other, nullptr);
    std::atomic<int> paced{0};
    quil::svc::ServiceClient::StreamHandlers handlers;
    handlers.onFrame = [&](quil::svc::FrameMsg&) { ++paced; };
    ASSERT_EQ(other->OpenStream(other->ListDevices()->front().id, static_cast<std::uint32_t>(*format), handlers), 0);

    // What a minimise does on screen (the offscreen platform has no window
    // manager to hide the children).
    frame->showMinimized();
    frame->hide();
    EXPECT_FALSE(Delivering(source));
    // Frames already on their way when delivery stopped may still come out.
    ASSERT_TRUE(ServeUntil([&] { return paced >= 5; }));
    const int hiddenAt = buffers.count;
    const int pacedAt = paced;
    ASSERT_TRUE(ServeUntil([&] { return paced >= pacedAt + 15; })) << "the stream stopped for everyone";
    EXPECT_LE(buffers.count, hiddenAt + 1) << "the hidden viewer still receives the stream";

    EXPECT_TRUE(frame->SaveSnapshot()) << "messages: " << (messages.empty() ? "" : messages.back());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(snaps), std::filesystem::directory_iterator()), 1);
    EXPECT_GT(buffers.count, hiddenAt) << "the snapshot came from no frame";
    EXPECT_FALSE(Delivering(source)) << "delivery stayed on after the snapshot";

    frame->showNormal();
    EXPECT_TRUE(Delivering(source));
    const unsigned long long shown = frame->VideoWindow()->FramesShown();
    EXPECT_TRUE(ServeUntil([&] { return frame->VideoWindow()->FramesShown() > shown + 2; }))
        << "the picture did not come back";
    other->CloseStream();
}

}  // namespace
