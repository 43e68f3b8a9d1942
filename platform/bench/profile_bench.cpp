// One settings read against a 20 KB file: the programs read settings one
// key at a time and never cache, so each read must stay well under 100 us.
#include "platform/profile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A folder removed when the benchmark ends.
struct BenchDir {
    BenchDir()
    {
        // mkdtemp replaces the trailing X's inside tmpl itself, so path is taken from tmpl after
        // the call.
        std::string tmpl = (std::filesystem::temp_directory_path() / "quil-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        path = tmpl;
    }
    ~BenchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

std::filesystem::path MakeSettingsFile()
{
    // Static, so the folder outlives this call and is removed at program exit. Both benchmarks
    // build their file here under one name; the second call rewrites the same content.
    static BenchDir dir;
    std::filesystem::path file = dir.path / "MORVIX2K.ini";
    std::ofstream out(file, std::ios::binary);
    std::size_t size = 0;
    // The size is checked between sections, so the last one runs past the limit: 41 sections give
    // 20203 bytes, the 42nd brings 20696, and [Last] makes it 20718.
    for (int s = 0; size < 20 * 1024; ++s) {
        std::string section = "[Section" + std::to_string(s) + "]\r\n";
        out << section;
        size += section.size();
        for (int k = 0; k < 20; ++k) {
            std::string line = "Key" + std::to_string(k) + " = value of key " + std::to_string(k) + "\r\n";
            out << line;
            size += line.size();
        }
    }
    out << "[Last]\r\nWanted=found\r\n";
    return file;
}

void BM_GetPrivateProfileString20K(benchmark::State& state)
{
    // Built once and outside the timed loop, even if the library calls this function again.
    static const std::filesystem::path file = MakeSettingsFile();
    const std::string name = file.string();
    char buffer[256];
    for (auto _ : state) {
        // Section and key differ in case from the file's spelling, so a hit needs a lookup that
        // ignores case and reaches the final section.
        DWORD n = GetPrivateProfileString("last", "WANTED", "", buffer, sizeof buffer, name.c_str());
        benchmark::DoNotOptimize(n);
    }
    state.SetLabel(std::to_string(std::filesystem::file_size(file)) + " bytes, key at the end");
}
BENCHMARK(BM_GetPrivateProfileString20K)->Unit(benchmark::kMicrosecond);

void BM_GetPrivateProfileInt20K(benchmark::State& state)
{
    static const std::filesystem::path file = MakeSettingsFile();
    const std::string name = file.string();
    // Section3 is the fourth section written, so this key lies near the start of the file.
    for (auto _ : state) benchmark::DoNotOptimize(GetPrivateProfileInt("Section3", "Key19", 0, name.c_str()));
}
BENCHMARK(BM_GetPrivateProfileInt20K)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
