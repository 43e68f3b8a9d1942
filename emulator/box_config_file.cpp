/*
 * Builds an emulated box by starting from the default one and overwriting what the settings file
 * supplies. LoadBoxConfig passes station and board byte texts through parsers that report failure
 * instead of substituting a value. A station entry that is present replaces the whole default
 * list, while a rejected board byte leaves its default in place.
 */
#include "emulator/box_config_file.h"

#include "platform/profile.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

namespace quil::emu {

namespace {
// "88.1" -> 88100; nothing for text that is not a positive frequency.
bool ParseMhz(const std::string& text, std::int64_t* khz)
{
    char* end = nullptr;
    double mhz = std::strtod(text.c_str(), &end);
    // Writing !(mhz > 0.0) also rejects a NaN, which strtod can return and which would pass a
    // plain mhz <= 0.0 test.
    if (end == text.c_str() || *end != '\0' || !(mhz > 0.0) || mhz > 2000.0) return false;
    *khz = std::llround(mhz * 1000.0);
    return true;
}

std::vector<std::string> Tokens(const std::string& list)
{
    std::string spaced = list;
    for (char& c : spaced)
        if (c == ',' || c == ';') c = ' ';
    std::istringstream in(spaced);
    std::vector<std::string> out;
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

// Base 0 accepts decimal, hex and octal: 0x20 gives 32, 010 gives 8. On failure *value is
// untouched.
bool ParseByte(const std::string& text, std::uint8_t* value)
{
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || v < 0 || v > 255) return false;
    *value = static_cast<std::uint8_t>(v);
    return true;
}
}  // namespace

BoxConfig LoadBoxConfig(std::string_view fileName)
{
    BoxConfig c = BoxConfig::Default();
    // The \x01 default tells an absent key from one that is present but empty.
    const std::string tv = GetProfileStringValue("Stations", "TV", "\x01", fileName);
    if (tv != "\x01") {
        c.tvStations.clear();
        for (const std::string& t : Tokens(tv)) {
            std::int64_t khz = 0;
            if (ParseMhz(t, &khz)) c.tvStations.push_back({khz});
        }
    }
    const std::string fm = GetProfileStringValue("Stations", "FM", "\x01", fileName);
    if (fm != "\x01") {
        c.fmStations.clear();
        // Taken by copy so the suffix can be cut before parsing: 97.3s is stored as 97300 with
        // stereo set.
        for (std::string t : Tokens(fm)) {
            bool stereo = !t.empty() && (t.back() == 's' || t.back() == 'S');
            if (stereo) t.pop_back();
            std::int64_t khz = 0;
            if (ParseMhz(t, &khz)) c.fmStations.push_back({khz, stereo});
        }
    }
    const std::string chip = GetProfileStringValue("Board", "SoundChip", "", fileName);
    if (chip == "MSP3410D")
        c.soundChip = SoundChip::Msp3410D;
    else if (chip == "MSP3415D")
        c.soundChip = SoundChip::Msp3415D;
    else if (chip == "Plain")
        c.soundChip = SoundChip::Plain;
    c.hasTda9840 = GetPrivateProfileInt("Board", "TDA9840", c.hasTda9840 ? 1 : 0, std::string(fileName).c_str()) != 0;
    std::uint8_t b = 0;
    if (ParseByte(GetProfileStringValue("Board", "Byte1", "", fileName), &b)) c.eeprom[0x41] = b;
    if (ParseByte(GetProfileStringValue("Board", "Byte2", "", fileName), &b)) c.eeprom[0x42] = b;
    return c;
}

}  // namespace quil::emu
