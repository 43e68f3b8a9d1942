// The board's chips behind the capture chip, as the I2C bus sees them.
#pragma once

#include "emulator/box_config.h"
#include "emulator/i2c_bus.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace quil::emu {

// The video decoder's picture controls: luminance brightness (sub-address
// 0x0A) and contrast (0x0B), chrominance saturation (0x0C) and hue (0x0D).
// The defaults are what the driver writes for its default settings
// (brightness 128, contrast 8, saturation 8, hue 128).
struct DecoderPicture {
    std::uint8_t brightness = 0x80;
    std::uint8_t contrast = 0x43;
    std::uint8_t saturation = 0x43;
    std::uint8_t hue = 0x00;
    friend bool operator==(const DecoderPicture&, const DecoderPicture&) = default;
};

// Video decoder: 32 sub-addressed registers with auto-increment.
class Saa7111 : public I2cDevice {
public:
    static constexpr std::uint8_t kAddress = 0x48;
    static constexpr std::uint8_t kStatus = 0x1F;
    static constexpr std::uint8_t kBrightness = 0x0A, kContrast = 0x0B, kSaturation = 0x0C, kHue = 0x0D;

    // A decoder nobody has set up yet shows the picture as the defaults do.
    explicit Saa7111(std::function<std::uint8_t()> status) : m_status(std::move(status))
    {
        const DecoderPicture defaults;
        m_regs[kBrightness] = defaults.brightness;
        m_regs[kContrast] = defaults.contrast;
        m_regs[kSaturation] = defaults.saturation;
        m_regs[kHue] = defaults.hue;
    }
    std::uint8_t Address() const override { return kAddress; }
    bool Select(bool read) override;
    bool Write(std::uint8_t byte) override;
    std::uint8_t Read() override;

    std::uint8_t Register(std::uint8_t sub) const { return m_regs[sub & 0x1F]; }
    // The selected input: 0 composite, 2 tuner, 5 S-video (low bits of 0x02).
    int InputMode() const { return m_regs[0x02] & 0x07; }
    DecoderPicture Picture() const
    {
        return {m_regs[kBrightness], m_regs[kContrast], m_regs[kSaturation], m_regs[kHue]};
    }

private:
    std::function<std::uint8_t()> m_status;
    std::array<std::uint8_t, 32> m_regs{};
    std::uint8_t m_pointer = 0;
    bool m_expectSub = false;
};

// TV/FM tuner: divider and control bytes in, one status byte out.
class Tuner : public I2cDevice {
public:
    static constexpr std::uint8_t kAddress = 0xC2;

    explicit Tuner(const BoxConfig& config) : m_config(config) {}
    std::uint8_t Address() const override { return kAddress; }
    bool Select(bool read) override;
    bool Write(std::uint8_t byte) override;
    std::uint8_t Read() override { return Status(); }
    void End() override;

    std::uint16_t Divider() const { return m_divider; }
    std::uint16_t Control() const { return m_control; }
    bool IsFm() const { return m_control == m_config.fmControlWord; }
    // Kilohertz the tuner receives: the picture carrier on TV, the station on FM.
    std::int64_t FrequencyKhz() const;
    // A station at the tuned frequency: TV picture, or FM carrier.
    const TvStation* TvStationTuned() const;
    const FmStation* FmStationTuned() const;
    bool HasSignal() const;
    std::uint8_t Status() const;

private:
    const BoxConfig& m_config;
    std::vector<std::uint8_t> m_pending;
    std::uint16_t m_divider = 0;
    std::uint16_t m_control = 0;
};

// Sound processor: one command per byte, a 6-byte status, and the answer
// to the stereo-decoder version probe.
class SoundProcessor : public I2cDevice {
public:
    static constexpr std::uint8_t kAddress = 0x88;
    static constexpr int kSourceFm = 0, kSourceExternal = 1, kSourceTv = 2, kSourceMute = 3;

    explicit SoundProcessor(const BoxConfig& config) : m_config(config) {}
    std::uint8_t Address() const override { return kAddress; }
    bool Select(bool read) override;
    bool Write(std::uint8_t byte) override;
    std::uint8_t Read() override;
    void End() override;

    int Source() const { return m_source; }
    int Volume() const { return m_volume; }
    int BassCode() const { return m_bass; }
    int TrebleCode() const { return m_treble; }
    // Every command byte received, in order.
    const std::vector<std::uint8_t>& Commands() const { return m_commands; }
    std::array<std::uint8_t, 6> StatusBytes() const;

private:
    const BoxConfig& m_config;
    int m_source = kSourceMute;
    int m_volume = 0;
    int m_bass = 7;
    int m_treble = 7;
    std::vector<std::uint8_t> m_commands;
    std::vector<std::uint8_t> m_transferBytes;  // bytes of the current write
    std::vector<std::uint8_t> m_lastWrite;      // bytes of the last write transfer
    std::vector<std::uint8_t> m_answer;
    std::size_t m_answerPos = 0;
};

// Stereo decoder: a few sub-addressed registers.
class Tda9840 : public I2cDevice {
public:
    static constexpr std::uint8_t kAddress = 0x84;
    std::uint8_t Address() const override { return kAddress; }
    bool Select(bool read) override;
    bool Write(std::uint8_t byte) override;
    std::uint8_t Read() override { return m_regs[m_pointer++ & 3]; }
    std::uint8_t Register(int sub) const { return m_regs[sub & 3]; }

private:
    std::array<std::uint8_t, 4> m_regs{};
    std::uint8_t m_pointer = 0;
    bool m_expectSub = false;
};

// Serial EEPROM of 256 bytes: address pointer, sequential read, page write
// and an internal write cycle during which it ignores its address.
class Eeprom : public I2cDevice {
public:
    static constexpr std::uint8_t kAddress = 0xA0;
    static constexpr int kPageSize = 8;

    Eeprom(const std::array<std::uint8_t, 256>& image, std::function<std::uint64_t()> nowUs, std::uint64_t writeCycleUs)
        : m_bytes(image), m_now(std::move(nowUs)), m_writeCycleUs(writeCycleUs)
    {
    }
    std::uint8_t Address() const override { return kAddress; }
    bool Select(bool read) override;
    bool Write(std::uint8_t byte) override;
    std::uint8_t Read() override { return m_bytes[m_pointer++]; }
    void End() override;

    const std::array<std::uint8_t, 256>& Bytes() const { return m_bytes; }
    bool WriteCycleRunning() const { return m_now() < m_busyUntil; }

private:
    std::array<std::uint8_t, 256> m_bytes;
    std::function<std::uint64_t()> m_now;
    std::uint64_t m_writeCycleUs;
    std::uint64_t m_busyUntil = 0;
    std::uint8_t m_pointer = 0;
    bool m_expectAddress = false;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> m_page;  // (offset, value) pending
};

}  // namespace quil::emu
