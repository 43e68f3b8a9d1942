// A capture graph and capture settings for the recording panels: records
// the calls and counts frames as the test says.
#pragma once

#include "common/inifiles.h"
#include "platform/profile.h"
#include "tv/panels/recordinghost.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

class FakeRecorder : public IRecordingHost {
public:
    RecordingSettings settings;
    bool refuse = false;
    long frames = 0;
    std::vector<std::string> calls;
    std::vector<std::string> files;
    std::vector<int> savedSizes;

    RecordingSettings LoadCaptureSettings() override
    {
        // As the viewer does: the time name is read back from the file.
        RecordingSettings s = settings;
        s.FileCheck =
            GetProfileStringValue(ini::capture::kSection, ini::capture::kTimeFileName, "", ini::kSettingsFile);
        return s;
    }
    void SaveCaptureSize(int size) override { savedSizes.push_back(size); }
    // The user changes the size or format in the dialog: the viewer
    // rebuilds the graph.
    bool dialogRebuilds = false;
    void RunCaptureDialog(const std::function<void()>& beforeRebuild) override
    {
        calls.push_back("dialog");
        if (!dialogRebuilds) return;
        beforeRebuild();
        calls.push_back("rebuild");
    }
    long GetCapturedFrames() override { return frames; }
    bool StartFileCapture(const std::string& file, int, const void* who) override
    {
        files.push_back(file);
        calls.push_back("start");
        if (!refuse) owner = who;
        return !refuse;
    }
    bool RefusesStartBy(const void* who) override
    {
        if (!owner || owner == who) return false;
        calls.push_back("refused");
        return true;
    }
    void StopFileCapture(const void* who) override
    {
        calls.push_back("stop");
        if (who == owner) {
            owner = nullptr;
            ended = who;
        }
    }
    void PauseCapture(const void*, bool pause) override { calls.push_back(pause ? "pause" : "run"); }
    bool IsRecordingBy(const void* who) override { return owner && who == owner; }
    // The fake's file holds every frame counted.
    long FramesRecordedBy(const void* who) override { return who == owner || who == ended ? frames : -1; }
    GraphLayout layout = GraphLayout::Recording;
    GraphLayout Layout() override { return layout; }
    // Whose recording the graph runs; a test clears it to end it elsewhere.
    const void* owner = nullptr;
    const void* ended = nullptr;
    int Count(const std::string& name) const { return static_cast<int>(std::count(calls.begin(), calls.end(), name)); }
};
