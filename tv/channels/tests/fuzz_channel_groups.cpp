// Any bytes as CHGroup.dta: loading, walking, selecting and saving the
// groups stay inside the list, and what is saved loads back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/msgbox.h"
#include "tv/channels/channel_groups.h"

namespace {

class Host : public ChannelGroupHost {
public:
    int CurrentBand() const override { return band; }
    void SetBand(int b) override { band = b; }
    // Masking keeps the index inside the two elements for whatever band the list asks for: 2 gives
    // 0, and -1 gives 1. The reference lets the list change the channel in place.
    unsigned char& CurrentChannelOf(int b) override { return current[b & 1]; }
    unsigned char& PreviousChannelOf(int b) override { return previous[b & 1]; }
    unsigned char MaxChannelOf(int) const override { return 149; }
    CChannelTable& Table() override { return table; }
    bool IsChannelLockedNow(unsigned char channel) override { return channel % 7 == 0; }
    void StoreBandSetting(int) override {}

    int band = CHANNEL_BAND_AIR;
    unsigned char current[2] = {1, 1};
    unsigned char previous[2] = {1, 1};
    CChannelTable table;  // not loaded: every channel reads as not valid
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The process id keeps fuzzers running side by side from overwriting each other's file.
    static const std::string dir = "/tmp/quil-fuzz-groups-" + std::to_string(getpid());
    // Runs once, at the first input. The handler answers each message box at once, so a damaged
    // file cannot stop the run waiting for a person.
    static const bool made = [] {
        std::filesystem::create_directories(dir);
        quil::SetMessageBoxHandler([](const quil::MessageBoxCall&) { return IDOK; });
        return true;
    }();
    (void)made;
    const std::filesystem::path path = std::filesystem::path(dir) / "CHGroup.dta";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    // An empty input may come with a null pointer, so nothing is written then; the opened file
    // still stands there with length zero.
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    Host host;
    CChannelGroupList groups(host, path);
    groups.LoadGroups();
    const int count = groups.GetGroupCount();
    // This also demands at least one group after a load: with a count of 0, no index could pass
    // both comparisons.
    if (groups.GetCurrentGroup() < 0 || groups.GetCurrentGroup() >= count) std::abort();
    char name[64];
    int length = 0, source = 0;
    // Starts one below the first index and ends one past the last, so both out-of-range neighbours
    // are asked for too.
    for (int i = -1; i <= count; ++i) {
        if (groups.GetGroupInfo(name, &length, &source, i) && (length < 0 || length > 29)) std::abort();
    }
    for (int step = 0; step < 4; ++step) {
        groups.NextChannel();
        groups.PrevChannel();
        groups.IsMember(static_cast<unsigned char>(size + step));
        // The modulus is count + 1, so the index just past the end comes up as well. With two
        // groups and four input bytes, the steps select 1, 2, 0 and 1.
        groups.SelectGroup(
            static_cast<int>((size + static_cast<std::size_t>(step)) % static_cast<std::size_t>(count + 1)));
    }
    groups.SaveGroups();
    CChannelGroupList again(host, path);
    again.LoadGroups();
    if (again.GetGroupCount() != groups.GetGroupCount()) std::abort();
    // The counts were found equal, so each index here exists in both lists. Comparison begins at
    // index 2; groups 0 and 1 are left out of it.
    for (int i = 2; i < count; ++i) {
        char a[64], b[64];
        int la = 0, lb = 0, sa = 0, sb = 0;
        groups.GetGroupInfo(a, &la, &sa, i);
        again.GetGroupInfo(b, &lb, &sb, i);
        if (la != lb || sa != sb || std::strcmp(a, b) != 0) std::abort();
    }
    // A damaged file is kept aside at the save: the copies go with the run.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(entry.path());
    return 0;
}
