// The whole viewer program (its window, services, panels and display) over
// the real device service on an emulated box, on a private X display with a
// window manager, with real message boxes: a window open while what it
// stands on goes away (a modal box over the on-screen display, the service
// killed, the service stopped and started again before or after the person
// answers the message). The viewer lives on, and the picture, the hardware
// and the tuner come back with the service.
//
// A modal box or dialog runs an event loop of its own, so each case is a
// list of steps that a timer walks through from whichever loop runs; every
// action is posted, so a dialog it opens never holds the walk.
#include "common/messages.h"
#include "common/window_titles.h"
#include "emulator/chips.h"
#include "hwlib/morvixdll.h"
#include "platform/mixerdevice.h"
#include "platform/windowbus.h"
#include "testing/media_probe.h"
#include "testing/qt_app.h"
#include "testing/viewer_service_fixture.h"
#include "testing/wait.h"
#include "testing/xvfb_display.h"
#include "tv/channels/channel_preview.h"
#include "tv/channels/channel_setup_dialog.h"
#include "tv/channels/password_dialogs.h"
#include "tv/channels/remap_dialogs.h"
#include "tv/channels/scan_dialogs.h"
#include "tv/mainwnd/osdwindow.h"
#include "tv/mainwnd/tavrelapp.h"
#include "tv/mainwnd/tests/panel_clicks.h"
#include "tv/mainwnd/tests/viewer_display.h"
#include "tv/mainwnd/videowidget.h"
#include "tv/mainwnd/viewframe.h"
#include "tv/panels/fmbar.h"
#include "tv/panels/panelwnd.h"
#include "tv/panels/recordingcontrol.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quil::test::WaitUntil;
using quil::viewer_test::ServiceProcess;
using quil::viewer_test::TempFolders;

// Generous bounds for a loaded machine; none of them measures speed.
constexpr auto kServiceUp = 20s;
constexpr auto kCaseLimit = 60s;
constexpr int kSavedChannel = 5;

quil::viewer_test::DisplayEnvironment* const g_environment = quil::viewer_test::AddDisplayEnvironment();

enum class OpenWindow { Display, Grid, ChannelSetup, FmPanel };
enum class Loss { ModalBox, Killed, StoppedRestartBeforeOk, StoppedRestartAfterOk };

struct Row {
    const char* name;
    OpenWindow window;
    Loss loss;
};

template <class T>
T* ShownTopLevel()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(widget); found && found->isVisible()) return found;
    return nullptr;
}

QWidget* ShownDisplay()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == QStringLiteral("VideoOSDTrans")) return widget;
    return nullptr;
}

QMessageBox* ShownBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

// Steps walked by a timer in any event loop: each waits for its condition,
// then posts its action.
class Walk : public QObject {
public:
    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    void Add(std::string what, std::function<bool()> ready, std::function<void()> act = {})
    {
        m_steps.push_back({std::move(what), std::move(ready), std::move(act)});
    }

    void Start(std::chrono::seconds limit = kCaseLimit)
    {
        m_deadline = std::chrono::steady_clock::now() + limit;
        m_timer.callOnTimeout(this, [this] { Tick(); });
        m_timer.start(20);
    }
    bool Finished() const { return m_next >= m_steps.size() || !m_failure.empty(); }
    const std::string& Failure() const { return m_failure; }

private:
    void Tick()
    {
        if (Finished() || m_acting) return;
        if (std::chrono::steady_clock::now() > m_deadline) {
            m_failure = "timed out waiting for: " + m_steps[m_next].what;
            // Unwind whatever loop holds the walk, so the test can report.
            while (QWidget* modal = QApplication::activeModalWidget()) {
                modal->hide();
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
                if (QApplication::activeModalWidget() == modal) break;
            }
            return;
        }
        Step& step = m_steps[m_next];
        if (!step.ready()) return;
        ++m_next;
        if (!step.act) return;
        m_acting = true;
        QTimer::singleShot(0, this, [this, act = step.act] {
            m_acting = false;
            act();
        });
    }

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    bool m_acting = false;
    std::string m_failure;
    std::chrono::steady_clock::time_point m_deadline;
    QTimer m_timer;
};

class ViewerOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_environment->display && !g_environment->display->Name().empty())
            << (g_environment->display ? g_environment->display->Error() : "");
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_binDir = std::getenv("QUIL_BIN_DIR") ? std::getenv("QUIL_BIN_DIR") : "";
        ASSERT_FALSE(m_binDir.empty());
        ASSERT_TRUE(quil::viewer_test::PrepareSetUpViewer(m_binDir, m_folders.Data(), kSavedChannel));
        // The live TV panel with the FM button and Channel Setup.
        WritePrivateProfileString("Hardware", "TunerStyle", "1", ini::kSettingsFile);
        if (m_firstStart) {
            WritePrivateProfileString(ini::tvinfo::kSection, ini::tvinfo::kFirstTime, "9", ini::kSettingsFile);
            WritePrivateProfileString(ini::tvinfo::kSection, ini::tvinfo::kAutoScan, "1", ini::kSettingsFile);
        }
        ASSERT_TRUE(m_service.Start(m_binDir, kServiceUp));
        m_app = std::make_unique<CTavrelApp>();
        m_app->InitApplication();
        ViewFrameDeps deps;
        deps.mixer = &m_mixer;
        ASSERT_TRUE(m_app->InitInstance(deps));
        m_frame = m_app->MainWindow();
        // The first start's scan runs inside the start: the case walks it.
        if (m_firstStart) return;
        ASSERT_TRUE(WaitUntil([&] { return m_frame && m_frame->IsStarted() && PictureLive(); }, kCaseLimit,
                              "the viewer shows the box's picture"));
    }

    void TearDown() override
    {
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool PictureLive()
    {
        return m_frame && m_frame->Hardware() && m_frame->Tuner() && m_frame->VideoWindow() &&
               m_frame->VideoWindow()->FramesShown() > 0;
    }

    // Whether frames keep arriving: more than when first asked.
    bool PictureMoving()
    {
        if (!PictureLive()) return false;
        CVideoWidget* video = m_frame->VideoWindow();
        if (video != m_lastVideo) {
            m_lastVideo = video;
            m_lastFrames = video->FramesShown();
            return false;
        }
        return video->FramesShown() > m_lastFrames + 2;
    }

    void ShowTvPanel()
    {
        if (!g_pTVBAR || !g_pTVBAR->isVisible()) quil::viewer_test::Click(*m_frame, m_frame->ButtonRect(BTN_PANEL));
    }

    void AddOpen(Walk& walk, OpenWindow window)
    {
        switch (window) {
        case OpenWindow::Display:
            walk.Add(
                "the on-screen display", [] { return true; }, [this] { QTest::keyClick(m_frame.data(), Qt::Key_Up); });
            walk.Add("the display shows", [] { return ShownDisplay() != nullptr; });
            break;
        case OpenWindow::Grid:
            walk.Add(
                "the 16-channel preview", [] { return true; },
                [] { quil::PostMessage(quil::FindWindow(kTvViewerTitle), WM_REMOTE_COMMAND, 14, 0); });
            walk.Add("the preview shows", [] { return ShownTopLevel<CChPreview>() != nullptr; });
            break;
        case OpenWindow::ChannelSetup:
            walk.Add(
                "the TV panel", [] { return true; }, [this] { ShowTvPanel(); });
            walk.Add(
                "Channel Setup from the panel", [] { return g_pTVBAR && g_pTVBAR->isVisible(); },
                [] { quil::viewer_test::ClickPanelButton(*g_pTVBAR, PanelSymbol::VideoConfig); });
            walk.Add("Channel Setup shows", [] { return ShownTopLevel<CChannelSetupDlg>() != nullptr; });
            break;
        case OpenWindow::FmPanel:
            walk.Add(
                "the TV panel", [] { return true; }, [this] { ShowTvPanel(); });
            walk.Add(
                "the FM panel from the panel", [] { return g_pTVBAR && g_pTVBAR->isVisible(); },
                [] { quil::viewer_test::ClickPanelButton(*g_pTVBAR, PanelSymbol::ModeFm); });
            walk.Add("the FM panel shows", [] { return g_pFmBar && g_pFmBar->isVisible(); });
            break;
        }
    }

    // The person answers the box in front with its button.
    static void AnswerBox()
    {
        if (QMessageBox* box = ShownBox()) {
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            if (ok)
                ok->click();
            else
                box->reject();
        }
    }

    void AddLoss(Walk& walk, Loss loss)
    {
        const auto serviceBox = [this] {
            QMessageBox* box = ShownBox();
            if (!box || box->text().indexOf(QStringLiteral("device service")) < 0) return false;
            m_told.push_back(box->text().toStdString());
            return true;
        };
        switch (loss) {
        case Loss::ModalBox:
            // Freeze, then a snapshot: the paused-picture warning while the display is up.
            walk.Add(
                "freeze and snapshot", [] { return true; },
                [this] {
                    QTest::keyClick(m_frame.data(), Qt::Key_F);
                    QTest::keyClick(m_frame.data(), Qt::Key_S);
                });
            walk.Add(
                "the paused-picture warning",
                [this] {
                    QMessageBox* box = ShownBox();
                    if (box) m_told.push_back(box->text().toStdString());
                    return box != nullptr;
                },
                [] { AnswerBox(); });
            walk.Add(
                "the warning answered", [] { return ShownBox() == nullptr; },
                [this] { QTest::keyClick(m_frame.data(), Qt::Key_F); });
            break;
        case Loss::Killed:
            walk.Add(
                "the service killed", [] { return true; }, [this] { m_service.Stop(SIGKILL); });
            walk.Add("the lost service is told", serviceBox, [] { AnswerBox(); });
            walk.Add(
                "the box answered", [] { return ShownBox() == nullptr; },
                [this] { m_serviceBack = m_service.Start(m_binDir, kServiceUp); });
            break;
        case Loss::StoppedRestartBeforeOk:
            walk.Add(
                "the service stopped", [] { return true; }, [this] { m_service.Stop(SIGTERM); });
            walk.Add("the lost service is told", serviceBox,
                     [this] { m_serviceBack = m_service.Start(m_binDir, kServiceUp); });
            // The picture returns while the message still waits: the
            // message, no longer true, goes by itself.
            walk.Add("the message gone with the picture back", [this] { return !ShownBox() && PictureMoving(); });
            break;
        case Loss::StoppedRestartAfterOk:
            walk.Add(
                "the service stopped", [] { return true; }, [this] { m_service.Stop(SIGTERM); });
            walk.Add("the lost service is told", serviceBox, [] { AnswerBox(); });
            walk.Add(
                "the box answered", [] { return ShownBox() == nullptr; },
                [this] { m_serviceBack = m_service.Start(m_binDir, kServiceUp); });
            break;
        }
    }

    TempFolders m_folders;
    ServiceProcess m_service;
    std::string m_binDir;
    MemoryMixerSystem m_mixer;
    std::unique_ptr<CTavrelApp> m_app;
    QPointer<CViewFrame> m_frame;
    CVideoWidget* m_lastVideo = nullptr;
    unsigned long long m_lastFrames = 0;
    bool m_serviceBack = false;
    std::vector<std::string> m_told;
    bool m_firstStart = false;
};

class ViewerSurvivesWhatGoesAway : public ViewerOnX, public ::testing::WithParamInterface<Row> {};

TEST_P(ViewerSurvivesWhatGoesAway, ItLivesOnAndThePictureComesBack)
{
    const Row& row = GetParam();
    Walk walk;
    AddOpen(walk, row.window);
    AddLoss(walk, row.loss);
    walk.Add("live pictures, hardware and tuner again",
             [this] { return !ShownBox() && m_frame && !m_frame->IsDestroyed() && PictureMoving(); });
    if (row.window == OpenWindow::ChannelSetup)
        // Nothing it holds went with the service: it stays open and is left
        // by its own Exit.
        walk.Add(
            "Channel Setup still open", [] { return ShownTopLevel<CChannelSetupDlg>() != nullptr; },
            [] { ShownTopLevel<CChannelSetupDlg>()->findChild<QAbstractButton*>(QStringLiteral("1148"))->click(); });
    walk.Start();
    ASSERT_TRUE(WaitUntil([&] { return walk.Finished(); }, kCaseLimit + 10s, "the case walked to its end"));
    ASSERT_TRUE(walk.Failure().empty()) << walk.Failure();
    ASSERT_FALSE(m_frame.isNull());
    if (row.loss != Loss::ModalBox) {
        EXPECT_TRUE(m_serviceBack);
        // Told once, by the viewer, of the service that went.
        ASSERT_EQ(m_told.size(), 1u);
        EXPECT_NE(m_told[0].find("device service"), std::string::npos) << m_told[0];
    }
    // The channel keys reach the tuner made anew.
    if (row.window != OpenWindow::FmPanel) {
        if (ShownTopLevel<CChPreview>()) QTest::keyClick(ShownTopLevel<CChPreview>(), Qt::Key_Escape);
        ASSERT_TRUE(
            WaitUntil([&] { return m_frame->isVisible() && !ShownTopLevel<CChPreview>(); }, 20s, "the window is back"));
        m_frame->activateWindow();
        const BYTE before = m_frame->GetCurrentChannel();
        QTest::keyClick(m_frame.data(), Qt::Key_Down);
        EXPECT_NE(m_frame->GetCurrentChannel(), before);
    }
}

