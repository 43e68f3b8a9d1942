// The main window's services to the rest of the viewer: the control panels
// it chooses and places, full screen and the recording layout, the
// on-screen display, and the messages other programs send it. It works on
// the window it is attached to and drives the panels through IPanelSet.
#pragma once

#include "common/kept_settings.h"
#include "tv/channels/channel_preview.h"
#include "tv/mainwnd/channelpreviewhost.h"
#include "tv/mainwnd/osdwindow.h"
#include "tv/mainwnd/panelset.h"
#include "tv/mainwnd/viewmessages.h"
#include "tv/mainwnd/viewservices.h"

#include <QPointer>
#include <QRect>

#include <optional>
#include <string>
#include <vector>

class CViewFrame;

// Where the FM panel starts tuning (100 kHz steps: 103.3 MHz).
extern int g_nFmStartFreq;

class CViewServices : public IViewServices, private IViewMessageHost, private IOsdOwner {
public:
    // panels: null runs without panels until they are plugged in.
    explicit CViewServices(IPanelSet* panels = nullptr);
    ~CViewServices() override;
    CViewServices(const CViewServices&) = delete;
    CViewServices& operator=(const CViewServices&) = delete;

    // The window these services work on; nothing acts before this.
    void Attach(CViewFrame& frame);

    // IViewServices
    bool ForwardKeyDown(UINT key, bool autoRepeat) override;
    bool ForwardKeyUp(UINT key) override;
    bool IsPanelShown() override;
    void TogglePanel() override;
    // The window took a new size from the panel's window-size button: the
    // shown panel moves to the window's new bottom edge.
    void MoveWindowWithPanel(const RECT& outer);
    void EnterFullScreen() override;
    bool IsFullScreen() override;
    void FullScreenClick(bool left) override;
    void ShowOSD(int kind) override;
    // typed: the digits a panel or the strip took, shown by OSD_DIGITS in
    // place of the window's own entry.
    void ShowOSD(int kind, int typed);
    // The shown panel follows the window's channel and mute (connected in Attach).
    void RefreshChannelDisplay() override;
    void RedrawPanelMute();
    void OnResized() override;
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void DeletePanels() override;

    void LeaveFullScreen() override;
    void EnterCaptureLayout(bool rebuild, bool keepSize) override;
    void LeaveCaptureLayout() override;
    void ChangeSkin(const std::string& skinName);
    void LaunchCdPanel() override;
    void TuneFm() override;

    // The window's services the control panels call (CFramePanelHost).
    bool IsTopMost();
    bool IsPanelVisible();
    int TunerStyle() override;
    void DrawFrameButton(int id);
    void RedrawFrameStrip() override;
    // The frame around the picture goes or comes back, and stays so.
    void ToggleFrame();
    // The strip has left full screen: the window as it was before.
    void LeaveFullScreenWindow();
    // Opens the 16-channel preview over the whole screen, or closes it and
    // gives the picture back to the window.
    void ToggleChannelPreview() override;
    void CloseChannelPreview() override;
    CChPreview* ChannelPreview() const { return m_pChPreview.data(); }
    // The live TV panel of the window's family shows the channel (the
    // Channel Setup dialog and the preview keep it up to date).
    void UpdateLiveChannelDisplay(BYTE channel);
    // store: the window's display buffer becomes that size; store or
    // rebuild: the preview is built again at it.
    void SetBufferSize(int width, int height, bool store, bool rebuild);
    CViewFrame* Frame() const { return m_frame; }
    void ChannelUp();
    void ChannelDown();

    COSDWindow* ShownOSD() const { return m_pOSD.data(); }
    ViewMessageHandler& Messages() { return m_messages; }
    // The one owner of which panel shows (installed for the panels by Attach).
    PanelSelection& Selection() { return m_selection; }
    // The window in its normal state: never left iconic by a minimise the
    // desktop undid while the window was hidden.
    void ShowFrameNormal();

private:
    // The panel the keys and redraws go to: the live or recording panel of
    // the window's family, by input.
    PanelOrNone ShownPanel();
    // Where the panel opens under the window, kept on the screen.
    RECT PanelPlace(const RECT& client);
    void RemoveOSD();
    void DeleteOSD();
    void RestoreNormalGeometry();
    // The panel the current mode shows, shown again when it exists.
    void ShowModePanel();
    // The CD panel has ended: the window (when it was shown), the mode's
    // panel and the sound come back.
    void ReturnFromCdPanel(bool frameShown);
    void OpenChannelPreview();
    void LeaveChannelPreview();
    // The tuner is going: the preview closes and the window comes back.
    void DropChannelPreview();

    // IViewMessageHost
    void Delay(int units) override;
    bool IsStarted() override;
    bool IsCaptureGraph() override;
    bool IsFileCaptureRunning() override;
    void StopFileCapture() override;
    void HandleGraphEvents() override;
    bool IsPreview16Open() override;
    void PreviewKey(UINT key) override;
    void CycleVideoSourceFullScreen() override;
    bool IsPaused() override;
    void TogglePaused() override;
    void ShowPausedWarning() override;
    void TakeSnapshot() override;
    int ReadTunerStyle() override;
    int VideoSource() override;
    void SetVideoSource(int input) override;
    void SetVideoStandard() override;
    void CycleVideoSource() override;
    void TuneChannel(BYTE channel) override;
    BYTE CurrentChannel() override;
    void RetuneCurrentChannel() override;
    void SelectNextGroup() override;
    void RecallChannel() override;
    bool IsAutoScanRunning() override;
    void StopAutoScan() override;
    void AutoScanChannels() override;
    bool IsMuted() override;
    void SetMute(bool mute) override;
    void KeyPress(UINT key) override;
    void ShowMainWindow() override;
    void HideMainWindow() override;
    void PositionVideo() override;
    void PumpMessages() override;
    bool WindowExists(const char* title) override;
    void CloseWindow(const char* title, bool wait) override;
    void SaveScheduledCaptureSettings(int colorFormat) override;
    bool RestoreCaptureSettings() override;
    int ReadScheduleInit() override;
    void WriteScheduleInit(const char* value) override;
    void SetTimer(UINT id, UINT milliseconds) override;
    void DestroyWindow() override;

    // IOsdOwner
    RECT OsdClientOnScreen() override;
    bool OsdFrameEnabled() override;
    bool OsdOwnerTopMost() override;
    void OsdBringOwnerToFront() override;
    OsdContent OsdContentNow() override;
    void OsdKeyDown(UINT key, bool autoRepeat) override;
    void OsdKeyUp(UINT key) override;
    void OsdDismissed(COSDWindow* osd) override;

    NoPanels m_noPanels;
    IPanelSet& m_panels;
    PanelSetWindows m_selectionWindows{m_panels};
    PanelSelection m_selection{m_selectionWindows};
    CViewFrame* m_frame = nullptr;
    ViewMessageHandler m_messages;
    // Where the window was before full screen.
    QRect m_normalGeometry;
    QPointer<COSDWindow> m_pOSD;
    std::vector<QMetaObject::Connection> m_frameConnections;
    std::vector<QPointer<COSDWindow>> m_dismissed;
    CViewPreviewHost m_previewHost{*this};
    QPointer<CChPreview> m_pChPreview;
    // The window's client size when the preview opened.
    RECT m_rcClientAtPreview{};
    // The person's capture settings while a scheduled job's are stored.
    std::optional<KeptSettings> m_personsCaptureSettings;
};
