// I2C on the chip: the serial-engine fast write and the bit-banged write and read.
#include "driver/quili2c.h"

#include "driver/hv3310req.h"
#include "driver/i2c.h"

#include <mutex>

namespace {
// Drives I2C messages in two ways. The fast write hands bytes to the serial engine one at a time,
// while BitBanged switches the engine off, toggles the clock and data bits of the pin register
// itself and then restores the engine. Transfer builds a bit-banged message from start, byte,
// acknowledge and stop steps, each of which ends in register reads and writes. busLock is held for
// a whole message on both paths, because the steps share one register and one bus.
constexpr WORD kPinRegister = 1;
constexpr WORD kScl = 0x0001;
constexpr WORD kSdaOut = 0x0002;
constexpr WORD kSdaIn = 0x0008;
constexpr WORD kSerialEngine = 0x0020;

// The do/while makes the macro a single statement, so it can follow an if without braces. It
// evaluates expr once and returns from the enclosing function, skipping any cleanup there.
#define RETURN_IF_FAILED(expr)                                                                                         \
    do {                                                                                                               \
        NTSTATUS s_ = (expr);                                                                                          \
        if (!NT_SUCCESS(s_)) return s_;                                                                                \
    } while (0)

// Reads the register first so the other line and the engine bit keep their state. The read and the
// write are separate accesses, so BitBanged holds busLock around them.
NTSTATUS SetPinBit(HV3310_DEVICE_CONTEXT& ctx, WORD bit, bool on)
{
    WORD v = 0;
    RETURN_IF_FAILED(HV3310CAM_RegisterRead(ctx, kPinRegister, &v));
    v = on ? static_cast<WORD>(v | bit) : static_cast<WORD>(v & ~bit);
    return HV3310CAM_RegisterWrite(ctx, kPinRegister, v);
}

bool CountOk(DWORD count) { return count >= 1 && count <= HV3310_I2C_MAX_COUNT; }

// The transfer itself, between taking the pins from the engine and handing
// them back. A NAK ends it with a stop so the bus is left idle.
NTSTATUS Transfer(HV3310_DEVICE_CONTEXT& ctx, BYTE address, const BYTE* write, DWORD writeCount, bool reading,
                  BYTE* read, DWORD readCount)
{
    bool acked = false;
    // Sends the stop but returns the original status, so the result of the stop does not hide why
    // the transfer failed.
    auto fail = [&](NTSTATUS s) {
        HV3310CAM_I2C_STOP(ctx);
        return s;
    };
    RETURN_IF_FAILED(HV3310CAM_I2C_START(ctx));
    // Bit 0 of the address byte is the direction: 0x48 goes out as 0x48 for the write part and as
    // 0x49 for the read part.
    NTSTATUS s = HV3310CAM_I2C_SEND_BYTE(ctx, static_cast<BYTE>(address & 0xFE));
    if (NT_SUCCESS(s)) s = HV3310CAM_I2C_GET_ACK(ctx, &acked);
    if (!NT_SUCCESS(s)) return fail(s);
    if (!acked) return fail(STATUS_UNSUCCESSFUL);
    for (DWORD i = 0; i < writeCount; ++i) {
        s = HV3310CAM_I2C_SEND_BYTE(ctx, write[i]);
        if (NT_SUCCESS(s)) s = HV3310CAM_I2C_GET_ACK(ctx, &acked);
        if (!NT_SUCCESS(s)) return fail(s);
        if (!acked) return fail(STATUS_UNSUCCESSFUL);
    }
    if (reading) {
        // A second start without a stop turns the bus round while keeping it claimed, so the chip
        // still holds the subaddress just written.
        s = HV3310CAM_I2C_START(ctx);
        if (NT_SUCCESS(s)) s = HV3310CAM_I2C_SEND_BYTE(ctx, static_cast<BYTE>(address | 1));
        if (NT_SUCCESS(s)) s = HV3310CAM_I2C_GET_ACK(ctx, &acked);
        if (!NT_SUCCESS(s)) return fail(s);
        if (!acked) return fail(STATUS_UNSUCCESSFUL);
        for (DWORD i = 0; i < readCount; ++i) {
            s = HV3310CAM_I2C_RECEIVE_BYTE(ctx, &read[i]);
            // Each byte but the last is acknowledged. The NAK on the last tells the chip to
            // release SDA, without which it could hold the line low and block the stop.
            if (NT_SUCCESS(s)) s = i + 1 < readCount ? HV3310CAM_I2C_SEND_ACK(ctx) : HV3310CAM_I2C_SEND_NAK(ctx);
            if (!NT_SUCCESS(s)) return fail(s);
        }
    }
    return HV3310CAM_I2C_STOP(ctx);
}

NTSTATUS BitBanged(HV3310_DEVICE_CONTEXT& ctx, BYTE address, const BYTE* write, DWORD writeCount, bool reading,
                   BYTE* read, DWORD readCount)
{
    std::lock_guard lock(ctx.busLock);
    bool engine = false;
    // The engine's state is remembered so that it is switched back on only if it was on before.
    RETURN_IF_FAILED(HV3310CAM_I2C_GET_FAST_SERIAL_BUS(ctx, &engine));
    if (engine) RETURN_IF_FAILED(HV3310CAM_I2C_SET_FAST_SERIAL_BUS(ctx, false));
    NTSTATUS s = Transfer(ctx, address, write, writeCount, reading, read, readCount);
    if (engine) {
        // Runs after a failed transfer as well. A transfer error takes precedence; the restore
        // status is reported only when the transfer succeeded.
        NTSTATUS restore = HV3310CAM_I2C_SET_FAST_SERIAL_BUS(ctx, true);
        if (NT_SUCCESS(s)) s = restore;
    }
    return s;
}
}  // namespace

