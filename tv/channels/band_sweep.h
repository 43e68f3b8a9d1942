// The All Channels sweep: steps through a band in 0.25 MHz steps and takes
// the middle of every run of locked steps as the next channel's frequency.
#pragma once

inline constexpr float kSweepStepMHz = 0.25f;
inline constexpr float kSweepSkipMHz = 1.0f;
inline constexpr int kSweepMaxChannel = 125;

class BandSweep {
public:
    BandSweep(float start, unsigned int end);

    struct Found {
        bool found = false;
        int channel = 0;  // the channel that took the frequency
        float frequency = 0.0f;
    };

    bool Running() const { return m_running; }
    float Frequency() const { return m_frequency; }
    int Channel() const { return m_channel; }
    int ProgressPercent() const;
    // The tuner's answer at Frequency(); moves on to the next step.
    Found Record(bool locked);
    void Stop() { m_running = false; }

private:
    float m_start;
    unsigned int m_end;
    float m_frequency;
    int m_channel = 1;
    float m_runStart = 0.0f;
    int m_runLength = 0;
    bool m_running = true;
};
