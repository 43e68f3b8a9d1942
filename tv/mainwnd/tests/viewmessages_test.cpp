/*
 * Drives ViewMessageHandler with the window messages for remote commands, scheduled start and
 * stop, mode switches and the graph and mixer notices, and checks what it does. Two fakes, one for
 * the panels and one for the main window, write each action into a shared Log, and a test compares
 * the joined text with one exact string, so order and count matter as much as content. The panel
 * globals live outside the fakes and must be reset before each case. The last part replaces the
 * log check with a model of the screen that records which panels are visible.
 */
#include "tv/mainwnd/viewmessages.h"

#include "common/messages.h"
#include "common/window_titles.h"
#include "tv/mainwnd/viewlogic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Gives the panel names that appear after the colon in the expected strings, so a change here
// breaks every row that mentions that panel. An empty panel becomes "None" before the switch
// dereferences it; a value outside the enumerators falls through to "?".
const char* PanelName(PanelOrNone panel)
{
    if (!panel) return "None";
    switch (*panel) {
    case PanelClass::TvBar: return "TvBar";
    case PanelClass::TvSeBar: return "TvSeBar";
    case PanelClass::VcrTvBar: return "VcrTvBar";
    case PanelClass::VcrSeBar: return "VcrSeBar";
    case PanelClass::FmBar: return "FmBar";
    case PanelClass::FullScreenBar: return "FullScreenBar";
    case PanelClass::NoFmTvBar: return "NoFmTvBar";
    case PanelClass::NoFmTvSeBar: return "NoFmTvSeBar";
    case PanelClass::NoFmVcrTvBar: return "NoFmVcrTvBar";
    case PanelClass::NoFmVcrSeBar: return "NoFmVcrSeBar";
    }
    return "?";
}

// Key codes reach the log as lower-case hex with a prefix: 37 becomes "0x25". The `#` flag leaves
// zero bare, as "0". The longest value, 0xffffffff, needs eleven characters with its terminator,
// so 16 are enough.
std::string Hex(UINT key)
{
    char text[16];
    std::snprintf(text, sizeof text, "%#x", key);
    return text;
}

// Everything the handlers do, in one log, so a table row states it exactly.
struct Log {
    std::vector<std::string> lines;
    void Add(const std::string& line) { lines.push_back(line); }
    std::string Text() const
    {
        std::string text;
        // The separator depends on the text built so far, so the first entry gets no leading
        // space: "mute" and "osd1" give "mute osd1". A log without entries gives "", which is how
        // the tests state that nothing happened.
        for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
        return text;
    }
};

class FakePanels : public IPanelSet {
public:
    // Binds the panels to the same log as the host, which is what lets one expected string show
    // how panel calls and host calls interleave.
    explicit FakePanels(Log& log) : m_log(log) {}
    // Panels that count as made. Setups fill it directly to have a panel present without a
    // "create" entry. It says nothing about visibility: Hide and DeleteAll leave it unchanged.
    std::set<PanelOrNone> existing;

    bool Exists(PanelOrNone p) override { return existing.count(p) != 0; }
    // Making a panel also records it, so a later Exists in the same case answers true and the
    // handler sees the panel it has just created.
    void Create(PanelOrNone p) override
    {
        existing.insert(p);
        Add("create", p);
    }
    void Show(PanelOrNone p) override { Add("show", p); }
    void Hide(PanelOrNone p) override { Add("hide", p); }
    void Activate(PanelOrNone p) override { Add("activate", p); }
    void DeleteAll() override { m_log.Add("delete-all"); }
    // Answers true without a log entry. The keys the remote tests look for are the ones sent to
    // the host, logged as "key:" or "preview:".
    bool KeyDown(PanelOrNone, UINT, bool) override { return true; }
    bool KeyUp(PanelOrNone, UINT) override { return true; }
    void RedrawMute(PanelOrNone p) override { Add("mute", p); }
    void UpdateChannelDisplay(PanelOrNone p, BYTE ch) override { Add("channel" + std::to_string(ch), p); }
    void UpdateAudioText(PanelOrNone p) override { Add("audio", p); }
    void ChangeSkins(const std::string&, bool) override {}
    void SwitchToVcrMode(PanelOrNone p) override
    {
        Add("to-vcr", p);
        // The live panel makes its recording twin when it switches.
        existing.insert(IsTunerPanel(p) ? (p == PanelClass::TvBar ? PanelClass::VcrTvBar : PanelClass::NoFmVcrTvBar)
                                        : (p == PanelClass::TvSeBar ? PanelClass::VcrSeBar : PanelClass::NoFmVcrSeBar));
    }
    void StartRecording(PanelOrNone p) override { Add("record", p); }
    void StopRecording(PanelOrNone p) override { Add("stop", p); }
    void SwitchToTuner(PanelOrNone p) override { Add("to-tuner", p); }
    void SwitchToSVideo(PanelOrNone p) override { Add("to-svideo", p); }
    void ToggleVideoInput(PanelOrNone p) override { Add("toggle-input", p); }
    void SwitchToFm(PanelOrNone p) override { Add("to-fm", p); }
    void ExitFullScreen() override { m_log.Add("strip-exit"); }
    void FmButtonsUp() override { m_log.Add("fm-up"); }
    void FmEnterDigit(int d) override { m_log.Add("fm-digit" + std::to_string(d)); }
    void FmCommitEntry() override { m_log.Add("fm-commit"); }
    void FmNextPreset() override { m_log.Add("fm-next"); }
    void FmPrevPreset() override { m_log.Add("fm-prev"); }
    void FmRecallPreset() override { m_log.Add("fm-recall"); }
    void FmAutoScan() override { m_log.Add("fm-scan"); }
    void FmSwitchToTvMode() override { m_log.Add("fm-to-tv"); }

    // The viewer's one panel switch, over these panels.
    PanelSetWindows windows{*this};
    // Must stay below windows, since members are initialised in declaration order and the
    // selection takes windows as its argument. m_log is bound after both, so neither constructor
    // may log through this object.
    PanelSelection selection{windows};

private:
    void Add(const std::string& what, PanelOrNone p) { m_log.Add(what + ":" + PanelName(p)); }
    Log& m_log;
};

class FakeHost : public IViewMessageHost {
public:
    explicit FakeHost(Log& log) : m_log(log) {}

