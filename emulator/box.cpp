/*
 * Emulates the box at the level of its USB requests: ControlIn and ControlOut read and write a
 * register file, where some registers also act on the serial bus pins, the key queue or the
 * capture state. Each request first passes Admit, which applies planned failures and unplugging
 * and counts requests; that count also moves the emulated time. m_mutex guards the state, and
 * Admit, ApplyPins, PlayBurst and the functions ending in Locked expect it to be held. Plug
 * listeners and the packet source are called with it released.
 */
#include "emulator/box.h"

#include "platform/clock.h"

#include <algorithm>

namespace quil::emu {

namespace {
constexpr std::uint16_t kPinScl = 0x0001;
constexpr std::uint16_t kPinSdaOut = 0x0002;
constexpr std::uint16_t kPinSdaIn = 0x0008;
constexpr std::uint16_t kSerialEngine = 0x0020;
constexpr std::uint16_t kRunBit = 0x8000;

// Indexed by alternate setting; setting 0 carries no packets.
constexpr std::array<std::uint32_t, 9> kPacketSizes{0, 1023, 896, 768, 640, 512, 384, 256, 128};
}  // namespace

// The EEPROM is given NowUsLocked, not NowUs, because the bus is driven with m_mutex already held.
Box::Box(BoxConfig config)
    : m_config(std::move(config)), m_decoder([this] { return DecoderStatus(); }), m_tuner(m_config), m_sound(m_config),
      m_eeprom(
          m_config.eeprom, [this] { return NowUsLocked(); }, kEepromWriteCycleUs)
{
    // The box powers up with the serial engine in charge of an idle bus.
    m_regs[1] = kSerialEngine | kPinScl | kPinSdaOut;
    m_bus.Attach(&m_decoder);
    m_bus.Attach(&m_tuner);
    m_bus.Attach(&m_sound);
    m_bus.Attach(&m_eeprom);
    if (m_config.hasTda9840) {
        m_tda = std::make_unique<Tda9840>();
        m_bus.Attach(m_tda.get());
    }
}

std::uint8_t Box::DecoderStatus() const
{
    // Bit 6 set: horizontal sync not locked (no picture); bit 5 set: 60 Hz field.
    bool signal = m_decoder.InputMode() == 2 ? m_tuner.TvStationTuned() != nullptr : m_config.externalInputsHaveSignal;
    // A signal with a 60 Hz field gives 0x21; no signal at 50 Hz gives 0x41.
    return static_cast<std::uint8_t>((signal ? 0x00 : 0x40) | (m_config.sixtyHz ? 0x20 : 0x00) | 0x01);
}

bool Box::Admit(const VendorRequest& r, bool& unplugged)
{
    unplugged = false;
    if (!m_present) return false;
    // After UnplugAfterRequests(2) two requests get past this check; the third finds zero, clears
    // m_present and is not counted. A negative value means no unplugging is planned. The caller
    // learns of it through unplugged and notifies after releasing m_mutex, which NotifyPlug takes
    // itself.
    if (m_unplugAfter == 0) {
        m_present = false;
        m_unplugAfter = -1;
        unplugged = true;
        return false;
    }
    if (m_unplugAfter > 0) --m_unplugAfter;
    ++m_requests;
    if (m_failWhen && m_failWhen(r)) return false;
    // FailRequests(2, 3) lets three requests through, refuses two, then admits again. Requests
    // refused by m_failWhen use up neither counter.
    if (m_failAfter > 0) {
        --m_failAfter;
    } else if (m_failCount > 0) {
        --m_failCount;
        return false;
    }
    return true;
}

int Box::ControlIn(std::uint8_t request, std::uint16_t value, std::uint16_t index, std::uint8_t* data,
                   std::uint16_t length)
{
    bool unplugged = false;
    int result;
    {
        std::lock_guard lock(m_mutex);
        VendorRequest r{true, request, value, index, length};
        if (!Admit(r, unplugged)) {
            // Admit may just have cleared m_present, so the request that pulls the plug already
            // answers kNoDevice.
            result = m_present ? kRequestStalled : kNoDevice;
        } else if (request != kReadRegister || index >= kRegisterCount || length < 2 || data == nullptr) {
            result = kRequestStalled;
        } else {
            std::uint16_t v = ReadRegisterLocked(index);
            // Low byte first: 0x30AB goes out as AB, 30. A longer buffer still gets only two
            // bytes.
            data[0] = static_cast<std::uint8_t>(v & 0xFF);
            data[1] = static_cast<std::uint8_t>(v >> 8);
            result = 2;
        }
    }
    if (unplugged) NotifyPlug(false);
    return result;
}

int Box::ControlOut(std::uint8_t request, std::uint16_t value, std::uint16_t index, const std::uint8_t* data,
                    std::uint16_t length)
{
    bool unplugged = false;
    int result;
    {
        std::lock_guard lock(m_mutex);
        VendorRequest r{false, request, value, index, length};
        if (!Admit(r, unplugged)) {
            result = m_present ? kRequestStalled : kNoDevice;
        } else if (request != kWriteRegister || index >= kRegisterCount) {
            result = kRequestStalled;
        } else if (index == kBurstIndex && length == 6 && data != nullptr) {
            // The first two of the eight pattern bytes travel in value, low byte first, the other
            // six in the data stage. The answer is 6 even when PlayBurst drops the burst.
            std::uint8_t pattern[8] = {static_cast<std::uint8_t>(value & 0xFF),
                                       static_cast<std::uint8_t>(value >> 8),
                                       data[0],
                                       data[1],
                                       data[2],
                                       data[3],
                                       data[4],
                                       data[5]};
            m_regs[kBurstIndex] = value;
            PlayBurst(pattern);
            result = 6;
        } else if (length == 0) {
            WriteRegisterLocked(index, value);
            result = 0;
        } else {
            result = kRequestStalled;
        }
    }
    if (unplugged) NotifyPlug(false);
    return result;
}

void Box::ApplyPins()
{
    std::uint16_t r1 = m_regs[1];
    // With the engine enabled the pins take the levels the last burst left; otherwise register 1
    // drives them directly.
    if (r1 & kSerialEngine)
        m_bus.Drive(m_engineScl, m_engineSda);
    else
        m_bus.Drive((r1 & kPinScl) != 0, (r1 & kPinSdaOut) != 0);
}

void Box::PlayBurst(const std::uint8_t pattern[8])
{
    // The engine drives the pins only while it is enabled; otherwise the
    // burst is lost, as on the chip.
    if (!(m_regs[1] & kSerialEngine)) return;
    for (int pair = 0; pair < 32; ++pair) {
        // Each byte holds four pairs, lowest bits first, with bit 0 for SDA and bit 1 for SCL.
        // 0x0B plays 3, 2, 0, 0: both high, SDA falling while SCL is high (an I2C start), then
        // both low.
        int bits = (pattern[pair / 4] >> ((pair % 4) * 2)) & 3;
        m_engineSda = (bits & 1) != 0;
        m_engineScl = (bits & 2) != 0;
        m_bus.Drive(m_engineScl, m_engineSda);
    }
}

std::uint16_t Box::ReadRegisterLocked(int reg)
{
    std::uint16_t v = m_regs[static_cast<std::size_t>(reg)];
    switch (reg) {
    // Bit 3 is the live SDA level, not the value last written, so a chip's answer can be read
    // here.
    case 1: return static_cast<std::uint16_t>((v & ~kPinSdaIn) | (m_bus.Sda() ? kPinSdaIn : 0));
    case 2: {
        std::uint16_t key = 0;
        while (!m_keys.empty() && m_keys.front().reads <= 0) m_keys.pop_front();
        if (!m_keys.empty()) {
            // The key code starts at bit 1, and each read uses up one count: after HoldKey(0x12,
            // 2) these bits read 0x24 twice, then 0.
            key = static_cast<std::uint16_t>(m_keys.front().key << 1);
            --m_keys.front().reads;
        }
        return static_cast<std::uint16_t>((v & 0xFF01) | key);
    }
    // A latched button makes bit 15 read as 0 although m_captureRunning stays true; writing the
    // run bit again clears the latch.
    case 22: return static_cast<std::uint16_t>((v & 0x7FFF) | (m_captureRunning && !m_buttonLatched ? kRunBit : 0));
    default: return v;
    }
}

void Box::WriteRegisterLocked(int reg, std::uint16_t value)
{
    m_regs[static_cast<std::size_t>(reg)] = value;
    switch (reg) {
    case 1: ApplyPins(); break;
    case 22:
        m_captureRunning = (value & kRunBit) != 0;
        if (m_captureRunning) m_buttonLatched = false;
        break;
    default: break;
    }
}

bool Box::SelectAlternateSetting(int setting, std::uint32_t* maxPacketSize)
{
    std::lock_guard lock(m_mutex);
    if (!m_present || setting < 0 || setting >= static_cast<int>(kPacketSizes.size())) return false;
    std::uint32_t size = kPacketSizes[static_cast<std::size_t>(setting)];
    // With 600 bytes available, settings 1 to 4 are refused and setting 5, at 512, is accepted. A
    // refusal keeps the old setting.
    if (size > m_bandwidth) return false;
    m_alternate = setting;
    if (maxPacketSize) *maxPacketSize = size;
    return true;
}

int Box::AlternateSetting() const
{
    std::lock_guard lock(m_mutex);
    return m_alternate;
}

void Box::SetAvailableBandwidth(std::uint32_t maxPacketSize)
{
    std::lock_guard lock(m_mutex);
    m_bandwidth = maxPacketSize;
}

std::uint32_t Box::PacketSizeOf(int setting)
{
    if (setting < 0 || setting >= static_cast<int>(kPacketSizes.size())) return 0;
    return kPacketSizes[static_cast<std::size_t>(setting)];
}

// Looks without side effects: no request is counted, no time passes, and register 2 comes back as
// stored without using up a key read.
std::uint16_t Box::Register(int reg) const
{
    std::lock_guard lock(m_mutex);
    if (reg < 0 || reg >= kRegisterCount) return 0;
    std::uint16_t v = m_regs[static_cast<std::size_t>(reg)];
    if (reg == 1) return static_cast<std::uint16_t>((v & ~kPinSdaIn) | (m_bus.Sda() ? kPinSdaIn : 0));
    if (reg == 22)
        return static_cast<std::uint16_t>((v & 0x7FFF) | (m_captureRunning && !m_buttonLatched ? kRunBit : 0));
    return v;
}

// Bypasses Admit, so it works even while unplugged, but the register's effects still happen:
// writing register 1 drives the bus.
void Box::PokeRegister(int reg, std::uint16_t value)
{
    std::lock_guard lock(m_mutex);
    if (reg < 0 || reg >= kRegisterCount) return;
    WriteRegisterLocked(reg, value);
}

bool Box::CaptureRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_captureRunning;
}

