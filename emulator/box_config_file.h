// An emulated box described in a settings file, for runs without a real box:
//
//   [Stations]
//   TV=55.25 67.25 175.25      picture carriers in MHz
//   FM=88.1s 91.5 97.3s        stations in MHz; "s" marks stereo
//   [Board]
//   SoundChip=MSP3410D         Plain, MSP3410D or MSP3415D
//   TDA9840=1
//   Byte1=0x20                 EEPROM board bytes at 0x41 and 0x42
//   Byte2=0x00
//
// Anything missing or unreadable keeps the default box's value.
#pragma once

#include "emulator/box_config.h"

#include <string_view>

namespace quil::emu {

BoxConfig LoadBoxConfig(std::string_view fileName);

}  // namespace quil::emu
