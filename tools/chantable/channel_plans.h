// Broadcast and cable channel plans of the countries the installed channel
// table covers: picture-carrier frequencies from the published allocations.
#pragma once

#include <string>
#include <vector>

namespace chantable {

struct PlanChannel {
    int number;        // the channel number, also its index in the band
    float pictureMHz;  // picture carrier
    std::string name;
};

struct CountryPlan {
    std::string name;  // the table name the settings select it by
    bool secamDK;      // channels switch the decoder to SECAM-DK
    float lowMidEdgeMHz;
    float midHighEdgeMHz;
    float sweepStartMHz;
    unsigned sweepEndMHz;
    std::vector<PlanChannel> air;
    std::vector<PlanChannel> cable;
};

std::vector<CountryPlan> AllPlans();

}  // namespace chantable