const Row kRows[] = {
    {"DisplayModalBox", OpenWindow::Display, Loss::ModalBox},
    {"DisplayStoppedRestartAfterOk", OpenWindow::Display, Loss::StoppedRestartAfterOk},
    {"GridKilled", OpenWindow::Grid, Loss::Killed},
    {"GridStoppedRestartBeforeOk", OpenWindow::Grid, Loss::StoppedRestartBeforeOk},
    {"ChannelSetupKilled", OpenWindow::ChannelSetup, Loss::Killed},
    {"ChannelSetupStoppedRestartBeforeOk", OpenWindow::ChannelSetup, Loss::StoppedRestartBeforeOk},
    {"FmPanelStoppedRestartAfterOk", OpenWindow::FmPanel, Loss::StoppedRestartAfterOk},
};

INSTANTIATE_TEST_SUITE_P(WindowOpenTimesWhatGoesAway, ViewerSurvivesWhatGoesAway, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// ---- the service dies or stalls under what the person is doing --------------

// What is up when the service goes.
enum class Doing {
    Remap,            // Channel Setup's ReMapping dialog
    MappingTo,        // ReMapping's Mapping To dialog
    LockOut,          // Channel Setup's Channel LockOut dialog
    AllScanWarning,   // All Channel Scan's Yes/No warning
    AllScan,          // the All Channel Scan sweeping
    FirstStartScan,   // the first start's Auto Scan, inside the start
    Paused,           // a frozen picture under the TV panel
    RecordingLayout,  // the recording panel, nothing recorded
    RecordJob,        // a scheduled job recording
    Watching,         // the live picture under the TV panel
};
// kill -9 and a new service at once, or the service stopped (SIGSTOP) for
// this many seconds and then continued; twice: stopped, continued, the
// picture back, and stopped again, with a channel key pressed as each stall
// begins (the viewer asks the box on its user-interface thread before the
// stream can have found the silence).
enum class Outage { Killed, Stalled10, Stalled45, StalledTwice10 };

struct BackRow {
    const char* name;
    Doing doing;
    Outage outage;
};

void PrintTo(const BackRow& row, std::ostream* os) { *os << row.name; }

// Counts the paints of the panels: their clock repaints them each second
// while the user-interface thread is free.
class PanelPaints : public QObject {
public:
    PanelPaints() { qApp->installEventFilter(this); }
    ~PanelPaints() override { qApp->removeEventFilter(this); }
    int Count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && dynamic_cast<CPanelWnd*>(watched)) ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

// The viewer's messages about the service as they show, however soon it
// takes one down again (the picture back before the person read it).
class ServiceMessages : public QObject {
public:
    ServiceMessages() { qApp->installEventFilter(this); }
    ~ServiceMessages() override { qApp->removeEventFilter(this); }
    const std::vector<std::string>& Shown() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show) return false;
        if (auto* box = qobject_cast<QMessageBox*>(watched);
            box && box->text().indexOf(QStringLiteral("device service")) >= 0)
            m_shown.push_back(box->text().toStdString());
        return false;
    }

private:
    std::vector<std::string> m_shown;
};

