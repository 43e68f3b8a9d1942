/*
 * Drives BandSweep with scripted lock answers and checks which stations it reports, how far it
 * jumps after each one and when it stops. The Sweep helper plays the tuner: while the sweep is
 * running it reads the frequency, decides whether a fake station covers it and hands the answer to
 * Record, which moves the sweep on. Each test builds its own sweep, so no state passes between
 * them.
 */
#include "tv/channels/band_sweep.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Both ends count as locked. The values used are multiples of 0.25, which a float holds exactly,
// so the comparisons need no tolerance.
struct Station {
    float from, to;  // the tuner locks on [from, to]
};

// Runs a sweep against a fake tuner status and lists what it found.
std::vector<BandSweep::Found> Sweep(float start, unsigned end, const std::vector<Station>& stations,
                                    int* steps = nullptr, BandSweep* out = nullptr)
{
    BandSweep sweep(start, end);
    std::vector<BandSweep::Found> found;
    int n = 0;
    while (sweep.Running()) {
        const float f = sweep.Frequency();
        bool locked = false;
        for (const Station& s : stations) locked = locked || (f >= s.from && f <= s.to);
        const auto result = sweep.Record(locked);
        if (result.found) found.push_back(result);
        ++n;
    }
    if (steps) *steps = n;
    if (out) *out = sweep;
    return found;
}

struct MidCase {
    int runLength;
    float expected;
};

class SweepMidpoint : public ::testing::TestWithParam<MidCase> {};

TEST_P(SweepMidpoint, TakesStepFloorHalf)
{
    const MidCase& c = GetParam();
    // A run of 4 locks at 55.25, 55.5, 55.75 and 56.0; half of 4 is 2 steps, giving 55.75. A run
    // of 5 gives the same, as 2.5 is cut to 2.
    const float last = 55.25f + 0.25f * static_cast<float>(c.runLength - 1);
    const auto found = Sweep(55.0f, 60, {{55.25f, last}});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].channel, 1);
    EXPECT_FLOAT_EQ(found[0].frequency, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Runs, SweepMidpoint,
                         ::testing::Values(MidCase{5, 55.75f}, MidCase{4, 55.75f}, MidCase{1, 55.25f},
                                           MidCase{2, 55.5f}));

TEST(BandSweep, SkipsTheRestOfAStationAndNumbersFromOne)
{
    // The run ends at 56.25 (first unlocked step); the sweep goes on at 57.5.
    BandSweep sweep(55.25f, 100);
    for (int i = 0; i < 4; ++i) sweep.Record(true);
    EXPECT_FLOAT_EQ(sweep.Frequency(), 56.25f);
    const auto found = sweep.Record(false);
    EXPECT_TRUE(found.found);
    EXPECT_FLOAT_EQ(sweep.Frequency(), 57.5f);
    EXPECT_EQ(sweep.Channel(), 2);

    const auto stations = Sweep(50.0f, 200, {{55.0f, 56.0f}, {56.75f, 57.25f}, {61.25f, 61.25f}, {199.0f, 300.0f}});
    ASSERT_EQ(stations.size(), 2u) << "a station right after a run is stepped over; a run at the end is never closed";
    EXPECT_FLOAT_EQ(stations[0].frequency, 55.5f);
    EXPECT_FLOAT_EQ(stations[1].frequency, 61.25f);
    EXPECT_EQ(stations[1].channel, 2);
}

TEST(BandSweep, EndConditions)
{
    int steps = 0;
    // The range given here does not matter, because Sweep overwrites the object with its finished
    // sweep.
    BandSweep done(0, 0);
    EXPECT_TRUE(Sweep(55.0f, 65, {}, &steps, &done).empty());
    // 10 MHz in steps of 0.25 MHz.
    EXPECT_EQ(steps, 40);
    EXPECT_EQ(done.ProgressPercent(), 100);

    // Stations every 2 MHz: the 125th stops the sweep although range remains.
    std::vector<Station> many;
    for (int i = 0; i < 200; ++i) many.push_back({100.0f + 2.0f * i, 100.0f + 2.0f * i});
    BandSweep full(0, 0);
    // Station 125 sits at 100 + 2 * 124 = 348 MHz, far below the end of 900.
    const auto found = Sweep(99.0f, 900, many, nullptr, &full);
    EXPECT_EQ(found.size(), 125u);
    EXPECT_EQ(full.Channel(), 126);
    EXPECT_LT(full.Frequency(), 900.0f);

    BandSweep empty(500.0f, 400);
    EXPECT_FALSE(empty.Running());
}

TEST(BandSweep, ProgressPercent)
{
    BandSweep sweep(100.0f, 200);
    EXPECT_EQ(sweep.ProgressPercent(), 0);
    // 201 steps cover 50.25 of 100 MHz, which is reported as 50.
    for (int i = 0; i < 201; ++i) sweep.Record(false);
    EXPECT_EQ(sweep.ProgressPercent(), 50);
}

}  // namespace
