// The Channel Setup dialog and the 16-channel preview on the real viewer: a
// main window on the in-process box with the channels' tuner object on the
// installed table, its skinned panels, and the services they reach.
#include "testing/qt_app.h"
#include "tv/mainwnd/tests/panel_clicks.h"
#include "tv/mainwnd/channelsetupopeners.h"
#include "tv/mainwnd/framepanelhost.h"
#include "tv/mainwnd/frameservices.h"
#include "tv/mainwnd/panelwindows.h"
#include "tv/mainwnd/tunerbridge.h"

#include "common/messages.h"
#include "hwlib/morvixdll.h"
#include "platform/mixerdevice.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/winmsg.h"
#include "testing/inprocess_box.h"
#include "tv/channels/channel_preview.h"
#include "tv/channels/channel_setup_dialog.h"
#include "tv/channels/tv_tuner.h"
#include "tv/mainwnd/picturedialogs.h"
#include "tv/mainwnd/tests/testdevices.h"
#include "tv/mainwnd/videowidget.h"
#include "tv/mainwnd/viewframe.h"
#include "tv/panels/panelwnd.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

using quil::viewer_test::ClickPanelButton;

const char* kIni = "MORVIX2K.ini";

// Runs the event loop in short slices until the condition holds. It returns false at the deadline
// instead of failing, so callers must check the result.
bool WaitUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // processEvents alone does not carry out a deleteLater posted at this loop level, so a
        // wait for a deleted window could otherwise run to the deadline.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs once a new modal dialog has opened, inside its own event loop; a
// dialog that never opens fails the test at the deadline.
void WhenModalOpens(std::function<void(QWidget*)> action)
{
    // Remembers the dialog already open at the time of the call, so a nested call waits for a
    // newer one and does not act on its parent.
    QWidget* before = QApplication::activeModalWidget();
    // Allocated on the heap because this function returns before the dialog opens. Either branch
    // below stops the timer and schedules its deletion.
    auto* poll = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(5000);
    QObject::connect(poll, &QTimer::timeout, [poll, before, deadline, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != before && modal->isVisible()) {
            // The timer stops before the action runs, since the action may open another dialog
            // whose event loop would fire it again.
            poll->stop();
            poll->deleteLater();
            action(modal);
        } else if (deadline->hasExpired()) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no dialog opened";
        }
    });
    poll->start(10);
}

// The test elements with the real frame-grab element of the project's plugin.
class GrabbingElements : public TestCaptureElements {
public:
    // Only the frame-grab element is real, because the preview test needs actual stills; all other
    // names go to the base class.
    GstElement* Make(const char* factory) override
    {
        if (std::string(factory) == "quilbase") return gst_element_factory_make("quilbase", nullptr);
        return TestCaptureElements::Make(factory);
    }
};

class ChannelWiringTest : public quil::test::WindowTest {
public:
    // Runs once for the suite. It hides the base class function of the same name, so it has to
    // call that one itself.
    static void SetUpTestSuite()
    {
        WindowTest::SetUpTestSuite();
        RegisterTestDeviceProvider();
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setenv("MORVIX_WINDIR", qPrintable(dir.path()), 1);
        const char* bin = std::getenv("QUIL_BIN_DIR");
        // The test needs QUIL_BIN_DIR to name the folder holding the channel table; without it the
        // test stops here.
        ASSERT_NE(bin, nullptr);
        std::filesystem::copy_file(std::filesystem::path(bin) / "MORVIX2K.tbl",
                                   std::filesystem::path(dir.path().toStdString()) / "MORVIX2K.tbl");
        SetTestDevices({{"QuilTV USB Capture", "Video/Source"}});
        // These keys must be written before Start, which creates the viewer and the tuner that
        // depend on them.
        WritePrivateProfileString("TVInfo", "CountryName", "Taiwan(NTSC)", kIni);
        WritePrivateProfileString("TVInfo", "ChannelType", "AIR", kIni);
        WritePrivateProfileString("TVInfo", "FirstTime", "99", kIni);
        WritePrivateProfileString("TVInfo", "AutoScan", "0", kIni);
        WritePrivateProfileString("Hardware", "TunerStyle", "1", kIni);
        // The preview keeps state for the whole program, which would otherwise carry over from one
        // test to the next.
        ChannelPreviewLogic::ResetProgramState();
        g_bDialogOpen = 0;
        deps.captureElements = &elements;
        deps.mixer = &mixer;
        deps.services = &services;
        // Ignores the element it is given and talks to the in-process box, so no device is needed.
        deps.createHardware = [this](GstElement*) { return std::make_unique<CMorvixdll>(box.filter()); };
        deps.createTuner = [this](CViewFrame& f, CMorvixdll& hardware) { return CreateTVTuner(f, hardware, services); };
    }

