// The TV viewer's main window: the skinned frame around the live picture,
// its ten buttons, the keys handled while no panel is shown, volume and
// mute, channel-number entry, and the bring-up and shutdown of the
// hardware, the capture graph and the tuner object it owns.
#pragma once

#include "platform/types.h"
#include "tv/mainwnd/capturegraph.h"
#include "tv/mainwnd/hardwarepoll.h"
#include "tv/mainwnd/streamrecovery.h"
#include "platform/mixerctrl.h"
#include "tv/mainwnd/snapshot.h"
#include "tv/panels/panelglobals.h"
#include "tv/mainwnd/viewerdevices.h"
#include "tv/mainwnd/viewlogic.h"
#include "tv/mainwnd/viewservices.h"
#include "platform/skin.h"
#include "platform/windowbus.h"

#include <QBasicTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>

class CMorvixdll;
class IFmReceiver;
class CVideoWidget;
namespace quil {
class RegisteredWindow;
}

extern int g_nSnapFrames;
extern int g_nSnapInterval;

class CViewFrame;
extern CViewFrame* g_pViewFrame;

// Input index of the window (m_nVideoSource).
inline constexpr int kInputTuner = 0;
inline constexpr int kInputComposite = 1;
inline constexpr int kInputSVideo = 2;

// Window timers.
inline constexpr UINT kSnapshotButtonTimer = 0;
inline constexpr UINT kHardwareStartTimer = 1;
// A close that waits for running work looks again on this one.
inline constexpr UINT kCloseRetryTimer = 5;
inline constexpr UINT kCloseRetryMs = 50;
// While the stream is lost: whether the service answers again.
inline constexpr UINT kStreamRecoverTimer = 6;
inline constexpr UINT kStreamRecoverMs = StreamRecovery::kTickMs;
// The pictures after the first of one snapshot command.
inline constexpr UINT kSnapshotSequenceTimer = 20;

// What the window is built on; everything left empty takes the standard piece.
struct ViewFrameDeps {
    ICaptureElements* captureElements = nullptr;
    IMixerSystem* mixer = nullptr;
    // The hardware object on the capture source; null when it cannot be made.
    std::function<std::unique_ptr<CMorvixdll>(GstElement* captureFilter)> createHardware;
    // The tuner object; null when the viewer runs without one.
    std::function<std::unique_ptr<IViewTuner>(CViewFrame& frame, CMorvixdll& hardware)> createTuner;
    IViewServices* services = nullptr;
    // Asked before the capture device is looked for: why there can be none
    // (the device service is not running, and how to start it), or empty.
    std::function<std::string()> whyNoCaptureDevice;
};

// The standard hardware object: CMorvixdll on the IBaseFilter the capture
// source element carries (common/capture_filter_key.h).
std::unique_ptr<CMorvixdll> CreateHardwareOnCaptureSource(GstElement* captureFilter);

// Announces its volume level, mute and channel as they change, so the
// panels and the on-screen display follow without the window knowing them.
class CViewFrame : public QWidget, private IViewKeyActions, private IWindowTimers {
    Q_OBJECT
public:
    explicit CViewFrame(ViewFrameDeps deps = {});
    ~CViewFrame() override;

    // False for the second instance: no window was made.
    bool HasWindow() const { return m_bHasWindow; }
    // Ends the window: the shutdown runs once, the object is deleted later
    // by the event loop. Nothing may touch the object's state after it.
    void DestroyWindow();
    // The panel's power button: the window ends once the panel's handler has
    // returned (the panel goes with it). The panel writes the frame switch
    // after asking, so that the next start shows the frame; the window's own
    // save at its end leaves that key to the panel.
    void PowerOffFromPanel();
    bool IsDestroyed() const { return m_bDestroyed; }
    // Work that runs a nested event loop (a dialog, a scan, a picture
    // sequence, a wait for another program) holds the window open: a close
    // meanwhile asks the work to stop and waits until the last one ends.
    void BeginWork() { ++m_nWork; }
    void EndWork() { --m_nWork; }

