// The board's settings file, left by the installation and never written by
// the programs.
#pragma once

namespace quil::hwlib {

inline constexpr const char* kBoardIniFile = "MORVIX99.INI";
inline constexpr const char* kHardwareSection = "Hardware";
inline constexpr const char* kProductInfoSection = "PRODUCTINFO";

// An integer of the file, read afresh; a missing file or key gives the default.
int ReadBoardInt(const char* section, const char* key, int defaultValue);

}  // namespace quil::hwlib