NTSTATUS HV3310CAM_I2C_FAST_WRITE(HV3310_DEVICE_CONTEXT& ctx, BYTE address, const BYTE* data, DWORD count)
{
    if (!CountOk(count) || data == nullptr) return STATUS_INVALID_PARAMETER;
    std::lock_guard lock(ctx.busLock);
    RETURN_IF_FAILED(HV3310CAM_I2CFast_RegAndACK(ctx, address, FastByteKind::Start));
    // The final byte carries the stop. With count 1 the message is the address as Start and that
    // byte as Stop.
    for (DWORD i = 0; i < count; ++i)
        RETURN_IF_FAILED(
            HV3310CAM_I2CFast_RegAndACK(ctx, data[i], i + 1 == count ? FastByteKind::Stop : FastByteKind::Plain));
    return STATUS_SUCCESS;
}

NTSTATUS HV3310CAM_I2C_WRITE(HV3310_DEVICE_CONTEXT& ctx, BYTE address, const BYTE* data, DWORD count)
{
    if (!CountOk(count) || data == nullptr) return STATUS_INVALID_PARAMETER;
    return BitBanged(ctx, address, data, count, false, nullptr, 0);
}

NTSTATUS HV3310CAM_I2C_READ_AFTER_RESTART(HV3310_DEVICE_CONTEXT& ctx, BYTE address, BYTE* readBuffer, DWORD readCount,
                                          const BYTE* writeBuffer, DWORD writeCount)
{
    if (!CountOk(readCount) || readBuffer == nullptr) return STATUS_INVALID_PARAMETER;
    // An empty write part may come with a null buffer; the address is then still sent in write
    // direction before the repeated start.
    if (writeCount > HV3310_I2C_MAX_COUNT || (writeCount > 0 && writeBuffer == nullptr))
        return STATUS_INVALID_PARAMETER;
    return BitBanged(ctx, address, writeBuffer, writeCount, true, readBuffer, readCount);
}

NTSTATUS HV3310CAM_I2C_GET_FAST_SERIAL_BUS(HV3310_DEVICE_CONTEXT& ctx, bool* enabled)
{
    WORD v = 0;
    RETURN_IF_FAILED(HV3310CAM_RegisterRead(ctx, kPinRegister, &v));
    *enabled = (v & kSerialEngine) != 0;
    return STATUS_SUCCESS;
}

NTSTATUS HV3310CAM_I2C_SET_FAST_SERIAL_BUS(HV3310_DEVICE_CONTEXT& ctx, bool enabled)
{
    return SetPinBit(ctx, kSerialEngine, enabled);
}

NTSTATUS HV3310CAM_I2C_SET_SCLK(HV3310_DEVICE_CONTEXT& ctx, bool level) { return SetPinBit(ctx, kScl, level); }

NTSTATUS HV3310CAM_I2C_SET_SDATA(HV3310_DEVICE_CONTEXT& ctx, bool level) { return SetPinBit(ctx, kSdaOut, level); }

// Samples the input bit, which is separate from the output bit that HV3310CAM_I2C_SET_SDATA
// drives.
NTSTATUS HV3310CAM_I2C_GET_SDATA(HV3310_DEVICE_CONTEXT& ctx, bool* level)
{
    WORD v = 0;
    RETURN_IF_FAILED(HV3310CAM_RegisterRead(ctx, kPinRegister, &v));
    *level = (v & kSdaIn) != 0;
    return STATUS_SUCCESS;
}