Box::VideoInputState Box::VideoInput() const
{
    std::lock_guard lock(m_mutex);
    VideoInputState state;
    state.inputMode = m_decoder.InputMode();
    // In FM mode there is no picture station, so stationKhz comes back as 0.
    const TvStation* station = m_tuner.IsFm() ? nullptr : m_tuner.TvStationTuned();
    state.tunerOnStation = station != nullptr;
    state.stationKhz = station ? station->pictureKhz : 0;
    return state;
}

DecoderPicture Box::DecoderPictureControls() const
{
    std::lock_guard lock(m_mutex);
    return m_decoder.Picture();
}

bool Box::TransferRunning() const
{
    std::lock_guard lock(m_mutex);
    return (m_regs[60] & kRunBit) != 0;
}

std::vector<I2cTransfer> Box::BusLog() const
{
    std::lock_guard lock(m_mutex);
    return {m_bus.Log().begin(), m_bus.Log().end()};
}

void Box::ClearBusLog()
{
    std::lock_guard lock(m_mutex);
    m_bus.ClearLog();
}

std::uint64_t Box::RequestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void Box::HoldKey(std::uint8_t keyCode, int reads)
{
    std::lock_guard lock(m_mutex);
    // Replaces whatever is queued, where QueueKey appends a key that shows once the earlier ones
    // have used up their reads.
    m_keys.clear();
    m_keys.push_back({keyCode, reads});
}

