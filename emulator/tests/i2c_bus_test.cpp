/*
 * Checks the emulated I2C bus by moving its two lines by hand and then looking at the acknowledge
 * levels, the bytes that reached a small memory chip, and the bus's log of transfers. Master turns
 * bytes into line levels and hands each change to the bus, which calls Memory when that chip is
 * addressed. A test attaches the memory first, then sends start, address byte, data and stop in
 * wire order, as the bus has just the line changes to decode from.
 */
#include "emulator/i2c_bus.h"

#include <gtest/gtest.h>

#include <map>

namespace quil::emu {
namespace {

// A chip with a byte array and a pointer, enough to watch the bus.
class Memory : public I2cDevice {
public:
    explicit Memory(std::uint8_t address) : m_address(address) {}
    std::uint8_t Address() const override { return m_address; }
    bool Select(bool read) override
    {
        // A write selection makes the next byte the pointer, and later bytes are stored from there
        // on. A read selection leaves m_pointer alone, so a pointer set by a write is still in
        // force after a repeated start.
        m_first = !read;
        return true;
    }
    bool Write(std::uint8_t b) override
    {
        if (m_first)
            m_pointer = b, m_first = false;
        else
            m_bytes[m_pointer++] = b;
        return true;
    }
    std::uint8_t Read() override { return m_bytes[m_pointer++]; }
    std::map<std::uint8_t, std::uint8_t> m_bytes;

private:
    std::uint8_t m_address;
    std::uint8_t m_pointer = 0;
    bool m_first = false;
};

// Master side driven directly on the lines.
struct Master {
    I2cBus& bus;
    bool scl = true, sda = true;
    void Set(bool c, bool d)
    {
        scl = c;
        sda = d;
        bus.Drive(c, d);
    }
    void Start()
    {
        // The first step lets both lines go high, so the same sequence serves from an idle bus and
        // for a repeated start. SDA then falls while SCL is high, which is the start condition.
        Set(true, true);
        Set(true, false);
        Set(false, false);
    }
    void Stop()
    {
        Set(false, false);
        Set(true, false);
        Set(true, true);
    }
    bool Clock(bool bit)
    {
        // The data line changes while SCL is low, since a change under a high clock would be a
        // start or a stop. The level is sampled with SCL high, and a true bit releases the line so
        // that the chip's own level can be seen.
        Set(false, bit);
        Set(true, bit);
        bool seen = bus.Sda();
        Set(false, bit);
        return seen;
    }
    bool Send(std::uint8_t b)
    {
        for (int i = 7; i >= 0; --i) Clock((b >> i) & 1);
        return !Clock(true);  // acknowledge: the chip pulls SDA low
    }
    std::uint8_t Receive(bool ack)
    {
        std::uint8_t v = 0;
        for (int i = 0; i < 8; ++i) v = static_cast<std::uint8_t>((v << 1) | Clock(true));
        // An acknowledge is a low SDA, hence the inversion. Receive(false) leaves the line high,
        // which tells the chip that no further byte is wanted.
        Clock(!ack);
        return v;
    }
};

TEST(I2cBus, WriteThenReadWithRepeatedStartIsDecodedAndLogged)
{
    I2cBus bus;
    Memory mem(0x50);
    bus.Attach(&mem);
    Master m{bus};
    m.Start();
    EXPECT_TRUE(m.Send(0x50));
    EXPECT_TRUE(m.Send(0x10));
    EXPECT_TRUE(m.Send(0xA5));
    EXPECT_TRUE(m.Send(0x3C));
    m.Stop();
    EXPECT_EQ(mem.m_bytes[0x10], 0xA5);
    EXPECT_EQ(mem.m_bytes[0x11], 0x3C);

    m.Start();
    EXPECT_TRUE(m.Send(0x50));
    EXPECT_TRUE(m.Send(0x10));
    m.Start();  // repeated start
    EXPECT_TRUE(m.Send(0x51));
    EXPECT_EQ(m.Receive(true), 0xA5);
    EXPECT_EQ(m.Receive(false), 0x3C);
    m.Stop();

    ASSERT_EQ(bus.Log().size(), 3u);
    EXPECT_EQ(bus.Log()[0].written, (std::vector<std::uint8_t>{0x10, 0xA5, 0x3C}));
    EXPECT_TRUE(bus.Log()[0].stopped);
    EXPECT_FALSE(bus.Log()[1].stopped);  // ended by the repeated start
    EXPECT_EQ(bus.Log()[2].address, 0x51);
    EXPECT_EQ(bus.Log()[2].read, (std::vector<std::uint8_t>{0xA5, 0x3C}));
    EXPECT_FALSE(bus.Busy());
}

TEST(I2cBus, UnknownOrForcedAddressIsNotAcknowledged)
{
    I2cBus bus;
    Memory mem(0x50);
    bus.Attach(&mem);
    Master m{bus};
    m.Start();
    EXPECT_FALSE(m.Send(0x60));
    EXPECT_FALSE(m.Send(0x01));  // nobody listens to the rest
    m.Stop();
    bus.SetForcedNak(0x50, true);
    m.Start();
    EXPECT_FALSE(m.Send(0x50));
    m.Stop();
    bus.SetForcedNak(0x50, false);
    m.Start();
    EXPECT_TRUE(m.Send(0x50));
    m.Stop();
    // An address that nobody acknowledged is still logged, so the three starts give three entries.
    ASSERT_EQ(bus.Log().size(), 3u);
    EXPECT_FALSE(bus.Log()[0].addressAcked);
    EXPECT_FALSE(bus.Log()[1].addressAcked);
    EXPECT_TRUE(bus.Log()[2].addressAcked);
}

TEST(I2cBus, BitsAreSentMostSignificantFirst)
{
    I2cBus bus;
    Memory mem(0x50);
    bus.Attach(&mem);
    Master m{bus};
    // 0x01 and 0x80 mirror each other bit for bit, as do 0x7F and 0xFE, so a reversed bit order
    // would store the other one of the pair.
    for (int value : {0x00, 0x01, 0x80, 0x7F, 0xFE, 0xFF}) {
        m.Start();
        m.Send(0x50);
        m.Send(0x00);
        m.Send(static_cast<std::uint8_t>(value));
        m.Stop();
        EXPECT_EQ(mem.m_bytes[0x00], value);
    }
}

// Clearing the log while a transfer is on the wire forgets what finished
// before it and keeps recording the one in progress, at every point of it.
TEST(I2cBus, ClearingTheLogMidTransferKeepsTheTransferOnTheWire)
{
    enum class ClearAt { AfterStart, MidAddress, AfterAddress, MidData, BeforeStop, AfterStop };
    for (ClearAt at : {ClearAt::AfterStart, ClearAt::MidAddress, ClearAt::AfterAddress, ClearAt::MidData,
                       ClearAt::BeforeStop, ClearAt::AfterStop}) {
        SCOPED_TRACE(static_cast<int>(at));
        I2cBus bus;
        Memory mem(0x50);
        bus.Attach(&mem);
        Master m{bus};
        m.Start();
        m.Send(0x50);
        m.Stop();  // a finished transfer the clear forgets
        m.Start();
        if (at == ClearAt::AfterStart) bus.ClearLog();
        // The address goes out bit by bit instead of through Send, so that the log can be cleared
        // within the byte: at i == 4, four of its eight bits are out. The ninth clock after the
        // loop is the acknowledge.
        for (int i = 7; i >= 0; --i) {
            m.Clock((0x50 >> i) & 1);
            if (i == 4 && at == ClearAt::MidAddress) bus.ClearLog();
        }
        m.Clock(true);
        if (at == ClearAt::AfterAddress) bus.ClearLog();
        m.Send(0x20);
        for (int i = 7; i >= 0; --i) {
            m.Clock((0x66 >> i) & 1);
            if (i == 3 && at == ClearAt::MidData) bus.ClearLog();
        }
        m.Clock(true);
        if (at == ClearAt::BeforeStop) bus.ClearLog();
        m.Stop();
        if (at == ClearAt::AfterStop) {
            bus.ClearLog();
            EXPECT_TRUE(bus.Log().empty());
            continue;
        }
        ASSERT_EQ(bus.Log().size(), 1u);
        EXPECT_EQ(bus.Log()[0].address, 0x50);
        EXPECT_TRUE(bus.Log()[0].addressAcked);
        EXPECT_EQ(bus.Log()[0].written, (std::vector<std::uint8_t>{0x20, 0x66}));
        EXPECT_TRUE(bus.Log()[0].stopped);
        EXPECT_EQ(mem.m_bytes[0x20], 0x66);
    }
}

}  // namespace
}  // namespace quil::emu