class ViewerComesBack : public ViewerOnX, public ::testing::WithParamInterface<BackRow> {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(Videos());
        ::setenv("MORVIX_VIDEOS_DIR", Videos().c_str(), 1);
        m_firstStart = GetParam().doing == Doing::FirstStartScan;
        ViewerOnX::SetUp();
    }
    void TearDown() override
    {
        ViewerOnX::TearDown();
        ::unsetenv("MORVIX_VIDEOS_DIR");
    }
    std::filesystem::path Videos() { return m_folders.Data() / "videos"; }
    // The files the job has recorded into so far, as its panel names them.
    std::vector<std::string> Recordings()
    {
        if (JobRecording()) m_files.insert(g_pVCRTVBAR->Logic().Recording()->FileName());
        return {m_files.begin(), m_files.end()};
    }
    static bool JobRecording()
    {
        return g_pVCRTVBAR && g_pVCRTVBAR->Logic().Recording() && g_pVCRTVBAR->Logic().Recording()->IsRecording();
    }
    static LRESULT Schedule(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        return quil::SendMessage(quil::FindWindow(kTvViewerTitle), msg, wParam, lParam).value_or(-99);
    }
    template <class T>
    static T* Shown()
    {
        return ShownTopLevel<T>();
    }
    static QAbstractButton* ButtonOf(QWidget* window, const char* id)
    {
        return window ? window->findChild<QAbstractButton*>(QString::fromLatin1(id)) : nullptr;
    }
    static void Press(QWidget* window, const char* id)
    {
        if (QAbstractButton* button = ButtonOf(window, id)) button->click();
    }
    // A box of the dialogs' own, under or over the message about the service.
    static QMessageBox* WarningBox()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget);
                box && box->isVisible() && box->text().indexOf(QStringLiteral("device service")) < 0)
                return box;
        return nullptr;
    }

    void OpenChannelSetup(Walk& walk)
    {
        walk.Add(
            "the TV panel", [] { return true; }, [this] { ShowTvPanel(); });
        walk.Add(
            "Channel Setup from the panel", [] { return g_pTVBAR && g_pTVBAR->isVisible(); },
            [] { quil::viewer_test::ClickPanelButton(*g_pTVBAR, PanelSymbol::VideoConfig); });
        walk.Add("Channel Setup shows", [] { return Shown<CChannelSetupDlg>() != nullptr; });
    }

    // Brings up what the row is doing; `up` then tells it is still up.
    void AddDoing(Walk& walk, Doing doing)
    {
        switch (doing) {
        case Doing::Remap:
        case Doing::MappingTo:
            OpenChannelSetup(walk);
            walk.Add(
                "Remap", [] { return true; }, [] { Press(Shown<CChannelSetupDlg>(), "1134"); });
            walk.Add("ReMapping shows", [] { return Shown<CReMappingDlg>() != nullptr; });
            m_up = [] { return Shown<CReMappingDlg>() != nullptr; };
            if (doing == Doing::Remap) break;
            walk.Add(
                "a channel double-clicked", [] { return true; },
                [] {
                    CReMappingDlg* remap = Shown<CReMappingDlg>();
                    remap->findChild<QListWidget*>(QStringLiteral("700"))->setCurrentRow(0);
                    remap->OnDblClkList();
                });
            walk.Add("Mapping To shows", [] { return Shown<CMappingToDlg>() != nullptr; });
            m_up = [] { return Shown<CMappingToDlg>() != nullptr; };
            break;
        case Doing::LockOut:
            OpenChannelSetup(walk);
            walk.Add(
                "the tuned channel's LOCK cell", [] { return true; },
                [] {
                    auto* list = Shown<CChannelSetupDlg>()->findChild<CChannelListCtrl*>(QStringLiteral("1142"));
                    emit list->Lock(kSavedChannel - 1);
                });
            walk.Add("Channel LockOut shows", [] { return Shown<CChannelLockDlg>() != nullptr; });
            m_up = [] { return Shown<CChannelLockDlg>() != nullptr; };
            break;
        case Doing::AllScanWarning:
        case Doing::AllScan:
            OpenChannelSetup(walk);
            walk.Add(
                "All Channel Scan", [] { return true; }, [] { Press(Shown<CChannelSetupDlg>(), "1143"); });
            walk.Add("its warning shows", [] { return WarningBox() != nullptr; });
            m_up = [] { return WarningBox() != nullptr; };
            if (doing == Doing::AllScanWarning) break;
            walk.Add(
                "Yes", [] { return true; }, [] { WarningBox()->button(QMessageBox::Yes)->click(); });
            walk.Add("the sweep runs",
                     [this] { return Shown<CAllChannelScanDlg>() && m_frame->Tuner()->IsScanning(); });
            // The sweep stops with the box; Channel Setup stays.
            m_up = [] { return Shown<CChannelSetupDlg>() != nullptr; };
            break;
        case Doing::FirstStartScan:
            walk.Add(
                "the first start's Auto Scan shows", [] { return Shown<CAutoScanDlg>() != nullptr; },
                [] { Press(Shown<CAutoScanDlg>(), "1068"); });
            walk.Add("the scan runs", [this] { return m_frame && m_frame->Tuner() && m_frame->Tuner()->IsScanning(); });
            m_up = [this] { return m_frame && m_frame->IsStarted(); };
            break;
        case Doing::Paused:
            walk.Add(
                "the TV panel", [] { return true; }, [this] { ShowTvPanel(); });
            walk.Add(
                "freeze", [] { return g_pTVBAR && g_pTVBAR->isVisible(); },
                [this] { QTest::keyClick(m_frame.data(), Qt::Key_F); });
            walk.Add("frozen", [this] { return m_frame->IsVideoPaused(); });
            m_up = [this] { return m_frame->IsVideoPaused() && m_frame->Graph()->GetState() == GRAPH_PREVIEW; };
            break;
        case Doing::RecordingLayout:
            walk.Add(
                "the TV panel", [] { return true; }, [this] { ShowTvPanel(); });
            walk.Add(
                "the recording panel", [] { return g_pTVBAR && g_pTVBAR->isVisible(); },
                [] { quil::viewer_test::ClickPanelButton(*g_pTVBAR, PanelSymbol::ModeVcr); });
            walk.Add("the recording layout", [this] { return InRecordingLayout() && PictureMoving(); });
            m_up = [this] { return InRecordingLayout() && PictureMoving(); };
            break;
        case Doing::RecordJob:
            walk.Add(
                "a ten-minute record job", [] { return true; },
                [] { ASSERT_EQ(Schedule(WM_SCHEDULE_START, (10 << 16) | 1, 7), 1); });
            walk.Add("the job records", [this] {
                return JobRecording() && m_frame->Graph()->GetCapturedFrames() > 30 && Recordings().size() == 1;
            });
            m_up = [this] {
                return InRecordingLayout() && JobRecording() && Recordings().size() >= 2 &&
                       m_frame->Graph()->GetCapturedFrames() > 30;
            };
            break;
        case Doing::Watching:
            walk.Add(
                "the TV panel", [] { return true; }, [this] { ShowTvPanel(); });
            walk.Add("the TV panel shows", [] { return g_pTVBAR && g_pTVBAR->isVisible(); });
            m_up = [this] { return g_pTVBAR->isVisible() && PictureMoving(); };
            break;
        }
    }

    bool InRecordingLayout()
    {
        return g_nPanelKind == PANEL_VCR && m_frame->Graph() && m_frame->Graph()->GetState() == GRAPH_CAPTURE;
    }

    void AddOutage(Walk& walk, Outage outage)
    {
        if (outage == Outage::Killed) {
            walk.Add(
                "the service killed", [] { return true; }, [this] { m_service.Stop(SIGKILL); });
            walk.Add(
                "the viewer finds it gone", [this] { return m_frame && m_frame->IsStreamLost(); },
                [this] {
                    m_serviceBack = m_service.Start(m_binDir, kServiceUp);
                    m_backAt = std::chrono::steady_clock::now();
                });
            return;
        }
        const auto stall = outage == Outage::Stalled45 ? 45s : 10s;
        const bool twice = outage == Outage::StalledTwice10;
        for (int round = 0; round < (twice ? 2 : 1); ++round) {
            if (round > 0)
                walk.Add("the picture back before the next stall",
                         [this] { return !m_frame->IsStreamLost() && m_up(); });
            walk.Add(
                "the service stopped", [] { return true; },
                [this] {
                    m_paintsBefore = m_paints.Count();
                    m_stalledAt = std::chrono::steady_clock::now();
                    m_service.Stall(true);
                });
            if (twice)
                walk.Add(
                    "a channel key as the stall begins", [] { return true; },
                    [this] { QTest::keyClick(m_frame.data(), Qt::Key_Up); });
            // The stall is the case itself, not a wait for something: its
            // length is what the row is about.
            walk.Add(
                "the stall's length", [this, stall] { return std::chrono::steady_clock::now() - m_stalledAt >= stall; },
                [this] {
                    m_paintsDuringStalls.push_back(m_paints.Count() - m_paintsBefore);
                    m_service.Stall(false);
                    m_serviceBack = true;
                    m_backAt = std::chrono::steady_clock::now();
                });
        }
    }

    std::set<std::string> m_files;
    PanelPaints m_paints;
    ServiceMessages m_messages;
    std::function<bool()> m_up;
    int m_paintsBefore = 0;
    std::vector<int> m_paintsDuringStalls;
    std::chrono::steady_clock::time_point m_stalledAt;
    std::chrono::steady_clock::time_point m_backAt;
    std::chrono::steady_clock::time_point m_upAt;
};

