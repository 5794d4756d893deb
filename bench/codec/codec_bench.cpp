// Throughput of the CRC and of the read-reply check, the two codec paths on every poll.

#include "modbus/modbusRTU.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

const modbusRTU codec;

void Crc16(benchmark::State& state)
{
    std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)));
    for (std::size_t n = 0; n < data.size(); ++n)
        data[n] = static_cast<std::uint8_t>(n * 131 + 7);
    // The length goes in as 16 bits, so a size added to the list below must stay under 65536.
    const auto length = static_cast<std::uint16_t>(data.size());
    for (auto _ : state) {
        // Makes the compiler assume the buffer may have been seen or changed, so the CRC is worked
        // out anew in each pass instead of once before the loop.
        benchmark::DoNotOptimize(data.data());
        benchmark::DoNotOptimize(codec.crc16(data.data(), length));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}
// 37 is the length of the reply checked below.
BENCHMARK(Crc16)->Arg(8)->Arg(37)->Arg(256)->Arg(4096);

void CheckReadReply(benchmark::State& state)
{
    std::uint8_t reply[37] = {0x01, 0x04, 0x20, 0x40, 0x80, 0x00, 0x00, 0x41, 0x48, 0x00, 0x00,
                              0x41, 0xA0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x9D, 0xF3,
                              0xB6, 0x40, 0xB0, 0x00, 0x00, 0xBF, 0x80, 0x00, 0x00, 0x41, 0x20,
                              0x00, 0x00, 0x56, 0x1E};
    std::uint32_t values[8];
    for (auto _ : state) {
        benchmark::DoNotOptimize(reply);
        benchmark::DoNotOptimize(codec.checkReadReply(reply, sizeof reply, 1, 0x04, values));
        // Counts the writes to `values` as observed, so they cannot be dropped as unused.
        benchmark::ClobberMemory();
    }
    // Checked once outside the timed loop, so the test costs nothing in the figure; a reply that
    // is refused turns the run into an error.
    if (codec.checkReadReply(reply, sizeof reply, 1, 0x04, values) != 0)
        state.SkipWithError("reply rejected");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * sizeof reply);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(CheckReadReply);

} // namespace

BENCHMARK_MAIN();
