// A viewer for the panels to act on: records every call by name and keeps
// the state the panels read.
#pragma once

#include "platform/profile.h"
#include "tv/panels/panelhost.h"

#include <algorithm>
#include <string>
#include <vector>

// Stands in for the viewer with public fields that a test sets beforehand and reads afterwards.
// Queries answer from these fields; actions change a field, append to a log, or both. Some actions
// leave no entry in calls, such as the volume, top-most and channel steps, so a test checks those
// by their fields.
class FakePanelHost : public IPanelHost {
public:
    int source = 0;
    bool muted = false;
    bool topMost = false;
    // Answers TunerStyle() alone; code that reads the style from the ini file, as
    // SkinChoice::Apply does, does not see it.
    int tunerStyle = 1;
    bool panelVisible = true;
    bool frameVisible = true;
    bool paused = false;
    int channel = 7;
    int group = 0;
    int groupCount = 3;
    int volume = 10;
    // 640 wide and 480 high.
    RECT frame{100, 100, 740, 580};
    std::vector<std::string> calls;
    std::vector<int> tuned;
    std::vector<std::pair<int, int>> osd;

    void Call(const std::string& name) { calls.push_back(name); }
    // Compares the whole text, and some entries carry their argument: SetVideoSource(2) is found
    // as "SetVideoSource2", not as "SetVideoSource".
    bool Called(const std::string& name) const
    {
        for (const auto& c : calls)
            if (c == name) return true;
        return false;
    }

    int VideoSource() override { return source; }
    void SetVideoSource(int s) override
    {
        source = s;
        Call("SetVideoSource" + std::to_string(s));
    }
    bool IsMuted() override { return muted; }
    bool IsTopMost() override { return topMost; }
    int TunerStyle() override { return tunerStyle; }
    bool IsPanelVisible() override { return panelVisible; }
    bool IsFrameVisible() override { return frameVisible; }
    void SetStopSnapshots(bool stop) override { Call(stop ? "StopSnapshots" : "AllowSnapshots"); }
    bool IsVideoPaused() override { return paused; }
    // The volume stays within 0 to 27, so a step up at 27 changes nothing.
    void SetVolume(bool up) override { volume = std::clamp(volume + (up ? 1 : -1), 0, 27); }
    void VolumeUp() override
    {
        // This step and the one in SetVolume add up: 10 becomes 12, while 26 stops at 27.
        volume = std::clamp(volume + 1, 0, 27);
        SetVolume(true);
    }
    void VolumeDown() override
    {
        volume = std::clamp(volume - 1, 0, 27);
        SetVolume(false);
    }
    void SetMute(bool m) override
    {
        muted = m;
        Call(m ? "SetMute1" : "SetMute0");
    }
    void ToggleMute() override
    {
        // The log entry does not tell the new state; read muted for that.
        muted = !muted;
        Call("ToggleMute");
    }
    void SetSoundSource(int s) override { Call("SoundSource" + std::to_string(s)); }
    void DrawFrameButton(int) override {}
    void DrawFrameStrip() override {}
    void ToggleTopMost() override { topMost = !topMost; }
    RECT GetFrameRect() override { return frame; }
    void MoveFrame(const RECT& r) override
    {
        frame = r;
        // The viewer sizes its recording layout from the stored size as the
        // window moves.
        sizeStoredAtMove = static_cast<int>(GetPrivateProfileInt("Capture", "VideoSize", -1, "MORVIX2K.ini"));
    }
    // Holds -1 until the first MoveFrame, and after a move when no size is stored. A test can thus
    // tell whether the size was written before the window moved.
    int sizeStoredAtMove = -1;
    void SaveWindowRect() override { Call("SaveWindowRect"); }
    void ShowFrame(bool show) override
    {
        frameVisible = show;
        Call(show ? "ShowFrame" : "HideFrame");
    }
    // Leaves frameVisible as it is, unlike ShowFrame.
    void ToggleFrame() override { Call("ToggleFrame"); }
    void EnterFullScreen() override { Call("EnterFullScreen"); }
    void LeaveFullScreenWindow() override { Call("LeaveFullScreenWindow"); }
    // Both arguments are dropped, so the log shows just that the layout was entered.
    void EnterCaptureLayout(bool, bool) override { Call("EnterCaptureLayout"); }
    void LeaveCaptureLayout() override { Call("LeaveCaptureLayout"); }
    void SetVideoStandard() override { Call("SetVideoStandard"); }
    void ShowOSD(int kind, BYTE value) override { osd.emplace_back(kind, value); }
    // Logged only: paused keeps the value the test gave it.
    void TogglePause() override { Call("TogglePause"); }
    void SnapshotToAlbum() override { Call("SnapshotToAlbum"); }
    void ToggleChannelPreview() override { Call("ToggleChannelPreview"); }
    void OpenChannelSetup() override { Call("OpenChannelSetup"); }
    void ChangeSkin(const std::string& name) override { Call("ChangeSkin " + name); }
    void TuneFm() override { Call("TuneFm"); }
    void LaunchCdPanel() override { Call("LaunchCdPanel"); }
    void PowerOff() override { Call("PowerOff"); }
    BYTE GetCurrentChannel() override { return static_cast<BYTE>(channel); }
    // The channel's name in the band the tuner is on now.
    std::string namePrefix = "Channel ";
    // Built from the channel at the time of the call, "Channel 7" at the start, so it follows
    // every tune.
    std::string GetCurrentChannelName() override { return namePrefix + std::to_string(channel); }
    void SetChannel(BYTE c) override
    {
        // Each request is kept, even one that is then ignored: SetChannel(0) adds 0 here and
        // leaves channel at 7.
        tuned.push_back(c);
        if (c >= 1 && c <= 125) channel = c;
    }
    // Steps have no limit and do not wrap at 125, and they add nothing to tuned.
    void ChannelUp() override { ++channel; }
    void ChannelDown() override { --channel; }
    void RecallChannel() override { Call("RecallChannel"); }
    void SaveGroupChannel() override { Call("SaveGroupChannel"); }
    void RestoreGroupChannel(int g) override { Call("RestoreGroupChannel" + std::to_string(g)); }
    int GetCurrentGroup() override { return group; }
    int GetGroupCount() override { return groupCount; }
    void SelectGroup(int g) override
    {
        // Takes any number without checking it against groupCount.
        group = g;
        Call("SelectGroup" + std::to_string(g));
    }
    // Every group other than 0 and 1 is "Sports", so raising groupCount gives several groups the
    // same name.
    std::string GroupName(int g) override { return g == 0 ? "TV Air" : g == 1 ? "TV Cable" : "Sports"; }
};