    // Volume and mute.
    void SetVolume(BOOL up);
    void VolumeUp();
    void VolumeDown();
    void ApplyVolume();
    void SetMute(BOOL mute);
    void ToggleMute();
    void ToggleTopMost();
    RECT GetFrameRect();

    // Channels.
    void DigitEntry(int digit) override;
    BOOL CommitDigitEntry() override;
    void TuneChannel(BYTE channel);
    BYTE GetCurrentChannel();
    void SaveGroupChannel();
    void RestoreGroupChannel(int group);

    // Keys from the on-screen display.
    // autoRepeat: the key is held. A fresh press also ends the last one, so
    // a release that went to another window (the display taking the focus
    // during a short tap) never leaves a key held.
    void ForwardKeyDown(UINT key, bool autoRepeat = false);
    void ForwardKeyUp(UINT key);
    void OnKeyDown(UINT key, bool autoRepeat = false);
    void OnKeyUp(UINT key);

    // Snapshots: one picture to the snapshot folder; one with the album
    // hand-off and the timed sequence; the box's snapshot button (timer 0).
    BOOL SaveSnapshot();
    void SnapshotToAlbum() override;
    // Starts a read of the button off this thread; its answer comes back
    // as a message. True until that answer was handled.
    void PollSnapshotButton();
    bool IsPollingHardware() const { return m_bPollPending; }
    // The picture is lost and not yet rebuilt.
    bool IsStreamLost() const { return m_recovery.IsLost(); }
    // A panel's stop: a running sequence takes no further picture.
    void SetStopSnapshots(BOOL stop) { m_bStopSnapshots = stop; }
    bool IsSnapshotSequenceRunning() const { return m_snapSequence.IsRunning(); }
    // Freezes or resumes the picture.
    void TogglePause() override;
    bool IsVideoPaused() override;
    // Selects the input, re-applies the mute state and sets the input's
    // video standard from the settings.
    void SetVideoStandard();

    void SaveWindowRect();
    void LoadWindowRect();
    void LayoutFrameButtons();
    void PositionVideo();
    // A rebuilt preview makes a new picture: it comes back into this window
    // with its clicks and its place.
    void TakeVideo();
    void OnTimer(UINT id);

    // Read access for the panels and the tests.
    int Volume() const { return m_nVolume.Level(); }
    BOOL IsMuted() const { return m_bMute; }
    int VideoSource() const { return m_nVideoSource; }
    void SetVideoSourceIndex(int source) { m_nVideoSource = source; }
    BOOL IsStarted() const { return m_bStarted; }
    BOOL IsFrameShown() const { return m_bFrameShown; }
    CMorvixdll* Hardware() const { return m_devices.Hardware(); }
    CCaptureGraph* Graph() const { return m_devices.Graph(); }
    IViewTuner* Tuner() const { return m_devices.Tuner(); }
    // Announces when the graph, the hardware or the tuner goes or comes back.
    CViewerDevices& Devices() { return m_devices; }
    CVideoWidget* VideoWindow() const;
    int HotButton() const { return m_buttons.Hot(); }
    const RECT& ButtonRect(int id) const { return m_rcButton[static_cast<std::size_t>(id)]; }
    const quil::SkinBitmaps& Bitmaps() const { return m_bitmaps; }
    // Where the frame's bitmaps are loaded again (skin change).
    void ReloadBitmaps(const quil::SkinBitmaps& bitmaps);

signals:
    void volumeChanged(int level);
    void muteChanged(bool muted);
    // After any tuning request that moved the tuner to another channel.
    void channelChanged(int channel);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool event(QEvent* event) override;

private:
    // IViewKeyActions
    bool IsTunerInput() override { return m_nVideoSource == kInputTuner; }
    void StepVolume(bool up) override { SetVolume(up); }
    void DrawButtonPressed(int button) override;
    void ChannelUp() override;
    void ChannelDown() override;
    void ShowPausedWarning() override;
    void ShowOSD(int kind) override;
    void EnterFullScreen() override;
    void ReleaseButtons() override;
    // IWindowTimers
    void SetTimer(UINT id, UINT milliseconds) override;
    void KillTimer(UINT id) override;

