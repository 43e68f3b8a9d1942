// What the TV viewer does with the messages other programs send it: the
// scheduled start and stop of the tray companion, the eighteen remote-control
// commands, the CD panel's mode switches and the capture graph's notice.
// The handlers decide; the window and its panels act through IViewMessageHost
// and IPanelSet, so the whole table runs without a window.
#pragma once

#include "platform/types.h"
#include "tv/mainwnd/panelset.h"

class IViewMessageHost {
public:
    virtual ~IViewMessageHost() = default;

    // The box's short wait (units of the hardware library's delay).
    virtual void Delay(int units) = 0;
    // The hardware start has finished.
    virtual bool IsStarted() = 0;
    // The capture graph records, or is built for recording.
    virtual bool IsCaptureGraph() = 0;
    virtual bool IsFileCaptureRunning() = 0;
    virtual void StopFileCapture() = 0;
    virtual void HandleGraphEvents() = 0;

    virtual bool IsPreview16Open() = 0;
    // A key press to the open 16-channel preview.
    virtual void PreviewKey(UINT key) = 0;
    virtual void ToggleChannelPreview() = 0;
    virtual bool IsFullScreen() = 0;
    virtual void LeaveFullScreen() = 0;
    virtual void CycleVideoSourceFullScreen() = 0;
    virtual bool IsPaused() = 0;
    virtual void TogglePaused() = 0;
    virtual void ShowPausedWarning() = 0;
    virtual void TakeSnapshot() = 0;

    virtual int TunerStyle() = 0;
    // Key TunerStyle as the settings file has it now.
    virtual int ReadTunerStyle() = 0;
    virtual int VideoSource() = 0;
    virtual void SetVideoSource(int input) = 0;
    // Selects the input on the box and applies its standard.
    virtual void SetVideoStandard() = 0;
    virtual void CycleVideoSource() = 0;

    virtual void TuneChannel(BYTE channel) = 0;
    virtual BYTE CurrentChannel() = 0;
    virtual void RetuneCurrentChannel() = 0;
    virtual void SelectNextGroup() = 0;
    virtual void RecallChannel() = 0;
    virtual bool IsAutoScanRunning() = 0;
    virtual void StopAutoScan() = 0;
    virtual void AutoScanChannels() = 0;
    virtual void RefreshChannelDisplay() = 0;

    virtual bool IsMuted() = 0;
    virtual void SetMute(bool mute) = 0;
    virtual void ShowOSD(int kind) = 0;
    // The window's own key press: key down, then key up.
    virtual void KeyPress(UINT key) = 0;

    virtual bool IsPanelShown() = 0;
    virtual void TogglePanel() = 0;
    virtual void RedrawFrameStrip() = 0;
    virtual void ShowMainWindow() = 0;
    // The FM layout: the FM panel alone, the window hidden.
    virtual void HideMainWindow() = 0;
    virtual void EnterCaptureLayout(bool rebuild, bool keepSize) = 0;
    virtual void LeaveCaptureLayout() = 0;
    virtual void PositionVideo() = 0;
    virtual void TuneFm() = 0;
    virtual void LaunchCdPanel() = 0;
    // Handles the events already queued for the window (a nested pump).
    virtual void PumpMessages() = 0;

    // Another program's (or a panel's) window by title.
    virtual bool WindowExists(const char* title) = 0;
    // WM_CLOSE to that window: sent (waits for it) or posted.
    virtual void CloseWindow(const char* title, bool wait) = 0;

    // The capture settings a scheduled recording runs with: the stored ones
    // with that colour format, timed capture off.
    virtual void SaveScheduledCaptureSettings(int colorFormat) = 0;
    // The person's own capture settings back after the job's (a key the
    // person changed meanwhile keeps the change); true when the format or
    // size the recording layout is built with changed.
    virtual bool RestoreCaptureSettings() = 0;
    virtual int ReadScheduleInit() = 0;
    virtual void WriteScheduleInit(const char* value) = 0;
    virtual void SetTimer(UINT id, UINT milliseconds) = 0;
    virtual void DestroyWindow() = 0;
};

// The channel-entry timer: a stop ends a pending entry with it.
inline constexpr UINT kScheduleStopTimer = 2;
inline constexpr UINT kScheduleStopTimerMs = 1000;

class ViewMessageHandler {
public:
    // selection: the viewer's one panel switch, over `panels`.
    ViewMessageHandler(IViewMessageHost& host, IPanelSet& panels, PanelSelection& selection)
        : m_host(host), m_panels(panels), m_selection(selection)
    {
    }

    // Messages of the window bus; 0 for those the viewer does not know.
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    // 1, or -1 when an open dialog keeps the viewer from tuning.
    LRESULT OnScheduleStart(WPARAM wParam, LPARAM lParam);
    LRESULT OnScheduleStop(WPARAM wParam, LPARAM lParam);
    LRESULT OnRemoteCommand(WPARAM code, LPARAM parameter);
    LRESULT OnModeSwitch(WPARAM code, LPARAM parameter);
    LRESULT OnGraphNotify();

    // A scheduled recording that this viewer started is running.
    bool IsJobRecording() const { return m_bJobRecording; }

private:
    // FM family and FM mode: the remote's keys go to the FM panel.
    bool IsFmMode();
    void StartJobRecording();
    void StopForClose(bool closing);
    // The stop of a job or of the remote's exit keys; `closing` ends the viewer.
    void StopSchedule(bool closing);
    void NextGroup();
    void NextSource();
    void AudioState();
    void Digit(LPARAM parameter);
    void Channel(LPARAM parameter);
    void Recall();
    void Scan();
    void Snapshot();
    void CdMode();
    void TvFmKey();
    void ShowLivePanel(bool retune);
    // The panel of a job's input after a watch job.
    void ShowWatchPanel();

    IViewMessageHost& m_host;
    IPanelSet& m_panels;
    PanelSelection& m_selection;
    bool m_bJobRecording = false;
    // A job's capture settings are stored in place of the person's.
    bool m_bJobSettings = false;
};