NTSTATUS HV3310CAM_I2C_START(HV3310_DEVICE_CONTEXT& ctx)
{
    // A start is SDA falling while the clock is high. SDA is raised before the clock because, in a
    // repeated start, raising it afterwards would signal a stop. The clock ends low, ready for the
    // first data bit.
    RETURN_IF_FAILED(HV3310CAM_I2C_SET_SDATA(ctx, true));
    RETURN_IF_FAILED(HV3310CAM_I2C_SET_SCLK(ctx, true));
    RETURN_IF_FAILED(HV3310CAM_I2C_SET_SDATA(ctx, false));
    return HV3310CAM_I2C_SET_SCLK(ctx, false);
}

NTSTATUS HV3310CAM_I2C_STOP(HV3310_DEVICE_CONTEXT& ctx)
{
    // A stop is SDA rising while the clock is high, so SDA is first pulled low while the clock is
    // still low.
    RETURN_IF_FAILED(HV3310CAM_I2C_SET_SDATA(ctx, false));
    RETURN_IF_FAILED(HV3310CAM_I2C_SET_SCLK(ctx, true));
    return HV3310CAM_I2C_SET_SDATA(ctx, true);
}

NTSTATUS HV3310CAM_I2C_SEND_BYTE(HV3310_DEVICE_CONTEXT& ctx, BYTE byte)
{
    // Sends the highest bit first: 0x48 goes out as 0,1,0,0,1,0,0,0. SDA changes only while the
    // clock is low, since a change while it is high would read as a start or stop.
    for (int bit = 7; bit >= 0; --bit) {
        RETURN_IF_FAILED(HV3310CAM_I2C_SET_SDATA(ctx, ((byte >> bit) & 1) != 0));
        RETURN_IF_FAILED(HV3310CAM_I2C_SET_SCLK(ctx, true));
        RETURN_IF_FAILED(HV3310CAM_I2C_SET_SCLK(ctx, false));
    }
    return STATUS_SUCCESS;
}

NTSTATUS HV3310CAM_I2C_GET_ACK(HV3310_DEVICE_CONTEXT& ctx, bool* acked)
{
    bool sda = true;
    // Releases SDA so the chip can pull it low, then samples it while the clock is high. If a
    // register access fails, *acked is left as it was.
    RETURN_IF_FAILED(HV3310CAM_I2C_SET_SDATA(ctx, true));
    RETURN_IF_FAILED(HV3310CAM_I2C_SET_SCLK(ctx, true));
    RETURN_IF_FAILED(HV3310CAM_I2C_GET_SDATA(ctx, &sda));
    *acked = !sda;
    return HV3310CAM_I2C_SET_SCLK(ctx, false);
}

NTSTATUS HV3310CAM_I2C_RECEIVE_BYTE(HV3310_DEVICE_CONTEXT& ctx, BYTE* byte)
{
    BYTE value = 0;
    // SDA must be released before the first clock; after an ACK this side is still holding it low.
    RETURN_IF_FAILED(HV3310CAM_I2C_SET_SDATA(ctx, true));
    for (int i = 0; i < 8; ++i) {
        bool sda = false;
        RETURN_IF_FAILED(HV3310CAM_I2C_SET_SCLK(ctx, true));
        RETURN_IF_FAILED(HV3310CAM_I2C_GET_SDATA(ctx, &sda));
        // Bits arrive highest first, so each one shifts the earlier bits up. The caller's byte is
        // written only once eight have been read.
        value = static_cast<BYTE>((value << 1) | (sda ? 1 : 0));
        RETURN_IF_FAILED(HV3310CAM_I2C_SET_SCLK(ctx, false));
    }
    *byte = value;
    return STATUS_SUCCESS;
}

NTSTATUS HV3310CAM_I2C_SEND_ACK(HV3310_DEVICE_CONTEXT& ctx)
{
    // Holds SDA low for one clock to ask for another byte; the next HV3310CAM_I2C_RECEIVE_BYTE
    // releases it.
    RETURN_IF_FAILED(HV3310CAM_I2C_SET_SDATA(ctx, false));
    RETURN_IF_FAILED(HV3310CAM_I2C_SET_SCLK(ctx, true));
    return HV3310CAM_I2C_SET_SCLK(ctx, false);
}

NTSTATUS HV3310CAM_I2C_SEND_NAK(HV3310_DEVICE_CONTEXT& ctx)
{
    // Leaves SDA high for the ninth clock, which ends the read; Transfer follows it with the stop.
    RETURN_IF_FAILED(HV3310CAM_I2C_SET_SDATA(ctx, true));
    RETURN_IF_FAILED(HV3310CAM_I2C_SET_SCLK(ctx, true));
    return HV3310CAM_I2C_SET_SCLK(ctx, false);
}