    // The defaults describe a running viewer on input 0 with no panel shown. Only SetVideoSource
    // and WriteScheduleInit change these fields during a case; the other actions just log. After
    // "leave-full", for example, fullScreen is still true, and a test that needs the new state has
    // to set it.
    bool started = true;
    bool captureGraph = false;
    bool fileCapture = false;
    bool preview16 = false;
    bool fullScreen = false;
    bool paused = false;
    int tunerStyle = 1;
    // Kept apart from tunerStyle because the handler asks for the style in two ways. The mode
    // switch rows choose the panel family by changing this stored value, while the remote and
    // scheduled start rows change tunerStyle. Setting the wrong one leaves the family with FM in
    // force.
    int storedTunerStyle = 1;
    int input = 0;
    bool muted = false;
    // Independent of the panels' own set, so a row that wants a visible panel must set this flag
    // and also add the panel to existing.
    bool panelShown = false;
    bool scanRunning = false;
    std::set<std::string> windows;
    int scheduleInit = 1;
    bool settingsUnwritable = false;  // a full or read-only data folder

    void Delay(int) override {}
    bool IsStarted() override { return started; }
    bool IsCaptureGraph() override { return captureGraph; }
    bool IsFileCaptureRunning() override { return fileCapture; }
    void StopFileCapture() override { m_log.Add("stop-file"); }
    void HandleGraphEvents() override { m_log.Add("graph-events"); }
    bool IsPreview16Open() override { return preview16; }
    void PreviewKey(UINT key) override { m_log.Add("preview:" + Hex(key)); }
    void ToggleChannelPreview() override { m_log.Add("preview-toggle"); }
    bool IsFullScreen() override { return fullScreen; }
    void LeaveFullScreen() override { m_log.Add("leave-full"); }
    void CycleVideoSourceFullScreen() override { m_log.Add("cycle-full"); }
    bool IsPaused() override { return paused; }
    void TogglePaused() override { m_log.Add("pause"); }
    void ShowPausedWarning() override { m_log.Add("paused-warning"); }
    void TakeSnapshot() override { m_log.Add("snapshot"); }
    int TunerStyle() override { return tunerStyle; }
    int ReadTunerStyle() override { return storedTunerStyle; }
    int VideoSource() override { return input; }
    void SetVideoSource(int i) override
    {
        // The new input has to be stored, not just logged, because the handler chooses the panel
        // for the current input afterwards. In the composite next-group row the channel display
        // goes to TvBar once the input is 0.
        input = i;
        m_log.Add("input" + std::to_string(i));
    }
    void SetVideoStandard() override { m_log.Add("standard"); }
    void CycleVideoSource() override { m_log.Add("cycle"); }
    void TuneChannel(BYTE ch) override { m_log.Add("tune" + std::to_string(ch)); }
    // A fixed channel, which is where the "channel9:" entries in the expected strings come from.
    BYTE CurrentChannel() override { return 9; }
    void RetuneCurrentChannel() override { m_log.Add("retune"); }
    void SelectNextGroup() override { m_log.Add("next-group"); }
    void RecallChannel() override { m_log.Add("recall"); }
    bool IsAutoScanRunning() override { return scanRunning; }
    void StopAutoScan() override { m_log.Add("scan-stop"); }
    void AutoScanChannels() override { m_log.Add("scan"); }
    void RefreshChannelDisplay() override { m_log.Add("refresh"); }
    bool IsMuted() override { return muted; }
    void SetMute(bool mute) override { m_log.Add(mute ? "mute" : "unmute"); }
    void ShowOSD(int kind) override { m_log.Add("osd" + std::to_string(kind)); }
    void KeyPress(UINT key) override { m_log.Add("key:" + Hex(key)); }
    bool IsPanelShown() override { return panelShown; }
    void TogglePanel() override { m_log.Add("toggle-panel"); }
    void RedrawFrameStrip() override { m_log.Add("strip"); }
    void ShowMainWindow() override { m_log.Add("show-main"); }
    void HideMainWindow() override { m_log.Add("hide-main"); }
    void EnterCaptureLayout(bool rebuild, bool keepSize) override
    {
        // Each true argument leaves its own suffix, so a call with rebuild set and keepSize clear
        // reads "enter-capture+rebuild".
        m_log.Add(std::string("enter-capture") + (rebuild ? "+rebuild" : "") + (keepSize ? "+keep" : ""));
    }
    void LeaveCaptureLayout() override { m_log.Add("leave-capture"); }
    void PositionVideo() override { m_log.Add("position"); }
    void TuneFm() override { m_log.Add("tune-fm"); }
    void LaunchCdPanel() override { m_log.Add("cd-panel"); }
    void PumpMessages() override { m_log.Add("pump"); }
    bool WindowExists(const char* title) override { return windows.count(title) != 0; }
    void CloseWindow(const char* title, bool wait) override
    {
        // The prefix tells a close that waits for the window from one that does not. Remote
        // command 18 expects "send-close:" and the scheduled start expects "post-close:", so
        // swapping the two shows up in the log.
        m_log.Add(std::string(wait ? "send-close:" : "post-close:") + title);
    }
    void SaveScheduledCaptureSettings(int colorFormat) override
    {
        m_log.Add("save-capture" + std::to_string(colorFormat));
    }
    bool RestoreCaptureSettings() override
    {
        m_log.Add("restore-capture");
        return true;
    }
    int ReadScheduleInit() override { return scheduleInit; }
    void WriteScheduleInit(const char* value) override
    {
        // With settingsUnwritable set the attempt is still logged but the old value stays, so a
        // later ReadScheduleInit returns what was there before. The text must begin with a number,
        // or std::stoi throws.
        if (!settingsUnwritable) scheduleInit = std::stoi(value);
        m_log.Add(std::string("init=") + value);
    }
    void SetTimer(UINT id, UINT ms) override { m_log.Add("timer" + std::to_string(id) + "/" + std::to_string(ms)); }
    void DestroyWindow() override { m_log.Add("destroy"); }

private:
    Log& m_log;
};

// The panel globals are shared state; every case starts from the viewer's
// start values.
class ViewMessagesTest : public ::testing::Test {
protected:
    // googletest calls this once per test, not once per table row. The tables that build their own
    // handler therefore call it again at the top of each iteration; otherwise a row that ends in
    // the FM kind would hand PANEL_FM to the next one.
    void SetUp() override
    {
        g_nPanelKind = PANEL_TV;
        g_nPanelButtonState = 3;
        g_bDialogOpen = 0;
        g_bTvMode = 1;
    }

