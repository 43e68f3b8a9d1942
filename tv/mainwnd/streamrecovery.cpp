/*
 * Tracks an outage through a set of flags and does no work itself: the caller acts on the step
 * Next returns and reports back. RebuildStarted must follow a Rebuild step, or Next keeps
 * returning it. A failed rebuild clears the answer, so probing resumes.
 */
#include "tv/mainwnd/streamrecovery.h"

bool StreamRecovery::Lose(const PictureState& was)
{
    if (m_lost) {
        // Lost again halfway through a rebuild: wait for the next answer.
        m_answered = false;
        return false;
    }
    m_lost = true;
    m_answered = false;
    m_told = false;
    m_failedAttempts = 0;
    m_probed = false;
    m_was = was;
    return true;
}

bool StreamRecovery::TakeMessage()
{
    if (!m_lost || m_told || m_messageOpen) return false;
    m_told = true;
    m_messageOpen = true;
    return true;
}

StreamRecovery::Step StreamRecovery::Next(DWORD now)
{
    if (!m_lost || m_rebuilding) return Step::Nothing;
    if (m_answered) return Step::Rebuild;
    // The first probe goes out at once, later ones at least 1000 ms apart.
    if (m_probed && now - m_lastProbe < kTickMs) return Step::Nothing;
    m_probed = true;
    m_lastProbe = now;
    return Step::Probe;
}

void StreamRecovery::RebuildFailed()
{
    m_rebuilding = false;
    m_answered = false;
    ++m_failedAttempts;
}

void StreamRecovery::RebuildSucceeded()
{
    m_rebuilding = false;
    m_lost = false;
    m_answered = false;
}
