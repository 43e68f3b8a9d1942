/*
 * Decodes I2C traffic from the levels of the two lines and plays the answering chips. Drive splits
 * a pin write into single-line changes: a data change under a high clock becomes a start or stop,
 * while clock edges go to OnRise, which samples, and OnFall, which calls the chip and sets its
 * side of the data line. The phase and the clock count carry the state from edge to edge, and the
 * log's last entry records the transfer under way.
 */
#include "emulator/i2c_bus.h"

#include <algorithm>

namespace quil::emu {

namespace {
constexpr std::size_t kLogLimit = 4096;
}

void I2cBus::Attach(I2cDevice* device) { m_devices.push_back(device); }

void I2cBus::SetForcedNak(std::uint8_t address, bool nak)
{
    if (nak)
        m_forcedNak.insert(address & 0xFE);
    else
        m_forcedNak.erase(address & 0xFE);
}

I2cDevice* I2cBus::Find(std::uint8_t address) const
{
    // A forced NAK hides the chip altogether, so its Select is not called. Of several chips with
    // one address the first attached wins.
    std::uint8_t write = address & 0xFE;
    if (m_forcedNak.count(write)) return nullptr;
    for (I2cDevice* d : m_devices)
        if (d->Address() == write) return d;
    return nullptr;
}

I2cTransfer& I2cBus::Current() { return m_log.back(); }

void I2cBus::ClearLog()
{
    if (m_inTransfer)
        m_log.erase(m_log.begin(), m_log.end() - 1);
    else
        m_log.clear();
}

void I2cBus::Drive(bool scl, bool sda)
{
    // Both lines may change in one write of the pin register: data moves while
    // the clock is low, so a falling clock goes first and a rising one last.
    if (!scl) {
        SetScl(false);
        SetSda(sda);
    } else {
        SetSda(sda);
        SetScl(true);
    }
}

void I2cBus::SetSda(bool level)
{
    // Edges are judged on the combined level: while a chip holds the line low, the master's
    // changes do not show and make no start or stop.
    bool before = Sda();
    m_masterSda = level;
    bool after = Sda();
    if (!m_masterScl || before == after) return;
    if (before && !after)
        OnStart();
    else
        OnStop();
}

void I2cBus::SetScl(bool level)
{
    if (level == m_masterScl) return;
    m_masterScl = level;
    if (level)
        OnRise();
    else
        OnFall();
}

void I2cBus::EndTransfer(bool stopped)
{
    if (!m_inTransfer) return;
    if (m_selected) m_selected->End();
    m_selected = nullptr;
    Current().stopped = stopped;
    m_inTransfer = false;
}

void I2cBus::OnStart()
{
    // The old transfer is closed before the new entry is added, because EndTransfer writes to the
    // last one.
    EndTransfer(false);
    m_log.emplace_back();
    if (m_log.size() > kLogLimit) m_log.pop_front();
    m_inTransfer = true;
    m_phase = Phase::Address;
    // The clock rise that leads up to a repeated start was counted as a data bit; clearing the
    // count and the shift register drops it.
    m_clock = 0;
    m_shift = 0;
    m_slaveSda = true;
}

void I2cBus::OnStop()
{
    EndTransfer(true);
    m_phase = Phase::Idle;
    m_clock = 0;
    m_slaveSda = true;
}

void I2cBus::OnRise()
{
    if (m_phase == Phase::Idle) return;
    ++m_clock;
    if (m_clock <= 8) {
        if (m_phase == Phase::Address || m_phase == Phase::Receive || m_phase == Phase::Ignore)
            m_shift = static_cast<std::uint8_t>((m_shift << 1) | (Sda() ? 1 : 0));
    } else if (m_clock == 9 && m_phase == Phase::Transmit) {
        // The chip let go of the line at the eighth fall, so the level here is the master's own.
        m_masterAck = !Sda();
    }
}

void I2cBus::OnFall()
{
    if (m_phase == Phase::Idle) return;
    if (m_clock == 8) {
        switch (m_phase) {
        case Phase::Address: {
            Current().address = m_shift;
            bool read = (m_shift & 1) != 0;
            I2cDevice* d = Find(m_shift);
            m_lastAck = d != nullptr && d->Select(read);
            m_selected = m_lastAck ? d : nullptr;
            Current().addressAcked = m_lastAck;
            break;
        }
        case Phase::Receive:
            Current().written.push_back(m_shift);
            // m_selected is set here, as Receive is entered only after an acknowledged address. A
            // NAK does not leave the phase, so later bytes still reach the chip.
            m_lastAck = m_selected->Write(m_shift);
            if (!m_lastAck) Current().dataNaked = true;
            break;
        case Phase::Ignore:
            // Nobody listens, but the log keeps what the master sent.
            if (!Current().IsRead()) Current().written.push_back(m_shift);
            m_lastAck = false;
            break;
        case Phase::Transmit:
        case Phase::Idle: break;
        }
        // The receiving chip pulls the data line for its acknowledge; a
        // sending chip lets go so the master can answer.
        m_slaveSda = m_phase == Phase::Transmit ? true : !m_lastAck;
        return;
    }
    if (m_clock == 9) {
        m_clock = 0;
        m_slaveSda = true;
        if (m_phase == Phase::Address) {
            bool read = (Current().address & 1) != 0;
            if (!m_lastAck)
                m_phase = Phase::Ignore;
            else if (read)
                m_phase = Phase::Transmit;
            else
                m_phase = Phase::Receive;
            m_shift = 0;
            if (m_phase == Phase::Transmit) {
                m_shift = m_selected->Read();
                Current().read.push_back(m_shift);
                m_slaveSda = (m_shift & 0x80) != 0;
            }
        } else if (m_phase == Phase::Transmit) {
            // The next byte is fetched only after an acknowledge, so the NAK that ends a read
            // takes no further byte from the chip.
            if (m_masterAck) {
                m_shift = m_selected->Read();
                Current().read.push_back(m_shift);
                m_slaveSda = (m_shift & 0x80) != 0;
            } else {
                m_phase = Phase::Ignore;  // the master ends the read; wait for stop
                m_shift = 0;
            }
        } else {
            m_shift = 0;
        }
        return;
    }
    // After n rises bit 7 - n goes out, ready for the next rise. For 0xA5 the ninth fall has
    // already put out bit 7 (1); clock 1 then gives bit 6 (0) and clock 2 bit 5 (1).
    if (m_phase == Phase::Transmit && m_clock >= 1 && m_clock <= 7) m_slaveSda = ((m_shift >> (7 - m_clock)) & 1) != 0;
}

}  // namespace quil::emu
