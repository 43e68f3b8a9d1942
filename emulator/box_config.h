// What an emulated box holds: its stations, board bytes and sound chip.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quil::emu {

struct TvStation {
    std::int64_t pictureKhz = 0;  // picture carrier
};

struct FmStation {
    std::int64_t khz = 0;
    bool stereo = false;
};

// Which chip answers the stereo-decoder version probe at the sound
// processor's address.
enum class SoundChip { Plain, Msp3410D, Msp3415D };

struct BoxConfig {
    std::vector<TvStation> tvStations;
    std::vector<FmStation> fmStations;
    SoundChip soundChip = SoundChip::Plain;
    bool hasTda9840 = false;
    bool externalInputsHaveSignal = true;
    bool sixtyHz = true;  // the decoder reports 60 Hz fields
    std::array<std::uint8_t, 256> eeprom{};

    // Tuner conventions: TV divider = (picture + IF) / 62.5 kHz; FM divider =
    // (station + 10.7 MHz) / 50 kHz, selected by the FM control word.
    std::int64_t tvIfKhz = 45750;
    std::uint16_t fmControlWord = 0x88A5;
    std::int64_t tvToleranceKhz = 125;
    // An FM station is received within a channel's half width (200 kHz
    // channels) of its carrier; its 19 kHz stereo pilot locks only close to
    // the centre, at the station's own 50 kHz grid point and its two
    // neighbours, so a scan sees one run of three stereo steps per station.
    std::int64_t fmToleranceKhz = 100;
    std::int64_t fmStereoKhz = 50;

    // Tuner status bytes; bit 2 clear means a TV signal is present.
    std::uint8_t tvSignalStatus = 0xC0;
    std::uint8_t tvNoSignalStatus = 0x44;
    std::uint8_t fmMonoStatus = 0xD0;
    std::uint8_t fmStereoStatus = 0xD2;
    std::uint8_t fmNoStationStatus = 0x44;

    // Board bytes at 0x41 and 0x42, the code word at 0x43 and the identity
    // word at 0xFE of the default EEPROM image.
    static constexpr std::uint16_t kVendorId = 0x6B2D;
    static constexpr std::uint16_t kProductId = 0x3310;

    // A convincing box: stations on several channels of the default
    // (NTSC, 6 MHz) channel plan, a few FM stations, some in stereo.
    static BoxConfig Default();
    static std::array<std::uint8_t, 256> DefaultEeprom();
};

}  // namespace quil::emu