TEST_P(ViewerComesBack, ItLivesOnRepaintsAndComesBackToWhatWasUp)
{
    const BackRow& row = GetParam();
    if (row.doing == Doing::RecordJob)
        // The user has the viewer open: a job's end leaves it open.
        WritePrivateProfileString(ini::app::kSection, ini::app::kScheduleInit, "0", ini::kSettingsFile);
    Walk walk;
    AddDoing(walk, row.doing);
    AddOutage(walk, row.outage);
    walk.Add("what was up runs again", [this, row] {
        const bool back = m_frame && !m_frame->IsDestroyed() && !m_frame->IsStreamLost() && m_up() &&
                          (row.doing == Doing::Paused || PictureMoving());
        if (back) m_upAt = std::chrono::steady_clock::now();
        return back;
    });
    // The person reads the message about the service, if the viewer has
    // not taken it down with the picture back.
    walk.Add(
        "the message answered", [] { return true; },
        [] {
            if (QMessageBox* box = ShownBox(); box && box->text().indexOf(QStringLiteral("device service")) >= 0)
                AnswerBox();
        });
    // Then leaves what was open, each window by its own way out: a dialog
    // that still works after the outage.
    for (int window = 0; window < 4; ++window)
        walk.Add(
            "the next window closed", [] { return true; },
            [] {
                if (QMessageBox* box = WarningBox())
                    box->button(QMessageBox::No)->click();
                else if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    dialog->reject();
            });
    walk.Start(kCaseLimit * 2 + 60s);
    ASSERT_TRUE(WaitUntil([&] { return walk.Finished(); }, kCaseLimit * 2 + 70s, "the case walked to its end"));
    ASSERT_TRUE(walk.Failure().empty()) << walk.Failure();
    ASSERT_FALSE(m_frame.isNull()) << "the viewer lives";
    EXPECT_TRUE(m_serviceBack);
    RecordProperty("seconds_from_return_to_picture",
                   std::to_string(std::chrono::duration<double>(m_upAt - m_backAt).count()));
    if (row.outage != Outage::Killed && row.doing != Doing::FirstStartScan) {
        // The panels' clocks went on through each stall: about one paint a
        // second. A key's request waits at most until the stream finds the
        // silence, some 5 s into the stall, in the second outage as in the
        // first; waiting out the request's whole 10 s leaves one paint or none.
        const bool twice = row.outage == Outage::StalledTwice10;
        const int seconds = row.outage == Outage::Stalled45 ? 45 : 10;
        ASSERT_EQ(m_paintsDuringStalls.size(), twice ? 2u : 1u);
        std::string paints;
        for (int count : m_paintsDuringStalls) paints += (paints.empty() ? "" : " ") + std::to_string(count);
        RecordProperty("panel_paints_during_stalls", paints);
        for (std::size_t stall = 0; stall < m_paintsDuringStalls.size(); ++stall)
            EXPECT_GE(m_paintsDuringStalls[stall], twice ? 3 : seconds / 2)
                << "the windows froze while the service stalled, stall " << stall + 1;
    }
    // Told once an outage at most; a killed service always.
    const std::size_t outages = row.outage == Outage::StalledTwice10 ? 2 : 1;
    EXPECT_LE(m_messages.Shown().size(), outages);
    if (row.outage == Outage::Killed) {
        EXPECT_EQ(m_messages.Shown().size(), 1u);
    }
    ASSERT_TRUE(WaitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 20s, "every dialog closed"));

    // The box, the tuner and the panel name one channel, and the channel
    // keys still reach the tuner.
    if (row.doing == Doing::Paused) QTest::keyClick(m_frame.data(), Qt::Key_F);
    if (row.doing == Doing::RecordJob) {
        ASSERT_EQ(Schedule(WM_SCHEDULE_STOP, 0, 0), 1);
        ASSERT_TRUE(WaitUntil([] { return !JobRecording(); }, kCaseLimit, "the job's recording ends"));
        // Recorded on into a new file; every file whole: its index names
        // every frame a player decodes.
        const std::vector<std::string> files = Recordings();
        EXPECT_GE(files.size(), 2u);
        for (const std::string& file : files) {
            auto video = quil::test::ProbeStream(file);
            EXPECT_GT(std::atoi(video["nb_read_frames"].c_str()), 0) << file;
            EXPECT_EQ(video["nb_frames"], video["nb_read_frames"]) << file;
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return PictureMoving(); }, kCaseLimit, "the picture runs"));
    if (g_nPanelKind == PANEL_TV) {
        m_frame->activateWindow();
        const BYTE before = m_frame->GetCurrentChannel();
        EXPECT_NE(before, 0);
        QTest::keyClick(m_frame.data(), Qt::Key_Down);
        EXPECT_NE(m_frame->GetCurrentChannel(), before);
        EXPECT_NE(m_frame->GetCurrentChannel(), 0);
    }
}

// The 45-second stall where the service's silence outlasts every timeout:
// the rows that rebuild a layout of their own or keep a recording going.
const BackRow kBackRows[] = {
    {"RemapKilled", Doing::Remap, Outage::Killed},
    {"MappingToKilled", Doing::MappingTo, Outage::Killed},
    {"MappingToStalled10", Doing::MappingTo, Outage::Stalled10},
    {"LockOutKilled", Doing::LockOut, Outage::Killed},
    {"LockOutStalled10", Doing::LockOut, Outage::Stalled10},
    {"AllScanWarningKilled", Doing::AllScanWarning, Outage::Killed},
    {"AllScanKilled", Doing::AllScan, Outage::Killed},
    {"AllScanStalled10", Doing::AllScan, Outage::Stalled10},
    {"FirstStartScanKilled", Doing::FirstStartScan, Outage::Killed},
    {"PausedKilled", Doing::Paused, Outage::Killed},
    {"PausedStalled10", Doing::Paused, Outage::Stalled10},
    {"RecordingLayoutStalled10", Doing::RecordingLayout, Outage::Stalled10},
    {"RecordingLayoutStalled45", Doing::RecordingLayout, Outage::Stalled45},
    {"RecordJobKilled", Doing::RecordJob, Outage::Killed},
    {"RecordJobStalled10", Doing::RecordJob, Outage::Stalled10},
    {"RecordJobStalled45", Doing::RecordJob, Outage::Stalled45},
    {"WatchingStalledTwice10", Doing::Watching, Outage::StalledTwice10},
};