void Box::QueueKey(std::uint8_t keyCode, int reads)
{
    std::lock_guard lock(m_mutex);
    m_keys.push_back({keyCode, reads});
}

void Box::ReleaseKey()
{
    std::lock_guard lock(m_mutex);
    m_keys.clear();
}

void Box::SetPacketSource(PacketSource source)
{
    std::lock_guard lock(m_mutex);
    m_packetSource = std::move(source);
}

std::uint32_t Box::NextIsoPacket(std::uint8_t* buffer, std::uint32_t maxLength)
{
    PacketSource source;
    {
        std::lock_guard lock(m_mutex);
        if (!m_present || !(m_regs[60] & kRunBit) || !m_packetSource) return 0;
        maxLength = std::min(maxLength, PacketSizeOf(m_alternate));
        // Copied so that the source runs with m_mutex released and can call the Box's locking
        // methods.
        source = m_packetSource;
    }
    return maxLength == 0 ? 0 : source(buffer, maxLength);
}

void Box::PressSnapshotButton()
{
    std::lock_guard lock(m_mutex);
    m_buttonLatched = true;
}

std::uint64_t Box::NowUs() const
{
    std::lock_guard lock(m_mutex);
    return NowUsLocked();
}

// Adds up requests, AdvanceTime and the advance of a fake clock; without a fake clock, wall time
// plays no part.
std::uint64_t Box::NowUsLocked() const
{
    // A fake clock's
    // advance counts from the first time the box sees that clock.
    if (auto* fake = dynamic_cast<FakeClock*>(&CurrentClock())) {
        DWORD tick = fake->TickCount();
        // The first sight of a clock only notes its tick; going from 1000 to 1250 after that adds
        // 250000 microseconds.
        if (fake == m_lastFakeClock) m_fakeClockUs += static_cast<std::uint64_t>(tick - m_lastFakeTick) * 1000;
        m_lastFakeClock = fake;
        m_lastFakeTick = tick;
    }
    return m_requests * kRequestUs + m_extraUs + m_fakeClockUs;
}