    // Declared first because the host and the panels keep references to it, and the handler comes
    // last because it takes both of them and the selection. Reordering these members would
    // construct one from another that is not yet built.
    Log log;
    FakeHost host{log};
    FakePanels panels{log};
    ViewMessageHandler handler{host, panels, panels.selection};
};

// ---- remote commands ------------------------------------------------------------

struct RemoteCase {
    const char* name;
    WPARAM code;
    LPARAM parameter;
    // Runs before the handler is built and may call the panels freely, since its log entries are
    // dropped. An empty function is accepted and leaves the defaults in place.
    std::function<void(FakeHost&, FakePanels&)> setup;
    // The whole log of the command. An empty string means that the command was ignored; it must
    // still be answered with 1.
    const char* expected;
};

// Runs each row on fresh fakes and a fresh handler, so nothing but the globals could pass from one
// row to the next, and the three that the setups change are reset here. g_bDialogOpen keeps the
// value from the fixture's SetUp.
void RunRemoteTable(const std::vector<RemoteCase>& cases)
{
    for (const RemoteCase& c : cases) {
        g_nPanelKind = PANEL_TV;
        g_nPanelButtonState = 3;
        g_bTvMode = 1;
        Log log;
        FakeHost host(log);
        FakePanels panels(log);
        if (c.setup) c.setup(host, panels);
        // What the setup did through the panels is not the command's.
        log.lines.clear();
        // Built on the same selection the setup used, so a panel put up with Switch is already the
        // current one when the command arrives.
        ViewMessageHandler handler(host, panels, panels.selection);
        EXPECT_EQ(handler.OnWindowMessage(WM_REMOTE_COMMAND, c.code, c.parameter), 1) << c.name;
        EXPECT_EQ(log.Text(), c.expected) << c.name;
    }
}

TEST_F(ViewMessagesTest, WithThePreviewOpenOnlyDigitsAndThePreviewKeyAct)
{
    std::vector<RemoteCase> cases;
    const auto previewOpen = [](FakeHost& h, FakePanels&) { h.preview16 = true; };
    // Every code from 1 to 18 apart from the digit and the preview key must be swallowed while the
    // preview is open, leaving the log empty. The two skipped codes have their own rows below.
    for (WPARAM code = 1; code <= 18; ++code) {
        if (code == RC_DIGIT || code == RC_PREVIEW16) continue;
        cases.push_back({"other command", code, 1, previewOpen, ""});
    }
    cases.push_back({"digit 0 selects", RC_DIGIT, 0, previewOpen, "preview:0xd"});
    // Digits steer the preview by their place on a keypad with 1 at the top left and 5 in the
    // middle. A corner sends two arrow keys, and their order is part of the check: 1 sends left
    // (0x25) then up (0x26), while 3 sends up and then right (0x27). Digit 0 sends Enter (0xd).
    cases.push_back({"digit 1 up-left", RC_DIGIT, 1, previewOpen, "preview:0x25 preview:0x26"});
    cases.push_back({"digit 2 up", RC_DIGIT, 2, previewOpen, "preview:0x26"});
    cases.push_back({"digit 3 up-right", RC_DIGIT, 3, previewOpen, "preview:0x26 preview:0x27"});
    cases.push_back({"digit 4 left", RC_DIGIT, 4, previewOpen, "preview:0x25"});
    cases.push_back({"digit 5 stays", RC_DIGIT, 5, previewOpen, ""});
    cases.push_back({"digit 6 right", RC_DIGIT, 6, previewOpen, "preview:0x27"});
    cases.push_back({"digit 7 down-left", RC_DIGIT, 7, previewOpen, "preview:0x28 preview:0x25"});
    cases.push_back({"digit 8 down", RC_DIGIT, 8, previewOpen, "preview:0x28"});
    cases.push_back({"digit 9 down-right", RC_DIGIT, 9, previewOpen, "preview:0x28 preview:0x27"});
    cases.push_back({"digit 10 is none", RC_DIGIT, 10, previewOpen, ""});
    // The key closes the preview by sending it Escape (0x1b), not by calling the toggle that opens
    // it.
    cases.push_back({"preview key closes", RC_PREVIEW16, 0, previewOpen, "preview:0x1b"});
    RunRemoteTable(cases);
}

TEST_F(ViewMessagesTest, InFmModeTheTunerCommandsGoToTheFmPanel)
{
    // FM mode needs all of this together: the family with FM, g_bTvMode at 0 and an FM panel that
    // exists. The two setups below each take one part away.
    const auto fmMode = [](FakeHost& h, FakePanels& p) {
        h.tunerStyle = 1;
        g_bTvMode = 0;
        g_nPanelKind = PANEL_FM;
        p.existing.insert(PanelClass::FmBar);
    };
    // No FmBar is made here, and the digit must then be dropped. It must not fall back to the key
    // press that the same digit causes in TV mode.
    const auto fmModeNoPanel = [](FakeHost& h, FakePanels&) {
        h.tunerStyle = 1;
        g_bTvMode = 0;
    };
    // The family without FM is never in FM mode, whatever g_bTvMode says.
    const auto noFmFamily = [](FakeHost& h, FakePanels&) {
        h.tunerStyle = 0;
        g_bTvMode = 0;
    };
    // Commands that reach the FM panel release its buttons first, hence the leading "fm-up". A
    // digit is entered and committed at once, so 3 gives "fm-digit3 fm-commit". Digit 12 is
    // rejected before the release, so not even "fm-up" is logged. Channel down, with a parameter
    // other than zero, moves to the next preset and channel up to the previous one.
    RunRemoteTable({
        {"digit", RC_DIGIT, 3, fmMode, "fm-up fm-digit3 fm-commit"},
        {"digit out of range", RC_DIGIT, 12, fmMode, ""},
        {"channel down", RC_CHANNEL, 1, fmMode, "fm-up fm-next"},
        {"channel up", RC_CHANNEL, 0, fmMode, "fm-up fm-prev"},
        {"recall", RC_RECALL, 0, fmMode, "fm-up fm-recall"},
        {"scan", RC_SCAN, 0, fmMode, "fm-up fm-scan"},
        {"volume in the FM kind", RC_VOLUME, 1, fmMode, ""},
        {"no FM panel object", RC_DIGIT, 3, fmModeNoPanel, ""},
        {"no-FM family digit", RC_DIGIT, 3, noFmFamily, "key:0x33"},
        {"no-FM family scan", RC_SCAN, 0, noFmFamily, "scan"},
    });
    EXPECT_EQ(g_nPanelButtonState, 3);
}