INSTANTIATE_TEST_SUITE_P(WhatWasUpWhatWentAway, ViewerComesBack, ::testing::ValuesIn(kBackRows),
                         [](const ::testing::TestParamInfo<BackRow>& info) { return std::string(info.param.name); });

// Short taps as a keyboard sends them, through the X server: each one moves
// the channel, though the on-screen display it brings up takes the focus
// (and with it the release) in between.
TEST_F(ViewerOnX, ShortKeyTapsEachMoveTheChannel)
{
    Display* x = XOpenDisplay(g_environment->display->Name().c_str());
    ASSERT_NE(x, nullptr);
    const KeyCode up = XKeysymToKeycode(x, XK_Up);
    m_frame->activateWindow();
    m_frame->raise();
    ASSERT_TRUE(WaitUntil([&] { return m_frame->isActiveWindow() && !ShownDisplay(); }, 20s, "the viewer active"));
    BYTE channel = m_frame->GetCurrentChannel();
    for (int tap = 0; tap < 4; ++tap) {
        XTestFakeKeyEvent(x, up, True, CurrentTime);
        XFlush(x);
        // The release follows as soon as the press has done its work, while
        // the display it showed is taking the focus.
        ASSERT_TRUE(
            WaitUntil([&] { return m_frame->GetCurrentChannel() != channel; }, 20s, "the tap moved the channel"))
            << "tap " << tap;
        XTestFakeKeyEvent(x, up, False, CurrentTime);
        XFlush(x);
        ASSERT_TRUE(WaitUntil([&] { return ShownDisplay() != nullptr; }, 20s, "the display shows the channel"));
        channel = m_frame->GetCurrentChannel();
    }
    XCloseDisplay(x);
}

// Always on top gives the window new flags, so a new native window: the
// picture keeps coming into it, on and off again.
TEST_F(ViewerOnX, AlwaysOnTopKeepsThePicture)
{
    for (int press = 0; press < 2; ++press) {
        m_frame->ToggleTopMost();
        m_lastVideo = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return PictureMoving(); }, 20s, "the window shows the picture")) << press;
        ASSERT_TRUE(WaitUntil([&] { return PictureMoving(); }, 20s, "the picture keeps coming")) << press;
    }
}

// A panel minimised with its own button comes back as it is the next time
// it is shown.
TEST_F(ViewerOnX, AMinimisedPanelComesBackShown)
{
    ShowTvPanel();
    ASSERT_TRUE(WaitUntil([] { return g_pTVBAR && g_pTVBAR->isVisible(); }, 20s, "the TV panel shows"));
    quil::viewer_test::ClickPanelButton(*g_pTVBAR, PanelSymbol::Minimize);
    ASSERT_TRUE(WaitUntil([] { return g_pTVBAR->isMinimized(); }, 20s, "the panel minimised"));
    quil::viewer_test::Click(*m_frame, m_frame->ButtonRect(BTN_PANEL));
    ASSERT_TRUE(WaitUntil([] { return !g_pTVBAR->isVisible(); }, 20s, "the panel hidden"));
    quil::viewer_test::Click(*m_frame, m_frame->ButtonRect(BTN_PANEL));
    EXPECT_TRUE(WaitUntil([] { return g_pTVBAR->isVisible() && !g_pTVBAR->isMinimized(); }, 20s,
                          "the panel shown, not minimised"));
}

// The box's sound source as its sound processor reports it (the chip's
// own numbers), -1 when the hardware cannot be read.
using Sound = quil::emu::SoundProcessor;
int BoxSoundSource(CViewFrame& frame)
{
    unsigned char status[6] = {};
    if (!frame.Hardware() || FAILED(frame.Hardware()->QUIL_I2CRead(0x88, nullptr, 0, status, 6))) return -1;
    return status[5];
}

// Runs a command on the test's display; true when it succeeded.
bool OnDisplay(const std::string& command)
{
    const std::string line =
        "DISPLAY=" + g_environment->display->Name() + " timeout 20 " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

// The CD button on a machine without a drive: the real CD panel says it
// cannot open the drive and ends once its message is answered. Until then
// the viewer is hidden and muted; then it comes back with its panel and the
// TV sound.
TEST_F(ViewerOnX, TheViewerComesBackWhenTheCdPanelEnds)
{
    ShowTvPanel();
    ASSERT_TRUE(WaitUntil([] { return g_pTVBAR && g_pTVBAR->isVisible(); }, 20s, "the TV panel shows"));
    ASSERT_EQ(BoxSoundSource(*m_frame), Sound::kSourceTv);
    quil::viewer_test::ClickPanelButton(*g_pTVBAR, PanelSymbol::ModeCd);
    ASSERT_TRUE(WaitUntil([&] { return !m_frame->isVisible() && !g_pTVBAR->isVisible(); }, 20s,
                          "the viewer and its panel hidden"));
    EXPECT_EQ(BoxSoundSource(*m_frame), Sound::kSourceMute);

    // The CD panel's own message, in its own process: answered as a person
    // would, on the screen.
    const std::string box = "xdotool search --onlyvisible --name '^Warning!$'";
    ASSERT_TRUE(WaitUntil([&] { return OnDisplay(box); }, kCaseLimit, "the CD panel's message shows"));
    EXPECT_FALSE(m_frame->isVisible()) << "hidden while the CD panel runs";
    ASSERT_TRUE(WaitUntil(
        [&] {
            OnDisplay(box + " windowactivate --sync %1 key --clearmodifiers Return");
            return m_frame->isVisible();
        },
        kCaseLimit, "the CD panel ends and the viewer comes back"));
    EXPECT_TRUE(WaitUntil([] { return g_pTVBAR->isVisible(); }, 20s, "the TV panel shows again"));
    EXPECT_TRUE(WaitUntil([&] { return BoxSoundSource(*m_frame) == Sound::kSourceTv; }, 20s, "the TV sound back"));
    EXPECT_TRUE(WaitUntil([&] { return PictureMoving(); }, 20s, "the picture keeps coming"));
}

// The FM panel closed by the window manager (Alt+F4 on it) is its own TV
// button: the TV panel and the TV sound come back, and the viewer lives on.
TEST_F(ViewerOnX, TheFmPanelClosedFromOutsideGoesBackToTv)
{
    ShowTvPanel();
    ASSERT_TRUE(WaitUntil([] { return g_pTVBAR && g_pTVBAR->isVisible(); }, 20s, "the TV panel shows"));
    quil::viewer_test::ClickPanelButton(*g_pTVBAR, PanelSymbol::ModeFm);
    ASSERT_TRUE(WaitUntil([] { return g_pFmBar && g_pFmBar->isVisible(); }, 20s, "the FM panel shows"));
    ASSERT_TRUE(WaitUntil([&] { return BoxSoundSource(*m_frame) == Sound::kSourceFm; }, 20s, "the FM sound"));

    const std::string panel = std::to_string(g_pFmBar->winId());
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (!g_pFmBar->isActiveWindow()) OnDisplay("xdotool windowactivate --sync " + panel);
            return g_pFmBar->isActiveWindow();
        },
        kCaseLimit, "the FM panel active"));
    // Once only: a second press would close whatever window is active next.
    ASSERT_TRUE(OnDisplay("xdotool key alt+F4"));
    ASSERT_TRUE(WaitUntil([] { return !g_pFmBar->isVisible(); }, 20s, "the window manager closes the FM panel"));
    EXPECT_TRUE(WaitUntil([] { return g_pTVBAR->isVisible(); }, 20s, "the TV panel shows again"));
    EXPECT_TRUE(WaitUntil([&] { return BoxSoundSource(*m_frame) == Sound::kSourceTv; }, 20s, "the TV sound back"));
    EXPECT_EQ(g_nPanelKind, PANEL_TV);
    ASSERT_TRUE(m_frame) << "the viewer ended";
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_TRUE(WaitUntil([&] { return PictureMoving(); }, 20s, "the picture keeps coming"));
    EXPECT_TRUE(m_frame) << "the viewer ended";
}