void Box::AdvanceTime(std::uint64_t ms)
{
    std::lock_guard lock(m_mutex);
    m_extraUs += ms * 1000;
}

void Box::FailRequests(int count, int after)
{
    std::lock_guard lock(m_mutex);
    m_failCount = count;
    m_failAfter = after;
}

void Box::FailRequestsWhen(std::function<bool(const VendorRequest&)> predicate)
{
    std::lock_guard lock(m_mutex);
    // The predicate runs inside Admit with m_mutex held, so it should decide from the request
    // alone.
    m_failWhen = std::move(predicate);
}

void Box::SetNak(std::uint8_t address, bool nak)
{
    std::lock_guard lock(m_mutex);
    m_bus.SetForcedNak(address, nak);
}

void Box::Unplug()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_present) return;
        m_present = false;
    }
    NotifyPlug(false);
}

void Box::Plug()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_present) return;
        m_present = true;
        // Drops a countdown left from before, so that it cannot unplug the box again. Registers
        // keep their values across a replug.
        m_unplugAfter = -1;
    }
    NotifyPlug(true);
}

void Box::UnplugAfterRequests(int count)
{
    std::lock_guard lock(m_mutex);
    m_unplugAfter = count;
}

bool Box::Present() const
{
    std::lock_guard lock(m_mutex);
    return m_present;
}

void Box::OnPlugChange(std::function<void(bool present)> listener)
{
    std::lock_guard lock(m_mutex);
    m_plugListeners.push_back(std::move(listener));
}

void Box::NotifyPlug(bool present)
{
    std::vector<std::function<void(bool)>> listeners;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that listeners run with m_mutex free and may call the Box. They are called in
        // the order they were added.
        listeners = m_plugListeners;
    }
    for (auto& l : listeners) l(present);
}

}  // namespace quil::emu
