// Turns the channel plans into the bytes of the installed channel table.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/chantable/channel_plans.h"

namespace chantable {

// Control words of the box's tuner for its low, mid and high bands, and its
// intermediate frequency.
inline constexpr std::uint16_t kLowBandControl = 0x8EA0;
inline constexpr std::uint16_t kMidBandControl = 0x8E90;
inline constexpr std::uint16_t kHighBandControl = 0x8E30;
inline constexpr float kIntermediateMHz = 45.75f;
// Every table holds the full 150 records per band, so scans may fill up to
// channel 125 of either band.
inline constexpr int kRecordsPerBand = 150;

std::vector<std::uint8_t> BuildTableFile(const std::vector<CountryPlan>& plans);

}  // namespace chantable
