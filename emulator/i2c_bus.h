// The box's I2C bus at pin level: two open-drain lines shared by the capture
// chip (the master) and the board's chips. Start, stop, repeated start,
// address match, acknowledge and bit order follow from the line levels alone,
// so the serial engine and the bit-banged register path are decoded alike.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <vector>

namespace quil::emu {

// A chip on the bus, addressed by its 8-bit write address.
class I2cDevice {
public:
    virtual ~I2cDevice() = default;
    virtual std::uint8_t Address() const = 0;
    // Address phase; false leaves the address unacknowledged (a busy chip).
    virtual bool Select(bool read)
    {
        (void)read;
        return true;
    }
    // One byte from the master; false answers NAK.
    virtual bool Write(std::uint8_t byte) = 0;
    // The next byte the chip sends.
    virtual std::uint8_t Read() = 0;
    // Stop or repeated start ends the chip's transfer.
    virtual void End() {}
};

// One addressed transfer: from a start to the next repeated start or stop.
struct I2cTransfer {
    std::uint8_t address = 0;  // the address byte as sent (bit 0 = read)
    bool addressAcked = false;
    std::vector<std::uint8_t> written;  // data bytes the master sent
    std::vector<std::uint8_t> read;     // bytes the chip sent
    bool dataNaked = false;             // a written byte was not acknowledged
    bool stopped = false;               // ended by a stop (not a repeated start)

    bool IsRead() const { return (address & 1) != 0; }
};

class I2cBus {
public:
    void Attach(I2cDevice* device);
    // Forces a NAK from every chip answering this write address (fault injection).
    void SetForcedNak(std::uint8_t address, bool nak);

    // The master's drive of both lines; true releases a line (high).
    void Drive(bool scl, bool sda);
    bool Scl() const { return m_masterScl; }
    bool Sda() const { return m_masterSda && m_slaveSda; }
    bool Busy() const { return m_phase != Phase::Idle; }

    // Transfers seen on the bus, oldest first (the last few thousand); the
    // one on the wire is the last entry.
    const std::deque<I2cTransfer>& Log() const { return m_log; }
    // Forgets the finished transfers; one on the wire stays, so the rest of
    // it is still recorded.
    void ClearLog();

private:
    enum class Phase { Idle, Address, Receive, Transmit, Ignore };

    void SetScl(bool level);
    void SetSda(bool level);
    void OnStart();
    void OnStop();
    void OnRise();
    void OnFall();
    void EndTransfer(bool stopped);
    I2cDevice* Find(std::uint8_t address) const;
    I2cTransfer& Current();

    std::vector<I2cDevice*> m_devices;
    std::set<std::uint8_t> m_forcedNak;
    bool m_masterScl = true;
    bool m_masterSda = true;
    bool m_slaveSda = true;
    Phase m_phase = Phase::Idle;
    int m_clock = 0;           // rising edges in the current 9-clock frame
    std::uint8_t m_shift = 0;  // byte being received or sent
    bool m_lastAck = false;    // the answer a receiving chip gives this frame
    bool m_masterAck = false;  // the master's answer to a sent byte
    bool m_inTransfer = false;
    I2cDevice* m_selected = nullptr;
    std::deque<I2cTransfer> m_log;
};

}  // namespace quil::emu