    void TearDown() override
    {
        // The viewer goes first, while the services, mixer and box it was given still exist. If a
        // test already closed it, the pointer is null and the delete does nothing.
        delete frame.data();
        // The host is destroyed with the fixture, so the global pointer to it must be dropped
        // before then.
        SetPanelHost(nullptr);
        unsetenv("MORVIX_WINDIR");
    }

    // Builds the viewer in dependency order: the services attach to the frame, and the panel host
    // needs both. An assertion failing here leaves only this helper, not the calling test.
    void Start()
    {
        frame = new CViewFrame(deps);
        services.Attach(*frame);
        host = std::make_unique<CFramePanelHost>(*frame, services);
        SetPanelHost(host.get());
        frame->show();
        // Fires the hardware start timer by hand instead of waiting for it, so the tuner exists
        // when the next lines check for it.
        frame->OnTimer(kHardwareStartTimer);
        ASSERT_TRUE(frame->IsStarted());
        ASSERT_NE(g_pTVTuner, nullptr);
    }

    // Waits until the graph knows its still size. With no graph, or on a timeout, it returns an
    // invalid QSize that equals no expected size.
    QSize StillSize()
    {
        int width = 0;
        int height = 0;
        CCaptureGraph* graph = frame->Graph();
        if (!graph || !WaitUntil([&] { return graph->GetStillSize(&width, &height); })) return {};
        return {width, height};
    }

    void OpenPreview()
    {
        services.ToggleChannelPreview();
        ASSERT_NE(services.ChannelPreview(), nullptr);
    }

    // Delivers a remote command through the same message entry the window uses and returns its
    // answer.
    LRESULT Remote(int code, LPARAM parameter)
    {
        return services.OnWindowMessage(WM_REMOTE_COMMAND, static_cast<WPARAM>(code), parameter);
    }

    QTemporaryDir dir;
    MemoryMixerSystem mixer;
    GrabbingElements elements;
    CPanelWindows panels;
    // Takes the address of panels, so panels must stay declared above it: members are built in
    // declaration order.
    CViewServices services{&panels};
    std::unique_ptr<CFramePanelHost> host;
    quil::InProcessBox box;
    ViewFrameDeps deps;
    // A guarded pointer, because some tests let the viewer delete itself; it turns null when that
    // happens.
    QPointer<CViewFrame> frame;
};