// Digits typed on the TV panel: the display shows the number the tuner goes to.
TEST_F(ViewerOnX, DigitsTypedOnThePanelShowTheirNumber)
{
    ShowTvPanel();
    ASSERT_TRUE(WaitUntil([] { return g_pTVBAR && g_pTVBAR->isVisible(); }, 20s, "the TV panel shows"));
    QTest::keyClick(g_pTVBAR, Qt::Key_2);
    ASSERT_TRUE(WaitUntil(
        [] {
            auto* osd = dynamic_cast<COSDWindow*>(ShownDisplay());
            return osd && osd->Kind() == OSD_DIGITS && osd->Value() == 2;
        },
        20s, "the display shows 2"));
    QTest::keyClick(g_pTVBAR, Qt::Key_5);
    ASSERT_TRUE(WaitUntil(
        [] {
            auto* osd = dynamic_cast<COSDWindow*>(ShownDisplay());
            return osd && osd->Kind() == OSD_DIGITS && osd->Value() == 25;
        },
        20s, "the display shows 25"));
    ASSERT_TRUE(WaitUntil([&] { return m_frame->GetCurrentChannel() == 25; }, 20s, "the tuner on 25"));
}

// ---- keys on the picture and the remote's full-screen command ----------------

// Where the person (or a scheduled job) left the viewer before the key.
enum class Before {
    TvPanel,
    VideoPanel,
    FullScreen,
    FullScreenOnComposite,
    // Full screen, then a scheduled watch job took the viewer out of it.
    WatchJobFromFullScreen,
    // Full screen, then a scheduled recording that ended; the recording
    // panel's TV button back to live viewing.
    RecordJobFromFullScreenBackToTv,
    // E held on the picture or on the TV panel until the video panel it
    // brings takes the release; the video panel's TV button back.
    HeldEOnThePictureBackByMouse,
    HeldEOnThePanelBackByMouse,
};

// The window that has the keys.
enum class Where { Picture, TvPanel };

struct KeyRow {
    const char* name;
    Before before;
    Where where;
    KeySym key;  // typed through the X server, or 0
    int remote;  // else the remote's command
    int source;  // the input afterwards
    bool fullScreen;
};

void PrintTo(const KeyRow& row, std::ostream* os) { *os << row.name; }

class KeysReachThePanels : public ViewerOnX, public ::testing::WithParamInterface<KeyRow> {
protected:
    void SetUp() override
    {
        // A job's recording goes to the test's own folder.
        std::filesystem::create_directories(m_folders.Data() / "videos");
        ::setenv("MORVIX_VIDEOS_DIR", (m_folders.Data() / "videos").c_str(), 1);
        ViewerOnX::SetUp();
    }
    void TearDown() override
    {
        ViewerOnX::TearDown();
        ::unsetenv("MORVIX_VIDEOS_DIR");
    }

    static bool InFullScreen() { return g_nPanelKind == PANEL_FULLSCREEN && g_pFSCRBAR && g_pFSCRBAR->isVisible(); }
    static void Remote(int command)
    {
        ASSERT_TRUE(quil::PostMessage(quil::FindWindow(kTvViewerTitle), WM_REMOTE_COMMAND, command, 0));
    }
    // Blocking, as the tray companion sends it.
    static LRESULT Schedule(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        return quil::SendMessage(quil::FindWindow(kTvViewerTitle), msg, wParam, lParam).value_or(-99);
    }
    static bool JobRecording()
    {
        return g_pVCRTVBAR && g_pVCRTVBAR->Logic().Recording() && g_pVCRTVBAR->Logic().Recording()->IsRecording();
    }

