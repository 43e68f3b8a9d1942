// The sound-card lines the CD-audio panel changes: line-in and speakers are
// raised while it runs and put back at the end; the panel's level drives the
// speakers (or the auxiliary line when the speakers have no volume).
#pragma once

#include "platform/mixerctrl.h"

class CdMixer {
public:
    explicit CdMixer(IMixerSystem* system = nullptr);

    void SaveAndRaise();
    void Restore();
    void ApplyLevel(int level);
    void SetMute(bool mute);

private:
    struct Saved {
        long first = -1;
        long last = -1;
    };
    IMixerSystem& m_system;
    CMixerCtrl m_mixer;
    Saved m_lineIn;
    Saved m_speakers;
    bool m_saved = false;
};
