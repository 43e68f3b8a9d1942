// Speed of the emulated box: one vendor request should cost well under
// 2 microseconds, so a bit-banged I2C byte (about 55 requests) stays under
// 0.2 ms of test time.
#include "driver/hv3310req.h"
#include "driver/i2c.h"
#include "driver/quili2c.h"
#include "emulator/box.h"
#include "emulator/emulator_transport.h"

#include <benchmark/benchmark.h>

namespace {

// Times single operations on an emulated box that is built before the timed loop, so setup does
// not count. The first three benchmarks call the box directly; the last two pass through the
// transport and the driver and so include their cost. DoNotOptimize keeps the compiler from
// removing calls whose results are unused.
void BM_BoxRegisterWrite(benchmark::State& state)
{
    quil::emu::Box box;
    // Wraps from 65535 to 0, so the value written keeps changing.
    std::uint16_t v = 0;
    for (auto _ : state) benchmark::DoNotOptimize(box.ControlOut(0, v++, 48, nullptr, 0));
}
BENCHMARK(BM_BoxRegisterWrite);

void BM_BoxRegisterRead(benchmark::State& state)
{
    quil::emu::Box box;
    std::uint8_t data[2];
    for (auto _ : state) benchmark::DoNotOptimize(box.ControlIn(1, 0, 1, data, 2));
}
BENCHMARK(BM_BoxRegisterRead);

void BM_BoxSerialBurst(benchmark::State& state)
{
    quil::emu::Box box;
    // Encoded ahead of the loop, so only the box's decoding is timed. Start, plain and stop in
    // turn make a whole message, which frees the bus every third iteration.
    auto start = HV3310CAM_EncodeFastByte(0x48, FastByteKind::Start);
    auto plain = HV3310CAM_EncodeFastByte(0x0A, FastByteKind::Plain);
    auto stop = HV3310CAM_EncodeFastByte(0x80, FastByteKind::Stop);
    const std::array<BYTE, 8>* patterns[3] = {&start, &plain, &stop};
    int i = 0;
    for (auto _ : state) {
        const auto& p = *patterns[i];
        i = (i + 1) % 3;
        // The first two pattern bytes travel in the request's value, low byte first, and the other
        // six as its data.
        benchmark::DoNotOptimize(box.ControlOut(0, static_cast<std::uint16_t>(p[0] | (p[1] << 8)), 6, p.data() + 2, 6));
    }
}
BENCHMARK(BM_BoxSerialBurst);

void BM_DriverRegisterRead(benchmark::State& state)
{
    quil::emu::Box box;
    quil::usb::EmulatorTransport transport(box);
    HV3310_DEVICE_CONTEXT ctx;
    ctx.transport = &transport;
    WORD v = 0;
    for (auto _ : state) benchmark::DoNotOptimize(HV3310CAM_RegisterRead(ctx, 22, &v));
}
BENCHMARK(BM_DriverRegisterRead);

// One decoder register read: four bytes on the wire, bit-banged.
void BM_BitBangedDecoderRead(benchmark::State& state)
{
    quil::emu::Box box;
    quil::usb::EmulatorTransport transport(box);
    HV3310_DEVICE_CONTEXT ctx;
    ctx.transport = &transport;
    const BYTE sub = 0x0A;
    BYTE value = 0;
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(HV3310CAM_I2C_READ_AFTER_RESTART(ctx, 0x48, &value, 1, &sub, 1));
        // The box logs each transfer; clearing now and then keeps memory from growing with the
        // iterations.
        if (++n % 1000 == 0) box.ClearBusLog();
    }
    // The four bytes are the write address, sub-address, read address and value. An inverted rate
    // shows seconds per byte.
    state.counters["bytes"] = benchmark::Counter(4.0 * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BitBangedDecoderRead);

}  // namespace

BENCHMARK_MAIN();
