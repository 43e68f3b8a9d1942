// The emulated box: the capture chip's register file and serial engine, the
// I2C bus with the board's chips, the remote control and the snapshot button,
// and fault injection. Serves vendor requests in process, without waiting:
// time inside the box is counted in requests (about 1 ms of bus time each),
// plus whatever a test adds with AdvanceTime or lets pass on a fake clock.
// Real time is not followed, so what a test sees never depends on the
// machine's speed.
#pragma once

#include "emulator/box_config.h"
#include "emulator/chips.h"
#include "emulator/i2c_bus.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quil::emu {

// Results of a control transfer besides the byte count.
inline constexpr int kRequestStalled = -1;
inline constexpr int kNoDevice = -2;

struct VendorRequest {
    bool in = false;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
};

class Box {
public:
    static constexpr int kRegisterCount = 128;
    static constexpr std::uint8_t kReadRegister = 1;
    static constexpr std::uint8_t kWriteRegister = 0;
    static constexpr std::uint16_t kBurstIndex = 6;
    static constexpr std::uint64_t kRequestUs = 1000;
    static constexpr std::uint64_t kEepromWriteCycleUs = 5000;

    explicit Box(BoxConfig config = BoxConfig::Default());
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    // Control transfers on the default pipe: bytes transferred, or
    // kRequestStalled / kNoDevice.
    int ControlIn(std::uint8_t request, std::uint16_t value, std::uint16_t index, std::uint8_t* data,
                  std::uint16_t length);
    int ControlOut(std::uint8_t request, std::uint16_t value, std::uint16_t index, const std::uint8_t* data,
                   std::uint16_t length);

    // Alternate settings of the video interface: 0 carries no bandwidth, 1..8
    // carry decreasing packet sizes; settings above the available bandwidth
    // are refused. Returns false when refused or unplugged.
    bool SelectAlternateSetting(int setting, std::uint32_t* maxPacketSize);
    int AlternateSetting() const;
    void SetAvailableBandwidth(std::uint32_t maxPacketSize);
    static std::uint32_t PacketSizeOf(int setting);

    // State a test or the frame generator reads.
    std::uint16_t Register(int reg) const;
    void PokeRegister(int reg, std::uint16_t value);
    bool CaptureRunning() const;
    bool TransferRunning() const;
    std::vector<I2cTransfer> BusLog() const;
    void ClearBusLog();
    std::uint64_t RequestCount() const;
    const BoxConfig& Config() const { return m_config; }

    // The chips, for inspection; lock-free access is for a quiet box only.
    Saa7111& Decoder() { return m_decoder; }
    Tuner& TunerChip() { return m_tuner; }
    SoundProcessor& Sound() { return m_sound; }
    Eeprom& EepromChip() { return m_eeprom; }
    Tda9840* StereoDecoder() { return m_tda.get(); }

    // What the video input shows, read under the box's lock (safe while the
    // driver talks to the chips on another thread).
    struct VideoInputState {
        int inputMode = 0;            // decoder sub-address 0x02, low 3 bits
        bool tunerOnStation = false;  // a TV station is tuned
        std::int64_t stationKhz = 0;  // its picture carrier
    };
    VideoInputState VideoInput() const;
    // The decoder's picture controls, read under the box's lock.
    DecoderPicture DecoderPictureControls() const;

    // Remote control: the key is held for the next `reads` reads of register
    // 2 (replacing any script); QueueKey appends a step to the script, key 0
    // being no key.
    void HoldKey(std::uint8_t keyCode, int reads);
    void QueueKey(std::uint8_t keyCode, int reads);
    void ReleaseKey();
    // Snapshot button: latched until register 22 is re-armed.
    void PressSnapshotButton();

    // Time the box has seen: requests served plus explicit advances.
    std::uint64_t NowUs() const;
    void AdvanceTime(std::uint64_t ms);

    // Isochronous video: while the chip transfers (register 60 bit 15), each
    // 1 ms packet slot asks the source for up to `maxLength` bytes; the frame
    // generator installs the source. Without one, or while stopped, packets
    // are empty. A null `buffer` lets the slot go by with nobody taking its
    // packet (a host that fell behind).
    using PacketSource = std::function<std::uint32_t(std::uint8_t* buffer, std::uint32_t maxLength)>;
    void SetPacketSource(PacketSource source);
    std::uint32_t NextIsoPacket(std::uint8_t* buffer, std::uint32_t maxLength);

    // Fault injection. A failing request stalls; after `after` good requests
    // the next `count` requests fail.
    void FailRequests(int count, int after = 0);
    void FailRequestsWhen(std::function<bool(const VendorRequest&)> predicate);
    void SetNak(std::uint8_t address, bool nak);
    void Unplug();
    void Plug();
    void UnplugAfterRequests(int count);
    bool Present() const;
    // Called (outside the box's lock) on every plug change.
    void OnPlugChange(std::function<void(bool present)> listener);

private:
    bool Admit(const VendorRequest& r, bool& unplugged);  // fault gate, under m_mutex
    void ApplyPins();
    void PlayBurst(const std::uint8_t pattern[8]);
    std::uint16_t ReadRegisterLocked(int reg);
    void WriteRegisterLocked(int reg, std::uint16_t value);
    void NotifyPlug(bool present);
    std::uint8_t DecoderStatus() const;
    std::uint64_t NowUsLocked() const;

    BoxConfig m_config;
    mutable std::mutex m_mutex;
    std::array<std::uint16_t, kRegisterCount> m_regs{};
    I2cBus m_bus;
    Saa7111 m_decoder;
    Tuner m_tuner;
    SoundProcessor m_sound;
    Eeprom m_eeprom;
    std::unique_ptr<Tda9840> m_tda;

    bool m_engineScl = true;
    bool m_engineSda = true;
    std::uint64_t m_requests = 0;
    std::uint64_t m_extraUs = 0;
    mutable std::uint64_t m_fakeClockUs = 0;
    mutable std::uint32_t m_lastFakeTick = 0;
    mutable const void* m_lastFakeClock = nullptr;

    struct KeyStep {
        std::uint8_t key;
        int reads;
    };
    std::deque<KeyStep> m_keys;
    PacketSource m_packetSource;
    bool m_captureRunning = false;
    bool m_buttonLatched = false;

    int m_alternate = 0;
    std::uint32_t m_bandwidth = 1023;

    bool m_present = true;
    int m_failAfter = 0;
    int m_failCount = 0;
    int m_unplugAfter = -1;
    std::function<bool(const VendorRequest&)> m_failWhen;
    std::vector<std::function<void(bool)>> m_plugListeners;
};

}  // namespace quil::emu
