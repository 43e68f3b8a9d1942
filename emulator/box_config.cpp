#include "emulator/box_config.h"

namespace quil::emu {

std::array<std::uint8_t, 256> BoxConfig::DefaultEeprom()
{
    std::array<std::uint8_t, 256> e{};
    e.fill(0xFF);
    // USB header: the word 0x0004, then vendor and product, high byte first.
    e[0x00] = 0x00;
    e[0x01] = 0x04;
    e[0x02] = kVendorId >> 8;
    e[0x03] = kVendorId & 0xFF;
    e[0x04] = kProductId >> 8;
    e[0x05] = kProductId & 0xFF;
    // Board byte 1: tuner type low 1, high 0 (type 1), sound path 0.
    e[0x41] = 0x20;
    e[0x42] = 0x00;
    e[0x43] = 0x51;
    e[0x44] = 0x00;
    e[0xFE] = 0x4B;
    e[0xFF] = 0x56;
    return e;
}

BoxConfig BoxConfig::Default()
{
    BoxConfig c;
    // Channels 2, 4, 5, 7, 9, 11 and 13 of the 6 MHz broadcast plan.
    for (std::int64_t khz : {55250, 67250, 77250, 175250, 187250, 199250, 211250}) c.tvStations.push_back({khz});
    c.fmStations = {{88100, true}, {91500, false}, {97300, true}, {101700, true}, {105900, false}};
    c.eeprom = DefaultEeprom();
    return c;
}

}  // namespace quil::emu
