// A receiver with stations on the 50 kHz grid and a panel whose timers run
// on the fake clock, for driving the FM radio without a box or a window.
#pragma once

#include "platform/clock.h"
#include "tv/panels/fmtuner.h"

#include <map>
#include <set>
#include <string>
#include <vector>

struct FakeFmReceiver : IFmReceiver {
    struct Call {
        int n;
        int q;
    };
    std::vector<Call> tunings;
    std::set<long> stereoGrid;  // 50 kHz units with a stereo answer
    std::set<long> tunedGrid;   // 50 kHz units IsFmTuned answers for
    std::vector<int> sources;
    int delays = 0;

    long Grid() const { return tunings.empty() ? -1 : tunings.back().n * 2L + tunings.back().q; }
    void SetFmTuning(int n, int q) override { tunings.push_back({n, q}); }
    void Delay(int units) override { delays += units; }
    void SetSoundSource(int source) override { sources.push_back(source); }
    bool IsFmStereo() override { return stereoGrid.count(Grid()) != 0; }
    bool IsFmTuned() override { return tunedGrid.count(Grid()) != 0; }
};

// Timers keyed by id with their due tick on the current clock.
struct FakeFmView : IFmView {
    std::map<UINT, DWORD> timers;
    std::vector<int> messages;
    std::vector<int> progress;
    int invalidations = 0;

    void InvalidateFrequency() override { ++invalidations; }
    void SetTimer(UINT id, UINT ms) override { timers[id] = quil::CurrentClock().TickCount() + ms; }
    void KillTimer(UINT id) override { timers.erase(id); }
    void ShowMessage(int id) override { messages.push_back(id); }
    void ScanProgress(int percent) override { progress.push_back(percent); }
};

// Fires the earliest timer (moving the fake clock to it) until `done` holds
// or no timer is left; false when the tick budget ran out first.
template <typename Tuner, typename Done>
bool RunTimers(Tuner& tuner, FakeFmView& view, quil::FakeClock& clock, Done done, int maxTicks = 20000)
{
    for (int i = 0; i < maxTicks; ++i) {
        if (done() || view.timers.empty()) return true;
        auto next = view.timers.begin();
        for (auto it = view.timers.begin(); it != view.timers.end(); ++it)
            if (static_cast<int>(it->second - next->second) < 0) next = it;
        const DWORD now = clock.TickCount();
        if (static_cast<int>(next->second - now) > 0) clock.Advance(next->second - now);
        const UINT id = next->first;
        if (id != kFmEntryTimer && id != kFmStepTimer) view.timers.erase(next);
        tuner.OnTimer(id);
    }
    return done();
}