TEST_F(ViewMessagesTest, EachCommandActsOnTheLiveViewer)
{
    const auto none = [](FakeHost&, FakePanels&) {};
    // With the kind at PANEL_TV and the input at 0, TvBar is the panel these rows expect the
    // command to reach.
    const auto panelShown = [](FakeHost& h, FakePanels& p) {
        h.panelShown = true;
        p.existing.insert(PanelClass::TvBar);
    };
    // Codes outside the handled range are ignored, including the largest WPARAM, made from -1.
    // Exit and power share one sequence: the flag goes to 1, timer 2 is set to 1000 ms, the flag
    // goes back to 0 and the window is destroyed. Digits become character keys, so 7 is sent as
    // 0x37.
    RunRemoteTable({
        {"code 0", 0, 0, none, ""},
        {"code 19", RC_TUNER_SYSTEM, 0, none, ""},
        {"code 20", 20, 0, none, ""},
        {"huge code", static_cast<WPARAM>(-1), 0, none, ""},
        {"1 exit", RC_EXIT_SCHEDULED, 0, none, "init=1 timer2/1000 init=0 destroy"},
        {"16 power", RC_POWER, 0, none, "init=1 timer2/1000 init=0 destroy"},
        {"2 next group, no panel", RC_NEXT_GROUP, 0, none, "standard next-group refresh osd0"},
        {"2 next group, panel on composite", RC_NEXT_GROUP, 0,
         [](FakeHost& h, FakePanels& p) {
             // Both panels exist because the command touches each in turn. TvSeBar, the panel for
             // input 1, is told to switch to the tuner, and TvBar, the panel for input 0, then
             // shows the channel. The standard is set twice, before the group changes and again
             // after the input does.
             h.panelShown = true;
             h.input = 1;
             p.existing = {PanelClass::TvSeBar, PanelClass::TvBar};
         },
         "standard next-group input0 standard to-tuner:TvSeBar channel9:TvBar osd0"},
        {"2 next group, full screen on S-video", RC_NEXT_GROUP, 0,
         [](FakeHost& h, FakePanels&) {
             // In full screen the input still returns to 0, but no panel is called and the channel
             // display is not refreshed; the on-screen display alone reports the change.
             h.fullScreen = true;
             h.input = 2;
             g_nPanelKind = PANEL_FULLSCREEN;
         },
         "standard next-group input0 standard osd0"},
        {"3 next input, no panel", RC_NEXT_SOURCE, 0, none, "cycle"},
        {"3 next input, tuner panel", RC_NEXT_SOURCE, 0, panelShown, "to-svideo:TvBar"},
        {"3 next input, S-video panel", RC_NEXT_SOURCE, 0,
         [](FakeHost& h, FakePanels& p) {
             // Input 2 belongs to TvSeBar, which toggles between its inputs. From the tuner panel
             // in the row above, the same command goes to S-video instead.
             h.panelShown = true;
             h.input = 2;
             p.existing.insert(PanelClass::TvSeBar);
         },
         "toggle-input:TvSeBar"},
        {"3 next input, full screen", RC_NEXT_SOURCE, 0,
         [](FakeHost& h, FakePanels&) {
             h.fullScreen = true;
             g_nPanelKind = PANEL_FULLSCREEN;
         },
         "cycle-full osd0"},
        {"4 audio, live panel", RC_AUDIO, 0, panelShown, "audio:TvBar"},
        {"4 audio, recording panel", RC_AUDIO, 0,
         [](FakeHost&, FakePanels& p) {
             // While the recording panel is current, the audio command updates its channel display
             // and not its audio text.
             g_nPanelKind = PANEL_VCR;
             p.existing.insert(PanelClass::VcrTvBar);
         },
         "channel9:VcrTvBar"},
        {"4 audio, full screen", RC_AUDIO, 0, [](FakeHost&, FakePanels&) { g_nPanelKind = PANEL_FULLSCREEN; }, "osd1"},
        {"4 audio, no panel object", RC_AUDIO, 0, none, ""},
        {"5 digit", RC_DIGIT, 7, none, "key:0x37"},
        {"5 negative digit", RC_DIGIT, -1, none, ""},
        {"6 volume down", RC_VOLUME, 1, none, "key:0x25"},
        {"6 volume up", RC_VOLUME, 0, none, "key:0x27"},
        {"6 volume in the FM kind", RC_VOLUME, 1, [](FakeHost&, FakePanels&) { g_nPanelKind = PANEL_FM; }, ""},
        {"7 channel down", RC_CHANNEL, 5, none, "key:0x28"},
        {"7 channel up", RC_CHANNEL, 0, none, "key:0x26"},
        {"8 display", RC_DISPLAY, 0, none, "osd2"},
        {"9 recall", RC_RECALL, 0, none, "recall refresh osd0"},
        {"10 mute", RC_MUTE, 0, none, "mute osd1"},
        {"10 unmute", RC_MUTE, 0, [](FakeHost& h, FakePanels&) { h.muted = true; }, "unmute osd1"},
        {"11 scan", RC_SCAN, 0, none, "scan"},
        {"11 scan stops a running one", RC_SCAN, 0, [](FakeHost& h, FakePanels&) { h.scanRunning = true; },
         "scan-stop"},
        {"12 snapshot", RC_SNAPSHOT, 0, none, "snapshot"},
        {"12 paused", RC_SNAPSHOT, 0, [](FakeHost& h, FakePanels&) { h.paused = true; }, "paused-warning"},
        {"12 over the CD panel", RC_SNAPSHOT, 0, [](FakeHost& h, FakePanels&) { h.windows.insert(kCdPanelTitle); }, ""},
        {"12 with a recording panel", RC_SNAPSHOT, 0,
         [](FakeHost&, FakePanels& p) { p.existing.insert(PanelClass::NoFmVcrSeBar); }, ""},
        {"13 nothing", RC_NO_ACTION, 0, none, ""},
        {"14 opens the preview", RC_PREVIEW16, 0, none, "preview-toggle"},
        {"15 full screen", RC_FULL_SCREEN, 0, none, "key:0x74"},
        {"15 leaves full screen", RC_FULL_SCREEN, 0, [](FakeHost& h, FakePanels&) { h.fullScreen = true; }, "key:0x1b"},
        {"15 over the CD panel", RC_FULL_SCREEN, 0, [](FakeHost& h, FakePanels&) { h.windows.insert(kCdPanelTitle); },
         ""},
        {"17 CD mode, FM family", RC_CD_MODE, 0,
         [](FakeHost&, FakePanels& p) {
             // The handler can only ask about one panel at a time, so the order of the hides is
             // its own and not that of this set. Recording panels were not made, and no hide is
             // logged for them.
             p.existing = {PanelClass::TvBar, PanelClass::FmBar, PanelClass::TvSeBar};
         },
         "hide:TvBar hide:TvSeBar hide:FmBar cd-panel"},
        {"17 CD mode, no-FM family", RC_CD_MODE, 0,
         [](FakeHost& h, FakePanels& p) {
             h.tunerStyle = 0;
             p.existing = {PanelClass::NoFmTvBar, PanelClass::NoFmVcrTvBar};
         },
         "hide:NoFmTvBar hide:NoFmVcrTvBar cd-panel"},
        {"18 without a TV panel", RC_TV_FM_MODE, 0, none, "strip toggle-panel"},
        {"18 FM family in TV mode", RC_TV_FM_MODE, 0,
         [](FakeHost& h, FakePanels& p) {
             // Goes through the selection because filling existing alone would not make the panel
             // the current one. The row above shows the difference: without a current TV panel,
             // command 18 toggles the window's panel.
             p.selection.Switch(PanelClass::TvBar);
             h.windows.insert(kCdPanelTitle);
         },
         "to-fm:TvBar send-close:QuilCD"},
        {"18 FM family in FM mode", RC_TV_FM_MODE, 0,
         [](FakeHost&, FakePanels& p) {
             // The globals start in TV mode, so it is the second switch that brings the viewer
             // into FM mode. The command then calls the FM panel's own way back and leaves the TV
             // panel alone.
             p.selection.Switch(PanelClass::TvBar);
             p.selection.Switch(PanelClass::FmBar);
         },
         "fm-to-tv"},
        {"18 no-FM family", RC_TV_FM_MODE, 0,
         [](FakeHost& h, FakePanels& p) {
             // This family has no FM panel to go to, so command 18 returns from the recording
             // panel to the live one. Both were made by the switches, which is why the log shows
             // the live panel instead of creating it.
             h.tunerStyle = 0;
             p.selection.Switch(PanelClass::NoFmTvBar);
             p.selection.Switch(PanelClass::NoFmVcrTvBar);
         },
         "show-main hide:NoFmVcrTvBar show:NoFmTvBar activate:NoFmTvBar leave-capture retune"},
    });
}