TEST_F(ChannelWiringTest, SetupButtonOpensTheDialogAndEscapeReturnsToTheOpeningChannel)
{
    Start();
    g_pTVTuner->SetChannel(4, 1, 0);
    services.TogglePanel();
    ASSERT_NE(g_pTVBAR, nullptr);

    bool opened = false;
    bool flagWhileOpen = false;
    int tunedInDialog = 0;
    // Must be set up before the click, since the click does not return until the dialog closes.
    // The results are kept in locals and checked afterwards.
    WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<CChannelSetupDlg*>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        opened = true;
        flagWhileOpen = g_bDialogOpen != 0;
        dialog->OnChListTune(6, false);  // the row of channel 7
        tunedInDialog = g_pTVTuner->GetCurrentChannel();
        // Closes the dialog from inside its own event loop; without this the click below would
        // never return.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    ClickPanelButton(*g_pTVBAR, PanelSymbol::VideoConfig);

    EXPECT_TRUE(opened);
    EXPECT_TRUE(flagWhileOpen) << "panels must be inert while the dialog is open";
    EXPECT_EQ(tunedInDialog, 7);
    EXPECT_EQ(g_pTVTuner->GetCurrentChannel(), 4) << "Escape goes back to the channel at opening";
    EXPECT_EQ(g_bDialogOpen, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ChannelWiringTest, BufferDialogFromTheSetupRebuildsThePictureAtTheNewSize)
{
    WritePrivateProfileString("VIEW_INFO", "BUFFER_WIDTH", "320", kIni);
    WritePrivateProfileString("VIEW_INFO", "BUFFER_HEIGHT", "240", kIni);
    Start();
    ASSERT_EQ(StillSize(), QSize(320, 240));

    bool bufferDialog = false;
    WhenModalOpens([&](QWidget* setup) {
        // Registered while the setup dialog is already the active modal, so it waits for the
        // buffer dialog on top of it.
        WhenModalOpens([&](QWidget* modal) {
            auto* buffer = dynamic_cast<CVideoBufferDlg*>(modal);
            ASSERT_NE(buffer, nullptr);
            bufferDialog = true;
            buffer->findChild<QRadioButton*>("1087")->setChecked(false);
            buffer->findChild<QRadioButton*>("1088")->setChecked(true);
            buffer->OnOK();
        });
        // This click blocks until the buffer dialog has closed, so the Escape that follows reaches
        // the setup dialog.
        QTest::mouseClick(setup->findChild<QPushButton*>("1145"), Qt::LeftButton);
        QTest::keyClick(setup, Qt::Key_Escape);
    });
    host->OpenChannelSetup();

    EXPECT_TRUE(bufferDialog);
    EXPECT_EQ(StillSize(), QSize(640, 480));
    ASSERT_NE(frame->VideoWindow(), nullptr);
    EXPECT_EQ(frame->VideoWindow()->parentWidget(), frame.data()) << "the new picture belongs to the window";
    EXPECT_EQ(GetPrivateProfileInt("VIEW_INFO", "BUFFER_WIDTH", 0, kIni), 640u);
}

TEST_F(ChannelWiringTest, PreviewTakesThePictureAndGivesItBackOnClose)
{
    WritePrivateProfileString("VIEW_INFO", "BUFFER_WIDTH", "640", kIni);
    WritePrivateProfileString("VIEW_INFO", "BUFFER_HEIGHT", "480", kIni);
    Start();
    g_pTVTuner->SetChannel(2, 1, 0);
    // Kept to check that the window gets its size back after the preview.
    const QSize client = frame->size();

    OpenPreview();
    QPointer<CChPreview> preview = services.ChannelPreview();
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(preview->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(preview->geometry(), QRect(QPoint(0, 0), frame->screen()->geometry().size())) << "the whole screen";
    EXPECT_FALSE(frame->isVisible());
    // The preview runs at 320x240 although the stored buffer is 640x480; the stored size must
    // return on closing.
    EXPECT_EQ(StillSize(), QSize(320, 240));
    ASSERT_NE(frame->VideoWindow(), nullptr);
    EXPECT_EQ(frame->VideoWindow()->parentWidget(), preview.data());
    EXPECT_EQ(frame->VideoWindow()->geometry(), preview->PictureArea(0));
    EXPECT_EQ(preview->Label(0)->Text(), QStringLiteral("002"));

    // One step of the walk: the live cell's still comes through the grab.
    for (int tick = 0; tick <= kPreviewFirstPeriod; ++tick) preview->Logic().OnTimer();
    EXPECT_EQ(preview->Logic().LiveCell(), 1);
    // A cell holds the grey fill until a still arrives, so any other first value shows that the
    // grab delivered one.
    EXPECT_NE(preview->Logic().Frame(0)[0], kPreviewGrey) << "no still reached cell 0";
    EXPECT_EQ(frame->VideoWindow()->geometry(), preview->PictureArea(1));
    const int stepped = g_pTVTuner->GetCurrentChannel();
    EXPECT_NE(stepped, 2);

    // The panel's button closes it again: the viewer is back as it was.
    QTest::keyClick(preview.data(), Qt::Key_Right);
    QTest::keyClick(preview.data(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return preview.isNull(); })) << "the preview window was not deleted";
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->size(), client);
    EXPECT_EQ(StillSize(), QSize(640, 480));
    EXPECT_EQ(frame->VideoWindow()->parentWidget(), frame.data());
    EXPECT_EQ(g_pTVTuner->GetCurrentChannel(), stepped) << "the selected cell's channel is tuned";
}

