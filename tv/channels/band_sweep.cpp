/*
 * Walks a frequency range one step per call to Record, which takes the lock result for the current
 * frequency, tracks runs of locked steps and reports a run at the first unlocked step after it.
 */
#include "tv/channels/band_sweep.h"

BandSweep::BandSweep(float start, unsigned int end) : m_start(start), m_end(end), m_frequency(start)
{
    m_running = m_frequency < static_cast<float>(m_end);
}

int BandSweep::ProgressPercent() const
{
    const double span = static_cast<double>(m_end) - static_cast<double>(m_start);
    if (span <= 0.0) return 100;
    return static_cast<int>((static_cast<double>(m_frequency) - m_start) / span * 100.0);
}

BandSweep::Found BandSweep::Record(bool locked)
{
    Found found;
    if (locked) {
        if (m_runLength == 0) m_runStart = m_frequency;
        ++m_runLength;
    } else if (m_runLength > 0) {
        found.found = true;
        found.channel = m_channel;
        // Five locked steps from 55.0 give 5 / 2 = 2 steps up, so 55.5, the middle one.
        found.frequency = m_runStart + static_cast<float>(m_runLength / 2) * kSweepStepMHz;
        m_runLength = 0;
        // The rest of the station is not worth looking at.
        m_frequency += kSweepSkipMHz;
        ++m_channel;
    }
    m_frequency += kSweepStepMHz;
    if (m_channel > kSweepMaxChannel || !(m_frequency < static_cast<float>(m_end))) m_running = false;
    return found;
}