    void Reach(Before before)
    {
        ShowTvPanel();
        ASSERT_TRUE(WaitUntil([] { return g_pTVBAR && g_pTVBAR->isVisible(); }, 20s, "the TV panel shows"));
        if (before == Before::TvPanel) return;
        if (before == Before::HeldEOnThePictureBackByMouse || before == Before::HeldEOnThePanelBackByMouse) {
            Activate(before == Before::HeldEOnThePanelBackByMouse ? Where::TvPanel : Where::Picture);
            Key(XK_e, true);
            ASSERT_TRUE(WaitUntil([&] { return g_pTVSEBAR && g_pTVSEBAR->isVisible(); }, 20s, "the video panel"));
            Key(XK_e, false);
            // Clicked through the X server, so after the release, and once the
            // window manager has put the panel where Qt says it is.
            const std::string videoPanel = std::to_string(g_pTVSEBAR->winId());
            ASSERT_TRUE(WaitUntil(
                [&] {
                    if (!g_pTVSEBAR->isActiveWindow()) OnDisplay("xdotool windowactivate --sync " + videoPanel);
                    return g_pTVSEBAR->windowHandle()->isExposed() && g_pTVSEBAR->isActiveWindow();
                },
                kCaseLimit, "the video panel placed and active"));
            const int id = quil::viewer_test::ButtonOf(*g_pTVSEBAR, PanelSymbol::TvSource);
            const QPoint button =
                g_pTVSEBAR->mapToGlobal(quil::viewer_test::Centre(g_pTVSEBAR->Logic().ButtonRect(id)));
            ASSERT_TRUE(OnDisplay("xdotool mousemove --sync " + std::to_string(button.x()) + " " +
                                  std::to_string(button.y()) + " click 1"));
            ASSERT_TRUE(WaitUntil([&] { return g_pTVBAR->isVisible() && m_frame->VideoSource() == kInputTuner; }, 20s,
                                  "the TV panel again"));
            return;
        }
        if (before == Before::VideoPanel) {
            quil::viewer_test::ClickPanelButton(*g_pTVBAR, PanelSymbol::ExternalSource);
            ASSERT_TRUE(WaitUntil([&] { return g_pTVSEBAR && g_pTVSEBAR->isVisible(); }, 20s, "the video panel"));
            return;
        }
        // The remote's full-screen command while the TV panel shows.
        Remote(RC_FULL_SCREEN);
        ASSERT_TRUE(WaitUntil([] { return InFullScreen(); }, 20s, "full screen"));
        switch (before) {
        case Before::FullScreenOnComposite:
            quil::viewer_test::ClickPanelButton(*g_pFSCRBAR, PanelSymbol::ExternalSource);
            ASSERT_TRUE(
                WaitUntil([&] { return m_frame->VideoSource() == kInputComposite; }, 20s, "the composite input"));
            break;
        case Before::WatchJobFromFullScreen:
            ASSERT_EQ(Schedule(WM_SCHEDULE_START, 0, 7), 1);
            ASSERT_TRUE(WaitUntil([] { return !InFullScreen() && g_pTVBAR->isVisible(); }, 20s, "the job's window"));
            break;
        case Before::RecordJobFromFullScreenBackToTv:
            ASSERT_EQ(Schedule(WM_SCHEDULE_START, (1 << 16) | 1, 7), 1);
            ASSERT_TRUE(WaitUntil([] { return JobRecording(); }, kCaseLimit, "the job records"));
            ASSERT_EQ(Schedule(WM_SCHEDULE_STOP, 0, 0), 1);
            ASSERT_TRUE(WaitUntil([] { return !JobRecording(); }, kCaseLimit, "the job's recording ends"));
            quil::viewer_test::ClickPanelButton(*g_pVCRTVBAR, PanelSymbol::ModeTv);
            ASSERT_TRUE(WaitUntil([] { return g_nPanelKind == PANEL_TV && g_pTVBAR->isVisible(); }, kCaseLimit,
                                  "live viewing again"));
            break;
        default: break;
        }
    }

    // Through the window manager, as a click on the window does: a panel
    // that was just switched to holds the activation.
    void Activate(Where where)
    {
        QWidget* target = where == Where::TvPanel ? static_cast<QWidget*>(g_pTVBAR) : m_frame.data();
        ASSERT_NE(target, nullptr);
        const std::string window = std::to_string(target->winId());
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (!target->isActiveWindow()) OnDisplay("xdotool windowactivate --sync " + window);
                return target->isActiveWindow() && !ShownDisplay();
            },
            kCaseLimit, "the window with the keys active"));
    }

    // A press or a release, as a keyboard sends it.
    static void Key(KeySym key, bool down)
    {
        Display* x = XOpenDisplay(g_environment->display->Name().c_str());
        ASSERT_NE(x, nullptr);
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), down ? True : False, CurrentTime);
        XSync(x, False);
        XCloseDisplay(x);
    }
};

TEST_P(KeysReachThePanels, TheKeyActsOnWhatShows)
{
    const KeyRow& row = GetParam();
    // The user has the viewer open: a job's end leaves it open.
    WritePrivateProfileString(ini::app::kSection, ini::app::kScheduleInit, "0", ini::kSettingsFile);
    Reach(row.before);
    if (HasFatalFailure()) return;
    if (row.key) {
        Activate(row.where);
        Key(row.key, true);
        Key(row.key, false);
    } else {
        Remote(row.remote);
    }
    const auto shownPanel = [&]() -> bool {
        if (row.fullScreen) return InFullScreen();
        CPanelWnd* panel = row.source == kInputTuner ? static_cast<CPanelWnd*>(g_pTVBAR) : g_pTVSEBAR;
        return g_nPanelKind == PANEL_TV && panel && panel->isVisible() && !(g_pFSCRBAR && g_pFSCRBAR->isVisible());
    };
    EXPECT_TRUE(WaitUntil([&] { return m_frame->VideoSource() == row.source && shownPanel(); }, 20s,
                          "the input and the panel the key asks for"))
        << "input " << m_frame->VideoSource() << ", panel kind " << g_nPanelKind;
}

const KeyRow kKeyRows[] = {
    {"EUnderTheTvPanel", Before::TvPanel, Where::Picture, XK_e, 0, kInputComposite, false},
    {"TUnderTheVideoPanel", Before::VideoPanel, Where::Picture, XK_t, 0, kInputTuner, false},
    {"EInFullScreen", Before::FullScreen, Where::Picture, XK_e, 0, kInputComposite, true},
    {"TInFullScreen", Before::FullScreenOnComposite, Where::Picture, XK_t, 0, kInputTuner, true},
    {"ReturnLeavesFullScreen", Before::FullScreen, Where::Picture, XK_Return, 0, kInputTuner, false},
    {"RemoteFullScreenAfterAWatchJob", Before::WatchJobFromFullScreen, Where::Picture, 0, RC_FULL_SCREEN, kInputTuner,
     true},
    {"RemoteFullScreenAfterARecordedJob", Before::RecordJobFromFullScreenBackToTv, Where::Picture, 0, RC_FULL_SCREEN,
     kInputTuner, true},
    // The press that went unreleased on the TV panel does not hold the next.
    {"EOnThePictureAfterAHeldE", Before::HeldEOnThePictureBackByMouse, Where::Picture, XK_e, 0, kInputComposite, false},
    {"EOnThePanelAfterAHeldE", Before::HeldEOnThePanelBackByMouse, Where::TvPanel, XK_e, 0, kInputComposite, false},
};

INSTANTIATE_TEST_SUITE_P(KeysAndCommands, KeysReachThePanels, ::testing::ValuesIn(kKeyRows),
                         [](const ::testing::TestParamInfo<KeyRow>& info) { return std::string(info.param.name); });

}  // namespace