TEST_F(ViewMessagesTest, RemoteCommandEighteenLeavesThePanelsIdle)
{
    // The fixture starts g_nPanelButtonState at 3, so reading 0 afterwards proves that the command
    // wrote it.
    handler.OnRemoteCommand(RC_TV_FM_MODE, 0);
    EXPECT_EQ(g_nPanelButtonState, 0);
}

// ---- scheduled start and stop ------------------------------------------------------

TEST_F(ViewMessagesTest, ScheduledStartIsIgnoredUntilTheViewerRuns)
{
    // The message is still answered with 1, the same result as a start that was carried out, so
    // the return value alone does not tell the two apart.
    host.started = false;
    EXPECT_EQ(handler.OnWindowMessage(WM_SCHEDULE_START, 0, 12), 1);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(ViewMessagesTest, ScheduledStartRefusesWhileADialogIsOpen)
{
    g_bDialogOpen = 1;
    // An open dialog is the one case here that answers -1. The refusal comes before any action: no
    // input is set, nothing is saved and no job is noted as recording.
    EXPECT_EQ(handler.OnScheduleStart(EncodeScheduleRecordWParam(30, ScheduleQuality::Compressed), 12), -1);
    EXPECT_EQ(log.Text(), "");
    EXPECT_FALSE(handler.IsJobRecording());

    // A state that must be left first takes precedence over the dialog.
    host.fullScreen = true;
    // The dialog is still open for this call. Full screen alone turns the refusal into a complete
    // start, from leaving full screen to showing the panel.
    EXPECT_EQ(handler.OnScheduleStart(0, 12), 1);
    EXPECT_EQ(log.Text(), "leave-full input0 standard tune12 show-main create:TvBar activate:TvBar pump");
}

TEST_F(ViewMessagesTest, ScheduledStartTable)
{
    struct Case {
        const char* name;
        // Zero asks for a job that only shows a channel. The rows that record build the value with
        // EncodeScheduleRecordWParam, and its quality reappears in the log: Compressed as
        // "save-capture0", Uncompressed as "save-capture1".
        WPARAM wParam;
        // Selects the source. 5, 7 and 12 choose input 0 and tune that channel; 0 and 126 choose
        // input 0 but tune nothing; 200 chooses input 1 and 300 input 2.
        LPARAM lParam;
        std::function<void(FakeHost&, FakePanels&)> setup;
        const char* expected;
        bool recording;
    };
    const auto none = [](FakeHost&, FakePanels&) {};
    // The order is the same throughout: leave whatever is in the way, set input and standard,
    // tune, show the main window, then bring up the panel. Watch jobs finish by pumping messages.
    // Recording jobs save the capture settings after tuning and finish by starting the recording.
    const std::vector<Case> cases{
        {"watch job from full screen", 0, 12, [](FakeHost& h, FakePanels&) { h.fullScreen = true; },
         "leave-full input0 standard tune12 show-main create:TvBar activate:TvBar pump", false},
        {"watch job with the TV panel made", 0, 12,
         [](FakeHost&, FakePanels& p) { p.existing.insert(PanelClass::TvBar); },
         "input0 standard tune12 show-main show:TvBar activate:TvBar pump", false},
        {"channel 0 tunes nothing", 0, 0, none, "input0 standard show-main create:TvBar activate:TvBar pump", false},
        {"channel 126 tunes nothing", 0, 126, none, "input0 standard show-main create:TvBar activate:TvBar pump",
         false},
        {"paused video resumes", 0, 200, [](FakeHost& h, FakePanels&) { h.paused = true; },
         "pause input1 standard show-main create:TvSeBar activate:TvSeBar pump", false},
        {"preview closes", 0, 5, [](FakeHost& h, FakePanels&) { h.preview16 = true; },
         "preview:0x1b input0 standard tune5 show-main create:TvBar activate:TvBar pump", false},
        {"running file capture stops", 0, 5,
         [](FakeHost& h, FakePanels&) {
             // The kind is still PANEL_TV, so there is no recording panel to ask and only the file
             // capture itself is stopped.
             h.captureGraph = true;
             h.fileCapture = true;
         },
         "stop-file input0 standard tune5 show-main create:TvBar activate:TvBar pump", false},
        {"a panel's recording stops through that panel", 0, 5,
         [](FakeHost& h, FakePanels& p) {
             // With the recording panel current, that panel is told to stop before the file
             // capture is. Moving to the live panel then also hides it and leaves the capture
             // layout.
             h.captureGraph = true;
             h.fileCapture = true;
             g_nPanelKind = PANEL_VCR;
             p.existing.insert(PanelClass::VcrTvBar);
         },
         "stop:VcrTvBar stop-file input0 standard tune5 show-main hide:VcrTvBar create:TvBar activate:TvBar "
         "leave-capture pump",
         false},
        {"uncompressed from S-video", EncodeScheduleRecordWParam(60, ScheduleQuality::Uncompressed), 300,
         [](FakeHost&, FakePanels& p) { p.existing.insert(PanelClass::TvSeBar); },
         "input2 standard save-capture1 show-main to-vcr:TvSeBar record:VcrSeBar", true},
        {"compressed from the tuner, CD panel up", EncodeScheduleRecordWParam(30, ScheduleQuality::Compressed), 7,
         [](FakeHost& h, FakePanels& p) {
             // The CD panel is asked to close without waiting, after the settings are saved and
             // before the main window is shown.
             h.windows.insert(kCdPanelTitle);
             p.existing.insert(PanelClass::TvBar);
         },
         "input0 standard tune7 save-capture0 post-close:QuilCD show-main to-vcr:TvBar record:VcrTvBar", true},
        {"no-FM family makes its live panel", EncodeScheduleRecordWParam(30, ScheduleQuality::Compressed), 200,
         [](FakeHost& h, FakePanels&) { h.tunerStyle = 0; },
         "input1 standard save-capture0 show-main create:NoFmTvSeBar activate:NoFmTvSeBar to-vcr:NoFmTvSeBar "
         "record:NoFmVcrSeBar",
         true},
        {"no-FM family in the FM kind records nothing", EncodeScheduleRecordWParam(30, ScheduleQuality::Compressed), 7,
         [](FakeHost& h, FakePanels&) {
             // Input, channel and capture settings are still applied, but the start ends there:
             // the main window is not shown, no panel is touched and IsJobRecording stays false.
             h.tunerStyle = 0;
             g_nPanelKind = PANEL_FM;
         },
         "input0 standard tune7 save-capture0", false},
    };
    for (const Case& c : cases) {
        SetUp();
        Log caseLog;
        FakeHost caseHost(caseLog);
        FakePanels casePanels(caseLog);
        // Called without a check, so each row must supply a function; an empty one would throw.
        // Its log entries are not cleared either, so these setups write state directly and do not
        // call the panels.
        c.setup(caseHost, casePanels);
        ViewMessageHandler caseHandler(caseHost, casePanels, casePanels.selection);
        EXPECT_EQ(caseHandler.OnWindowMessage(WM_SCHEDULE_START, c.wParam, c.lParam), 1) << c.name;
        EXPECT_EQ(caseLog.Text(), c.expected) << c.name;
        EXPECT_EQ(caseHandler.IsJobRecording(), c.recording) << c.name;
    }
}

TEST_F(ViewMessagesTest, ScheduledStopClosesOnlyAViewerTheJobStarted)
{
    // The job's own recording stops and the viewer the user had open stays.
    panels.existing.insert(PanelClass::TvBar);
    handler.OnScheduleStart(EncodeScheduleRecordWParam(30, ScheduleQuality::Compressed), 7);
    // The fake's switch to recording changes neither the graph flag nor the panel kind, so both
    // are set by hand to the state of a running recording. The flag at 0 below means that the
    // viewer was already open before the job.
    host.captureGraph = true;
    g_nPanelKind = PANEL_VCR;
    host.scheduleInit = 0;
    log.lines.clear();
    // The first stop ends the job. The handler then forgets it, so the second stop finds the same
    // recording state but only sets the timer.
    EXPECT_EQ(handler.OnWindowMessage(WM_SCHEDULE_STOP, 0, 0), 1);
    // The person's settings back, and the recording layout built in them.
    EXPECT_EQ(log.Text(), "stop:VcrTvBar restore-capture enter-capture+rebuild timer2/1000");

    // A stop for a job this viewer never started leaves the user's own
    // recording running.
    log.lines.clear();
    EXPECT_EQ(handler.OnScheduleStop(0, 0), 1);
    EXPECT_EQ(log.Text(), "timer2/1000");

    // Started for the job: the recording stops and the viewer closes.
    host.scheduleInit = 1;
    // No job is remembered any more, so the settings are not restored this time. The flag at 1 is
    // enough to stop the recording and close the window.
    log.lines.clear();
    EXPECT_EQ(handler.OnScheduleStop(0, 0), 1);
    EXPECT_EQ(log.Text(), "stop:VcrTvBar timer2/1000 init=0 destroy");
}

// The exit and power keys ask for the close themselves: a data folder where
// the flag cannot be written (full, read-only) does not keep the viewer
// open, and the user's own recording stops first. The tray companion's stop
// still goes by the flag, which says whether the job started the viewer.
TEST_F(ViewMessagesTest, ExitKeysCloseEvenWhereTheFlagCannotBeWritten)
{
    for (WPARAM key : {static_cast<WPARAM>(RC_EXIT_SCHEDULED), static_cast<WPARAM>(RC_POWER)}) {
        // Adds the key code to a failure message, since both keys run the same assertions.
        SCOPED_TRACE(key);
        // "init=1" is logged but the stored flag stays 0, so a close that depended on reading the
        // flag back would not reach "destroy".
        host.settingsUnwritable = true;
        host.scheduleInit = 0;
        host.captureGraph = true;
        g_nPanelKind = PANEL_VCR;
        panels.existing.insert(PanelClass::VcrTvBar);
        log.lines.clear();
        EXPECT_EQ(handler.OnWindowMessage(WM_REMOTE_COMMAND, key, 0), 1);
        EXPECT_EQ(log.Text(), "init=1 stop:VcrTvBar timer2/1000 init=0 destroy");
    }
    log.lines.clear();
    // The flag is still 0 because the writes above were dropped, and captureGraph is still true.
    // The scheduled stop therefore leaves both the recording and the window alone, in contrast to
    // the two keys.
    EXPECT_EQ(handler.OnWindowMessage(WM_SCHEDULE_STOP, 0, 0), 1);
    EXPECT_EQ(log.Text(), "timer2/1000");
}

TEST_F(ViewMessagesTest, ScheduledStopClosesTheOpenPreview)
{
    // Even when the viewer stays open, the preview is closed with Escape before the timer is set.
    host.preview16 = true;
    host.scheduleInit = 0;
    handler.OnScheduleStop(0, 0);
    EXPECT_EQ(log.Text(), "preview:0x1b timer2/1000");
}

// ---- mode switch and the rest ---------------------------------------------------

TEST_F(ViewMessagesTest, ModeSwitchTable)
{
    struct Case {
        const char* name;
        WPARAM code;
        std::function<void(FakeHost&, FakePanels&)> setup;
        const char* expected;
        // The globals expected afterwards. Ignored rows must leave the fixture's PANEL_TV and 1. A
        // recording panel still counts as TV mode, so tvMode is 0 only in the FM rows.
        int kind;
        int tvMode;
    };
    const auto none = [](FakeHost&, FakePanels&) {};
    // Whether the panel already exists decides how much follows. An existing TV panel is shown,
    // then the capture layout is left and the channel retuned; a new one is just created and
    // activated. A new recording panel likewise skips the layout and the retune but still
    // positions the video. FM hides the main window and tunes in both cases.
    const std::vector<Case> cases{
        {"TV, panel made", MS_TV_PANEL, [](FakeHost&, FakePanels& p) { p.existing.insert(PanelClass::TvBar); },
         "show-main show:TvBar activate:TvBar leave-capture retune", PANEL_TV, 1},
        {"TV on composite, no panel yet", MS_TV_PANEL, [](FakeHost& h, FakePanels&) { h.input = 1; },
         "show-main create:TvSeBar activate:TvSeBar", PANEL_TV, 1},
        {"recording, panel made", MS_VCR_PANEL,
         [](FakeHost&, FakePanels& p) { p.existing.insert(PanelClass::VcrTvBar); },
         "show-main show:VcrTvBar activate:VcrTvBar enter-capture+rebuild retune position", PANEL_VCR, 1},
        {"recording, no-FM family from settings", MS_VCR_PANEL,
         [](FakeHost& h, FakePanels&) { h.storedTunerStyle = 0; },
         "show-main create:NoFmVcrTvBar activate:NoFmVcrTvBar position", PANEL_VCR, 1},
        {"FM", MS_FM_PANEL, none, "hide-main create:FmBar activate:FmBar tune-fm", PANEL_FM, 0},
        {"FM, panel made", MS_FM_PANEL, [](FakeHost&, FakePanels& p) { p.existing.insert(PanelClass::FmBar); },
         "hide-main show:FmBar activate:FmBar tune-fm", PANEL_FM, 0},
        {"FM without the FM family", MS_FM_PANEL, [](FakeHost& h, FakePanels&) { h.storedTunerStyle = 0; }, "",
         PANEL_TV, 1},
        {"below the table", MS_TV_PANEL - 1, none, "", PANEL_TV, 1},
        {"above the table", MS_VCR_PANEL + 1, none, "", PANEL_TV, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        Log caseLog;
        FakeHost caseHost(caseLog);
        FakePanels casePanels(caseLog);
        c.setup(caseHost, casePanels);
        ViewMessageHandler caseHandler(caseHost, casePanels, casePanels.selection);
        EXPECT_EQ(caseHandler.OnWindowMessage(WM_MODE_SWITCH, c.code, 0), 1) << c.name;
        EXPECT_EQ(caseLog.Text(), c.expected) << c.name;
        EXPECT_EQ(g_nPanelKind, c.kind) << c.name;
        EXPECT_EQ(g_bTvMode, c.tvMode) << c.name;
    }
}

// ---- which panel shows after each road --------------------------------------------

// Panels on a screen: what is made and what shows. The panels' own switches
// go through the one selection, as the real panels' do.
class ScreenPanels : public NoPanels {
public:
    // Keeps a reference to the host's input, not a copy, so a source change during a message is
    // seen by the switch back from FM. The host must outlive this object.
    explicit ScreenPanels(const int& input) : m_input(input) {}
    std::set<PanelClass> made;
    // Can hold several panels at once, which is how a panel left behind by a switch is noticed.
    // Show, Hide and Create dereference their argument and need a real panel.
    std::set<PanelClass> shown;
    PanelSetWindows windows{*this};
    PanelSelection selection{windows};

    bool Exists(PanelOrNone p) override { return p && made.count(*p) != 0; }
    void Create(PanelOrNone p) override
    {
        made.insert(*p);
        shown.insert(*p);
    }
    void Show(PanelOrNone p) override { shown.insert(*p); }
    void Hide(PanelOrNone p) override { shown.erase(*p); }
    void SwitchToVcrMode(PanelOrNone live) override
    {
        // Switching through the selection comes back into Create, Show and Hide on this same
        // object, and that is what updates the sets. Only the family with FM is modelled, so any
        // panel other than TvBar leads to VcrSeBar.
        selection.Switch(live == PanelClass::TvBar ? PanelClass::VcrTvBar : PanelClass::VcrSeBar);
    }
    void SwitchToFm(PanelOrNone) override { selection.Switch(PanelClass::FmBar); }
    void FmSwitchToTvMode() override { selection.Switch(m_input == 0 ? PanelClass::TvBar : PanelClass::TvSeBar); }
    void SwitchToTuner(PanelOrNone p) override
    {
        // A recording panel stays a recording panel: VcrSeBar moves to VcrTvBar, and any other
        // panel moves to TvBar.
        selection.Switch(p == PanelClass::VcrSeBar ? PanelClass::VcrTvBar : PanelClass::TvBar);
    }

private:
    const int& m_input;
};

// The window's panel button as the viewer's: it shows the panel of the kind.
class ScreenHost : public FakeHost {
public:
    using FakeHost::FakeHost;
    // Null until the test fills it in. The panels need the host's input to be constructed, so the
    // host comes first and cannot receive them in its constructor.
    ScreenPanels* panels = nullptr;
    // Replaces the logging version, so "toggle-panel" does not appear in these logs. The result of
    // ChoosePanel is dereferenced, so the current kind must map to a panel.
    void TogglePanel() override
    {
        if (!panels->selection.PanelUp())
            panels->selection.Switch(*ChoosePanel(g_nPanelKind, input, tunerStyle));
        else
            panels->selection.PanelDown();
    }
};

TEST_F(ViewMessagesTest, EveryRoadLeavesExactlyItsPanelOnTheScreen)
{
    enum class StartState { Live, Fm, TunerRecording, VideoRecording, Video, PanelDown, Stranded };
    struct Road {
        const char* name;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    // The names also select the expected result further down. A name that matches no branch there
    // expects an empty screen, which is right for remote 17 alone, since it hides every panel. The
    // last parameter picks the source as in the scheduled start table: 4 is a tuner channel and
    // 200 is input 1.
    const Road roads[] = {
        {"remote 18", WM_REMOTE_COMMAND, RC_TV_FM_MODE, 0},
        {"remote 17", WM_REMOTE_COMMAND, RC_CD_MODE, 0},
        {"1025", WM_MODE_SWITCH, MS_TV_PANEL, 0},
        {"1026", WM_MODE_SWITCH, MS_FM_PANEL, 0},
        {"1027", WM_MODE_SWITCH, MS_VCR_PANEL, 0},
        {"record job", WM_SCHEDULE_START, EncodeScheduleRecordWParam(1, ScheduleQuality::Compressed), 4},
        {"composite record job", WM_SCHEDULE_START, EncodeScheduleRecordWParam(1, ScheduleQuality::Compressed), 200},
        {"watch job", WM_SCHEDULE_START, 0, 4},
    };
    // Seven starting states by eight roads make 56 combinations, each on its own host, panels and
    // handler.
    for (StartState start : {StartState::Live, StartState::Fm, StartState::TunerRecording, StartState::VideoRecording,
                             StartState::Video, StartState::PanelDown, StartState::Stranded}) {
        for (const Road& road : roads) {
            SetUp();
            Log caseLog;
            ScreenHost caseHost(caseLog);
            ScreenPanels screen(caseHost.input);
            caseHost.panels = &screen;
            ViewMessageHandler caseHandler(caseHost, screen, screen.selection);
            const bool video = start == StartState::VideoRecording || start == StartState::Video;
            // Set before the panels are switched, so the input agrees with the panel that the
            // starting state puts up.
            caseHost.input = video ? 1 : 0;
            switch (start) {
            case StartState::Live: screen.selection.Switch(PanelClass::TvBar); break;
            case StartState::Fm:
                screen.selection.Switch(PanelClass::TvBar);
                screen.selection.Switch(PanelClass::FmBar);
                break;
            case StartState::TunerRecording:
                screen.selection.Switch(PanelClass::TvBar);
                screen.selection.Switch(PanelClass::VcrTvBar);
                break;
            case StartState::VideoRecording: screen.selection.Switch(PanelClass::VcrSeBar); break;
            case StartState::Video: screen.selection.Switch(PanelClass::TvSeBar); break;
            // TvBar remains made and is only taken down, so a road has to show it again.
            case StartState::PanelDown:
                screen.selection.Switch(PanelClass::TvBar);
                screen.selection.PanelDown();
                break;
            case StartState::Stranded:
                // What the older roads left: the composite recording panel
                // under the live TV panel.
                screen.selection.Switch(PanelClass::TvBar);
                // Written straight into the sets, past the selection, which still regards TvBar as
                // the one panel up. A road that hides only the current panel would leave this one
                // visible and fail.
                screen.made.insert(PanelClass::VcrSeBar);
                screen.shown.insert(PanelClass::VcrSeBar);
                break;
            }
            // Reads the kind left by the switches above, so it is true for the two recording
            // starts and false for the others.
            caseHost.captureGraph = g_nPanelKind == PANEL_VCR;
            const PanelClass live = video ? PanelClass::TvSeBar : PanelClass::TvBar;
            const PanelClass recording = video ? PanelClass::VcrSeBar : PanelClass::VcrTvBar;
            std::set<PanelClass> expected;
            const std::string name = road.name;
            // Command 18 toggles. From FM it returns to TvBar, with the panel down it brings TvBar
            // back, and from the other five states it goes to FM, recordings included.
            if (name == "remote 18")
                expected = {start == StartState::Fm || start == StartState::PanelDown ? PanelClass::TvBar
                                                                                      : PanelClass::FmBar};
            else if (name == "1025")
                expected = {live};
            else if (name == "1026")
                expected = {PanelClass::FmBar};
            else if (name == "1027")
                expected = {recording};
            else if (name == "record job")
                expected = {PanelClass::VcrTvBar};
            else if (name == "composite record job")
                expected = {PanelClass::VcrSeBar};
            else if (name == "watch job")
                expected = {PanelClass::TvBar};
            // The number is the position in StartState, so "1 / remote 18" means the FM start.
            const std::string what = std::to_string(static_cast<int>(start)) + " / " + name;

            caseHandler.OnWindowMessage(road.msg, road.wParam, road.lParam);

            // Compares the whole set, so a second visible panel fails just as a missing one does.
            EXPECT_EQ(screen.shown, expected) << what << ": " << caseLog.Text();
            // Empty only for remote 17, where no panel is left from which to derive the kind and
            // mode. Otherwise the set has a single member and the globals must agree with it.
            if (!expected.empty()) {
                EXPECT_EQ(g_nPanelKind, PanelKindOf(*expected.begin())) << what;
                EXPECT_EQ(g_bTvMode, *expected.begin() == PanelClass::FmBar ? 0 : 1) << what;
                EXPECT_TRUE(screen.selection.PanelUp()) << what;
            }
        }
    }
}

TEST_F(ViewMessagesTest, GraphMixerAndUnknownMessages)
{
    EXPECT_EQ(handler.OnWindowMessage(WM_GRAPH_NOTIFY, 0, 0), 1);
    // The mixer message is answered with 1 but leaves no entry, while the unhandled message below
    // returns 0. The single "graph-events" at the end covers all three calls.
    EXPECT_EQ(handler.OnWindowMessage(MM_MIXM_CONTROL_CHANGE, 5, 6), 1);
    EXPECT_EQ(handler.OnWindowMessage(WM_ALBUM_QUIT, 0, 0), 0);
    EXPECT_EQ(log.Text(), "graph-events");
}

}  // namespace
