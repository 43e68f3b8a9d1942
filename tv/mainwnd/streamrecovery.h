// The viewer's way back from a lost device service (ended, killed, stopped):
// one state machine for every moment the loss can come (the start, the
// first-start scan, a dialog, a recording). Only the pipeline is rebuilt;
// what the windows hold stays. A rebuild is tried only after the service
// answered again, so no attempt waits on a silent service, and again on the
// next answer when it failed. The person is told once per outage; the
// failed attempts meanwhile tell nobody. What was up comes back: the
// recording layout stays the recording layout, a paused picture stays
// paused.
#pragma once

#include "platform/types.h"

enum class PictureLayout { Live, Recording };

// What the picture was when it was lost.
struct PictureState {
    PictureLayout layout = PictureLayout::Live;
    bool paused = false;
};

class StreamRecovery {
public:
    // How often the viewer looks whether the service answers again.
    static constexpr UINT kTickMs = 1000;

    bool IsLost() const { return m_lost; }
    bool IsRebuilding() const { return m_rebuilding; }
    const PictureState& Was() const { return m_was; }

    // The stream ended with an error, or the box stopped answering. True
    // when this starts an outage: the caller takes the pipeline down and
    // lets every request fail at once. An outage already running keeps what
    // was up before it (a rebuilt picture lost again is the same outage).
    bool Lose(const PictureState& was);
    // True once per outage, and not while the last outage's message is still
    // open: then the person is told.
    bool TakeMessage();
    void MessageClosed() { m_messageOpen = false; }

    // A probe of the service got an answer.
    void ServiceAnswered() { m_answered = true; }
    // What to do now (the viewer's timer, an answer, the box announced):
    // probe the service at most once a tick until it answers, then rebuild;
    // nothing while a rebuild runs or nothing is lost.
    enum class Step { Nothing, Probe, Rebuild };
    Step Next(DWORD now);

    void RebuildStarted() { m_rebuilding = true; }
    // Not back after all: the next answer tries again.
    void RebuildFailed();
    // The picture runs again: the outage is over.
    void RebuildSucceeded();
    int FailedAttempts() const { return m_failedAttempts; }

private:
    bool m_lost = false;
    bool m_answered = false;
    bool m_rebuilding = false;
    bool m_told = false;
    bool m_messageOpen = false;
    int m_failedAttempts = 0;
    bool m_probed = false;
    DWORD m_lastProbe = 0;
    PictureState m_was;
};