TEST_F(ChannelWiringTest, PreviewOpensOnlyWithTheTunerOnTheLivePicture)
{
    struct Case {
        const char* what;
        std::function<void(CViewFrame&, CViewServices&)> setUp;
    };
    const Case cases[] = {
        {"composite input", [](CViewFrame& f, CViewServices&) { f.SetVideoSourceIndex(kInputComposite); }},
        {"full screen", [](CViewFrame&, CViewServices& s) { s.EnterFullScreen(); }},
        // Rebuilding the graph for the grid would end the recording.
        {"recording layout", [](CViewFrame& f, CViewServices&) { ASSERT_TRUE(f.Graph()->BuildCaptureGraph(1, 1)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        c.setUp(*frame, services);
        // Taken after the row's setup, which may itself change the graph, so that only the toggle
        // is judged.
        const int state = frame->Graph()->GetState();
        services.ToggleChannelPreview();
        EXPECT_EQ(services.ChannelPreview(), nullptr);
        EXPECT_EQ(frame->Graph()->GetState(), state) << "the graph was rebuilt";
        // Each row needs a viewer of its own; this removes the current one before Start makes the
        // next.
        delete frame.data();
    }
}

TEST_F(ChannelWiringTest, RemoteCommandsWhileThePreviewIsOpen)
{
    struct Case {
        const char* what;
        int code;
        LPARAM parameter;
        // The grid has four cells to a row, so cell 5 is 1 * 4 + 1. Down gives 5 + 4 = 9, left and
        // up gives 5 - 4 - 1 = 0, down and right gives 10.
        int selected;  // from cell 5 (row 1, column 1)
        bool stillOpen;
    };
    const Case cases[] = {
        {"digit 8 moves down", RC_DIGIT, 8, 9, true},
        {"digit 1 moves left and up", RC_DIGIT, 1, 0, true},
        {"digit 9 moves down and right", RC_DIGIT, 9, 10, true},
        {"digit 5 moves nowhere", RC_DIGIT, 5, 5, true},
        {"digit 10 is no digit", RC_DIGIT, 10, 5, true},
        {"mute changes nothing", RC_MUTE, 0, 5, true},
        {"channel up changes nothing", RC_CHANNEL, 0, 5, true},
        {"full screen changes nothing", RC_FULL_SCREEN, 0, 5, true},
        {"digit 0 chooses", RC_DIGIT, 0, 5, false},
        {"the preview command closes", RC_PREVIEW16, 0, 5, false},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenPreview();
        QPointer<CChPreview> preview = services.ChannelPreview();
        // From cell 0, Down leads to 4 and Right to 5, the start that the table assumes.
        preview->OnKey(ChannelPreviewLogic::Key::Down);
        preview->OnKey(ChannelPreviewLogic::Key::Right);
        ASSERT_EQ(preview->Logic().Selected(), 5);
        const BOOL muted = frame->IsMuted();

        // The answer is 1 for all rows, including commands that change nothing while the preview
        // is open.
        EXPECT_EQ(Remote(c.code, c.parameter), 1);
        EXPECT_EQ(frame->IsMuted(), muted);
        EXPECT_FALSE(services.IsFullScreen());
        if (c.stillOpen) {
            ASSERT_EQ(services.ChannelPreview(), preview.data());
            EXPECT_EQ(preview->Logic().Selected(), c.selected);
            // Rows that leave the preview open close it here, so the next row can open a new one.
            Remote(RC_PREVIEW16, 0);
        }
        ASSERT_TRUE(WaitUntil([&] { return preview.isNull(); })) << "the preview did not close";
        EXPECT_EQ(services.ChannelPreview(), nullptr);
        EXPECT_TRUE(frame->isVisible());
    }
}

TEST_F(ChannelWiringTest, ClosingTheViewerWithThePreviewOpen)
{
    struct Case {
        const char* what;
        std::function<void(CViewFrame&)> close;
    };
    const Case cases[] = {
        {"window close", [](CViewFrame& f) { f.DestroyWindow(); }},
        {"delete", [](CViewFrame& f) { delete &f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        OpenPreview();
        QPointer<CChPreview> preview = services.ChannelPreview();
        c.close(*frame);
        // Checked straight after the close, before any events run: the preview must go together
        // with the viewer, not later.
        EXPECT_TRUE(preview.isNull()) << "the preview outlived the tuner it walks";
        // The viewer itself may be deleted later through the event loop, so this check waits.
        ASSERT_TRUE(WaitUntil([&] { return frame.isNull(); })) << "the viewer was not deleted";
        EXPECT_EQ(g_pTVTuner, nullptr);
        // The fallback is 9, so reading 0 proves that closing wrote the key and that it was not
        // merely absent.
        EXPECT_EQ(GetPrivateProfileInt("APPLICATION_INFO", "ENABLE", 9, kIni), 0u);
    }
}

}  // namespace
