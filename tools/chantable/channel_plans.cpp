/*
 * Builds the channel plans as plain data, from runs of evenly spaced carriers and single channels
 * where the spacing is uneven. The country functions each return one band, and AllPlans pairs an
 * air and a cable band with the tuner edges and sweep range of each country. A channel's number is
 * its slot in the band and must be unique there, while its name is free text and may count
 * differently.
 */
#include "tools/chantable/channel_plans.h"

namespace chantable {

namespace {

// Channels first..last at a fixed spacing from the first carrier.
void AddRun(std::vector<PlanChannel>& band, int firstIndex, int first, int last, float firstMHz, float spacing,
            const std::string& prefix)
{
    // Slot and label advance together from separate starts. The Z run with slot 20, labels 8 to 37
    // and 224.25 MHz puts Z8 in slot 20 and Z37 in slot 49 at 224.25 + 29 * 8 = 456.25 MHz.
    for (int n = first; n <= last; ++n) {
        const int index = firstIndex + (n - first);
        band.push_back({index, firstMHz + spacing * static_cast<float>(n - first), prefix + std::to_string(n)});
    }
}

std::vector<PlanChannel> UsBroadcast()
{
    // Numbers run on where the frequencies jump, so each gap starts a new run: CH 4 lies at 67.25
    // MHz and CH 5 at 77.25.
    std::vector<PlanChannel> b;
    AddRun(b, 2, 2, 4, 55.25f, 6.0f, "CH ");
    AddRun(b, 5, 5, 6, 77.25f, 6.0f, "CH ");
    AddRun(b, 7, 7, 13, 175.25f, 6.0f, "CH ");
    AddRun(b, 14, 14, 69, 471.25f, 6.0f, "CH ");
    return b;
}

// The standard cable plan of North America (the same numbering in Taiwan).
std::vector<PlanChannel> UsCable()
{
    // Cable numbers do not follow frequency: CATV 14 at 121.25 MHz lies below CATV 7 at 175.25,
    // and CATV 95 to 99 lie lower still.
    std::vector<PlanChannel> b;
    b.push_back({1, 73.25f, "CATV 1"});
    AddRun(b, 2, 2, 4, 55.25f, 6.0f, "CATV ");
    AddRun(b, 5, 5, 6, 77.25f, 6.0f, "CATV ");
    AddRun(b, 7, 7, 13, 175.25f, 6.0f, "CATV ");
    AddRun(b, 14, 14, 22, 121.25f, 6.0f, "CATV ");
    AddRun(b, 23, 23, 36, 217.25f, 6.0f, "CATV ");
    AddRun(b, 37, 37, 62, 301.25f, 6.0f, "CATV ");
    AddRun(b, 63, 63, 94, 457.25f, 6.0f, "CATV ");
    AddRun(b, 95, 95, 99, 91.25f, 6.0f, "CATV ");
    AddRun(b, 100, 100, 125, 649.25f, 6.0f, "CATV ");
    return b;
}

std::vector<PlanChannel> JapanBroadcast()
{
    std::vector<PlanChannel> b;
    AddRun(b, 1, 1, 3, 91.25f, 6.0f, "CH ");
    AddRun(b, 4, 4, 7, 171.25f, 6.0f, "CH ");
    // CH 7 ends the run above at 189.25 MHz and CH 8 follows only 4 MHz later, so the two runs
    // cannot be joined.
    AddRun(b, 8, 8, 12, 193.25f, 6.0f, "CH ");
    AddRun(b, 13, 13, 62, 471.25f, 6.0f, "CH ");
    return b;
}

std::vector<PlanChannel> JapanCable()
{
    std::vector<PlanChannel> b;
    AddRun(b, 1, 1, 3, 91.25f, 6.0f, "CH ");
    AddRun(b, 4, 4, 7, 171.25f, 6.0f, "CH ");
    AddRun(b, 8, 8, 12, 193.25f, 6.0f, "CH ");
    AddRun(b, 13, 13, 22, 109.25f, 6.0f, "C");
    AddRun(b, 23, 23, 27, 223.25f, 6.0f, "C");
    AddRun(b, 28, 28, 63, 253.25f, 6.0f, "C");
    return b;
}

// UHF channels 21-69 of the 8 MHz European plan.
void AddEuropeanUhf(std::vector<PlanChannel>& b) { AddRun(b, 21, 21, 69, 471.25f, 8.0f, "CH "); }

std::vector<PlanChannel> WestEuropeBroadcast()
{
    std::vector<PlanChannel> b;
    b.push_back({2, 48.25f, "E2"});
    b.push_back({3, 55.25f, "E3"});
    b.push_back({4, 62.25f, "E4"});
    // VHF channels are 7 MHz apart here and UHF channels 8 MHz. Slots 13 to 20 stay unused.
    AddRun(b, 5, 5, 12, 175.25f, 7.0f, "E");
    AddEuropeanUhf(b);
    return b;
}

// Cable special channels S1-S41 of the European cable plan.
std::vector<PlanChannel> WestEuropeCable()
{
    std::vector<PlanChannel> b;
    AddRun(b, 1, 1, 10, 105.25f, 7.0f, "S");
    // S10 lies at 168.25 MHz and S11 at 231.25; the broadcast channels E5 to E12 fill the space
    // between.
    AddRun(b, 11, 11, 20, 231.25f, 7.0f, "S");
    AddRun(b, 21, 21, 41, 303.25f, 8.0f, "S");
    return b;
}

std::vector<PlanChannel> UkBroadcast()
{
    std::vector<PlanChannel> b;
    AddEuropeanUhf(b);
    return b;
}

std::vector<PlanChannel> ChinaBroadcast()
{
    std::vector<PlanChannel> b;
    AddRun(b, 1, 1, 3, 49.75f, 8.0f, "DS-");
    AddRun(b, 4, 4, 5, 77.25f, 8.0f, "DS-");
    AddRun(b, 6, 6, 12, 168.25f, 8.0f, "DS-");
    AddRun(b, 13, 13, 24, 471.25f, 8.0f, "DS-");
    AddRun(b, 25, 25, 68, 607.25f, 8.0f, "DS-");
    return b;
}

std::vector<PlanChannel> ChinaCable()
{
    std::vector<PlanChannel> b = ChinaBroadcast();
    // Relies on ChinaBroadcast listing channels 1 to 12 first, as its first 12 entries. Reordering
    // the runs there would keep the wrong channels here.
    b.resize(12);  // the VHF channels, then the cable Z channels above them
    AddRun(b, 13, 1, 7, 112.25f, 8.0f, "Z");
    AddRun(b, 20, 8, 37, 224.25f, 8.0f, "Z");
    return b;
}

std::vector<PlanChannel> FranceBroadcast()
{
    std::vector<PlanChannel> b;
    // The steps are uneven, 4.75 and then 3.25 MHz, so no run fits.
    b.push_back({2, 55.75f, "L2"});
    b.push_back({3, 60.50f, "L3"});
    b.push_back({4, 63.75f, "L4"});
    AddRun(b, 5, 5, 10, 176.0f, 8.0f, "L");
    AddEuropeanUhf(b);
    return b;
}

std::vector<PlanChannel> RussiaBroadcast()
{
    std::vector<PlanChannel> b;
    b.push_back({1, 49.75f, "R1"});
    b.push_back({2, 59.25f, "R2"});
    AddRun(b, 3, 3, 5, 77.25f, 8.0f, "R");
    AddRun(b, 6, 6, 12, 175.25f, 8.0f, "R");
    AddEuropeanUhf(b);
    return b;
}

std::vector<PlanChannel> RussiaCable()
{
    std::vector<PlanChannel> b = RussiaBroadcast();
    // Keeps R1 to R12, which RussiaBroadcast lists first, and drops the UHF channels so that their
    // slots are free for the SK runs.
    b.resize(12);
    AddRun(b, 13, 1, 8, 111.25f, 8.0f, "SK");
    // The labels skip SK9 and SK10 but the slots do not: SK8 is in slot 20 and SK11 in slot 21.
    AddRun(b, 21, 11, 19, 231.25f, 8.0f, "SK");
    return b;
}

}  // namespace

// Each sweep starts at the lowest carrier of its country's two bands, so a lower channel added to
// a plan needs a lower start here. Countries without a cable plan of their own repeat the
// broadcast one. Only Russia sets the SECAM-DK switch.
std::vector<CountryPlan> AllPlans()
{
    // Edges between the tuner's low, mid and high bands; every country's
    // sweep covers its whole plan.
    return {
        {"Taiwan(NTSC)", false, 160.0f, 454.0f, 55.25f, 801, UsBroadcast(), UsCable()},
        {"USA(NTSC)", false, 160.0f, 454.0f, 55.25f, 801, UsBroadcast(), UsCable()},
        {"Japan(NTSC)", false, 160.0f, 454.0f, 91.25f, 770, JapanBroadcast(), JapanCable()},
        {"Germany(PAL)", false, 170.0f, 454.0f, 48.25f, 863, WestEuropeBroadcast(), WestEuropeCable()},
        {"UK(PAL)", false, 170.0f, 454.0f, 471.25f, 863, UkBroadcast(), UkBroadcast()},
        {"China(PAL)", false, 160.0f, 454.0f, 49.75f, 959, ChinaBroadcast(), ChinaCable()},
        {"France(SECAM)", false, 170.0f, 454.0f, 55.75f, 863, FranceBroadcast(), FranceBroadcast()},
        {"Russia(SECAM)", true, 170.0f, 454.0f, 49.75f, 863, RussiaBroadcast(), RussiaCable()},
    };
}

}  // namespace chantable