    // Runs a tuner request and announces the channel when it moved.
    void Tune(const std::function<void(IViewTuner&)>& request);
    void AnnounceVolume(int levelBefore);
    void OnSnapshotSequenceTimer();
    // Calls the album's window to the front after a snapshot.
    void BringAlbumForward(const quil::WindowHandle& album);
    void OnCreate();
    void StartHardware();
    bool RunStartSteps();
    void OnDestroy();
    // A stream that ended with an error is reported once; the picture comes
    // back when the service answers again. Nothing a window holds goes:
    // the hardware object fails every request at once meanwhile.
    void OnGraphEvents();
    void LoseStream(const std::string& cause);
    void OnRecoveryStep();
    void OnHardwarePolled(const CHardwarePoll::Result& result);
    void RecoverStream();
    // The pipeline of the layout that was up, and the box set up on it again.
    bool RebuildPicture(const PictureState& was);
    void CloseLostPictureMessage();
    void AttachFmReceiver();
    void ReleaseFmReceiver();
    void PrepareMixer();
    void RestoreMixer();
    void OnButtonAction(int button);
    void OnVideoMouse(QMouseEvent* event);
    void StartDrag();
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void DrawFrameStrip();
    bool IsExternalInput() const { return m_nVideoSource != kInputTuner; }
    void DrawFace(class QPainter& painter, const FrameFace& face);
    bool IsWorkRunning();
    void StopRunningWork();

    // Panels, layouts, the on-screen display and the messages work on the
    // window's own state.
    friend class CViewServices;

    ViewFrameDeps m_deps;
    CViewerDevices m_devices;
    IViewServices m_noServices;
    IViewServices& m_services;

    // Line-in, auxiliary and wave-in mute; first and last channel of
    // line-in, auxiliary, wave-in and speakers.
    std::array<long, 11> m_savedMixer{};
    CMixerCtrl m_Mixer;
    std::unique_ptr<quil::RegisteredWindow> m_hWndSelf;
    ViewKeyHandler m_keys;
    int m_nTunerStyle = 0;
    RECT m_rcClient{};  // left, top, width, height
    RECT m_rcWindow{};
    BOOL m_bTopMost = 0;
    BOOL m_bFrameShown = 1;
    BOOL m_bFrameEnabled = 1;
    BOOL m_bPreview16 = 0;
    int m_nBufferWidth = 0;
    int m_nBufferHeight = 0;
    std::unique_ptr<IFmReceiver> m_pFmReceiver;  // the FM panel's radio on the hardware object
    int m_nVideoSource = kInputTuner;
    BOOL m_bMute = 0;
    VolumeLevel m_nVolume;
    BOOL m_bStarted = 0;
    BOOL m_bPanelVisible = 0;
    FrameButtons m_buttons{g_nPanelButtonState};
    ChannelNumberEntry m_digits;
    quil::SkinBitmaps m_bitmaps;
    std::array<RECT, kFrameButtons + 1> m_rcButton{};
    BOOL m_bFullScreen = 0;
    BOOL m_bStopSnapshots = 0;
    SnapshotSequence m_snapSequence;
    GroupChannelMemory m_aGroupChannel;

    std::map<UINT, QBasicTimer> m_timers;
    bool m_bHasWindow = false;
    bool m_bDestroyed = false;
    // The hardware start can wait in a message box; a close that arrives
    // meanwhile waits for the start to unwind instead of pulling the graph
    // out from under it.
    bool m_bStarting = false;
    bool m_bDestroyPending = false;
    bool m_bPanelOwnsFrameSwitch = false;  // set by the panel's power off
    int m_nWork = 0;
    StreamRecovery m_recovery;
    // The message about the lost picture, closed when the picture is back.
    std::string m_lostPictureMessage;
    CHardwarePoll m_poll{this, [this](const CHardwarePoll::Result& result) { OnHardwarePolled(result); }};
    bool m_bPollPending = false;
};
