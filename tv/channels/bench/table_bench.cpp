// Loading and saving the channel table at start and shutdown: a file with
// eight countries of 300 records each, the wanted one last.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tv/channels/channel_table.h"

namespace {

// Builds the file in memory with the table code's own encoders and writes it to a new temporary
// folder, which the caller must remove.
std::filesystem::path MakeFile()
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/quil-table-bench-XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    std::vector<std::uint8_t> bytes(4);
    bytes[0] = 8;
    for (int t = 0; t < 8; ++t) {
        ChannelTableHeader h{};
        CopyBoundedName(h.name, sizeof h.name, ("Country " + std::to_string(t)).c_str());
        h.airCount = 150;
        h.cableCount = 150;
        h.intermediateFrequency = 45.75f;
        std::uint8_t header[sizeof h];
        EncodeTableHeader(h, header);
        bytes.insert(bytes.end(), header, header + sizeof header);
        for (int i = 0; i < 300; ++i) {
            ChannelRecord r{};
            // Numbers run 0 to 149 twice, once for the 150 air records and once for the 150 cable
            // ones: i = 150 gives 0 again.
            r.number = static_cast<unsigned char>(i % 150);
            r.frequency = 55.25f + static_cast<float>(i);
            std::uint8_t record[kChannelRecordFileSize];
            EncodeChannelRecord(r, record);
            bytes.insert(bytes.end(), record, record + sizeof record);
        }
    }
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(dir / "MORVIX2K.tbl", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return dir / "MORVIX2K.tbl";
}

void BM_TableLoad(benchmark::State& state)
{
    const std::filesystem::path file = MakeFile();
    for (auto _ : state) {
        // A new table per pass, so no load starts from the state of the one before; its
        // construction is timed too.
        CChannelTable table;
        benchmark::DoNotOptimize(table.TableFile(file.c_str(), 0, "Country 7"));
    }
    std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(BM_TableLoad)->Unit(benchmark::kMicrosecond);

void BM_TableSave(benchmark::State& state)
{
    const std::filesystem::path file = MakeFile();
    CChannelTable table;
    // Loaded once outside the loop, which keeps the load out of the measured time.
    table.TableFile(file.c_str(), 0, "Country 7");
    for (auto _ : state) benchmark::DoNotOptimize(table.TableFile(file.c_str(), 2, nullptr));
    std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(BM_TableSave)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
