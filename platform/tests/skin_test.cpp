#include "platform/skin.h"

#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/skin_resource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

const std::vector<int> kIds{103, 105, 139, 140, 141, 142, 143, 144, 145, 171};

class SkinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("system");
        setenv("MORVIX_WINDIR", qPrintable(dir.path()), 1);
        setenv("MORVIX_SYSDIR", qPrintable(dir.path() + "/system"), 1);
        const char* testSkin = std::getenv("QUIL_TEST_SKIN");
        ASSERT_NE(testSkin, nullptr);
        ASSERT_TRUE(QFile::copy(testSkin, dir.path() + "/system/SkinDLL_Test.rcc"));
    }
    void TearDown() override
    {
        unsetenv("MORVIX_WINDIR");
        unsetenv("MORVIX_SYSDIR");
    }

    QTemporaryDir dir;
};

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The test skin paints its frame red; the own frame is grey.
bool IsRed(const QImage& frame)
{
    QColor c = frame.pixelColor(5, 200);
    return c.red() > 2 * c.green() && c.red() > 40;
}

TEST_F(SkinTest, SkinNamesAndWhatTheyLoad)
{
    struct Case {
        const char* name;
        bool fromSkin;
    };
    const std::vector<Case> cases{
        {"SkinDLL_Test.rcc", true},
        {"SkinDLL_Test.dll", true},  // names stored for the old skin libraries
        {"SkinDLL_Test.DLL", true},
        {"default", false},  // not "Default": no such file, own bitmaps
        {"SkinDLL_Missing.rcc", false},
        {"../system/SkinDLL_Test.rcc", false},  // never outside the system folder
        {"", false},
    };
    for (const Case& c : cases) {
        bool fromSkin = false;
        quil::SkinBitmaps bitmaps = quil::LoadSkinBitmaps(c.name, kIds, &fromSkin);
        EXPECT_EQ(fromSkin, c.fromSkin) << c.name;
        EXPECT_EQ(IsRed(bitmaps[103]), c.fromSkin) << c.name;
        // The test skin lacks the pressed faces: the own ones stand in.
        EXPECT_FALSE(bitmaps[105].isNull()) << c.name;
    }
}

TEST_F(SkinTest, SkinFileIsHeldOnlyWhileLoading)
{
    quil::LoadSkinBitmaps("SkinDLL_Test.rcc", kIds);
    // Replacing the file right after proves nothing keeps it mapped.
    ASSERT_TRUE(QFile::remove(dir.path() + "/system/SkinDLL_Test.rcc"));
    bool fromSkin = true;
    quil::LoadSkinBitmaps("SkinDLL_Test.rcc", kIds, &fromSkin);
    EXPECT_FALSE(fromSkin);
}

TEST_F(SkinTest, CurrentSkinComesFromTheSettings)
{
    EXPECT_EQ(quil::CurrentSkinName(), "Default");
    WritePrivateProfileString("APPLICATION_INFO", "SHELL_FILE", "SkinDLL_Test.dll", "MORVIX2K.ini");
    EXPECT_EQ(quil::CurrentSkinName(), "SkinDLL_Test.dll");
}

TEST_F(SkinTest, ChangeSkinKeepsBitmapsWhenTheSkinWillNotLoad)
{
    quil::SkinBitmaps bitmaps = quil::LoadSkinBitmaps("SkinDLL_Test.rcc", kIds);
    ASSERT_TRUE(IsRed(bitmaps[103]));
    EXPECT_FALSE(quil::ChangeSkinBitmaps("SkinDLL_Missing.rcc", kIds, bitmaps));
    EXPECT_TRUE(IsRed(bitmaps[103]));
    EXPECT_TRUE(quil::ChangeSkinBitmaps("Default", kIds, bitmaps));
    EXPECT_FALSE(IsRed(bitmaps[103]));
    EXPECT_TRUE(quil::ChangeSkinBitmaps("SkinDLL_Test.rcc", kIds, bitmaps));
    EXPECT_TRUE(IsRed(bitmaps[103]));

    quil::SkinBitmaps fresh;  // "Default" works with no skin ever loaded
    EXPECT_TRUE(quil::ChangeSkinBitmaps("Default", kIds, fresh));
    EXPECT_EQ(fresh.size(), kIds.size());
}

// The resource compiler's other forms of the same skin (compressed with
// zstd or zlib, format versions 1 and 2) pass the tree check and load.
TEST_F(SkinTest, EveryFormOfAWholeSkinLoads)
{
    const std::filesystem::path built = std::filesystem::path(std::getenv("QUIL_TEST_SKIN")).parent_path();
    for (const char* form : {"Test", "Zstd", "Zlib", "V1", "V2"}) {
        const std::string name = std::string("SkinDLL_") + form + ".rcc";
        const std::string bytes = ReadBytes(built / name);
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_TRUE(quil::IsWholeResourceFile(bytes)) << name;
        WriteBytes(dir.path().toStdString() + "/system/" + name, bytes);
        bool fromSkin = false;
        quil::SkinBitmaps bitmaps = quil::LoadSkinBitmaps(name, kIds, &fromSkin);
        EXPECT_TRUE(fromSkin) << name;
        EXPECT_TRUE(IsRed(bitmaps[103])) << name;
        EXPECT_TRUE(std::filesystem::exists(dir.path().toStdString() + "/system/" + name)) << name;
    }
}

// The test skin holds a folder (node 0) with three files (nodes 1 to 3) in a
// version 3 file: 22-byte nodes. Each case damages it one way.
struct Damage {
    const char* what;
    std::function<void(std::string&)> apply;
};

std::uint32_t Get32(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}
void Put32(std::string& b, std::size_t at, std::uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (24 - 8 * i));
}
void Put16(std::string& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<char>(v >> 8);
    b[at + 1] = static_cast<char>(v);
}
std::size_t Tree(const std::string& b) { return Get32(b, 8); }
// Node n's field at `offset` (0 name, 4 flags, 6 child count, 10 first child or data offset).
std::size_t Node(const std::string& b, std::size_t n, std::size_t offset) { return Tree(b) + 22 * n + offset; }
// Where node 1's data block starts: its 32-bit length, then the bytes.
std::size_t Data1(const std::string& b) { return Get32(b, 12) + Get32(b, Node(b, 1, 10)); }

const std::vector<Damage> kDamages{
    {"bad magic", [](std::string& b) { b[0] = 'x'; }},
    {"unknown version", [](std::string& b) { Put32(b, 4, 4); }},
    {"truncated header", [](std::string& b) { b.resize(12); }},
    {"cut in half", [](std::string& b) { b.resize(b.size() / 2); }},
    {"last node cut short", [](std::string& b) { b.resize(b.size() - 10); }},
    {"tree offset past the end", [](std::string& b) { Put32(b, 8, static_cast<std::uint32_t>(b.size() + 100)); }},
    {"names offset past the end", [](std::string& b) { Put32(b, 16, static_cast<std::uint32_t>(b.size())); }},
    {"name offset past the end", [](std::string& b) { Put32(b, Node(b, 1, 0), 0x00ffffff); }},
    {"data offset past the end", [](std::string& b) { Put32(b, Node(b, 1, 10), 0x7fffff00); }},
    {"data longer than the file", [](std::string& b) { Put32(b, Data1(b), static_cast<std::uint32_t>(b.size())); }},
    {"child count past the tree", [](std::string& b) { Put32(b, Node(b, 0, 6), 1000); }},
    {"negative child count", [](std::string& b) { Put32(b, Node(b, 0, 6), 0x80000000u); }},
    {"first child past the tree", [](std::string& b) { Put32(b, Node(b, 0, 10), 0xfffffff0u); }},
    {"child range wraps around", [](std::string& b) { Put32(b, Node(b, 0, 10), 0xffffffffu); }},
    {"a folder holding its ancestor (cycle)",
     [](std::string& b) {
         Put16(b, Node(b, 1, 4), 0x02);
         Put32(b, Node(b, 1, 6), 1);
         Put32(b, Node(b, 1, 10), 0);
     }},
    {"a folder holding itself",
     [](std::string& b) {
         Put16(b, Node(b, 1, 4), 0x02);
         Put32(b, Node(b, 1, 6), 1);
         Put32(b, Node(b, 1, 10), 1);
     }},
    {"a node reached twice",
     [](std::string& b) {
         Put16(b, Node(b, 1, 4), 0x02);
         Put32(b, Node(b, 1, 6), 1);
         Put32(b, Node(b, 1, 10), 2);
     }},
    {"root is a file", [](std::string& b) { Put16(b, Node(b, 0, 4), 0x00); }},
    {"unknown node flag", [](std::string& b) { Put16(b, Node(b, 1, 4), 0x10); }},
    {"zlib block claiming 4 GB",
     [](std::string& b) {
         Put16(b, Node(b, 1, 4), 0x01);
         Put32(b, Data1(b) + 4, 0xffffffffu);
     }},
    {"zstd block without its size",
     [](std::string& b) {
         Put16(b, Node(b, 1, 4), 0x04);
         Put32(b, Data1(b) + 4, 0x28b52ffdu);
         b[Data1(b) + 8] = 0;
     }},
};

// A damaged skin never reaches Qt: the own bitmaps are used, the file is
// kept aside as "<name>.corrupt-<time>", and the person is told once when
// it is the skin the settings name, however many windows load it.
TEST_F(SkinTest, DamagedSkinsAreRefusedKeptAsideAndToldOnce)
{
    const std::string whole = ReadBytes(std::getenv("QUIL_TEST_SKIN"));
    ASSERT_TRUE(quil::IsWholeResourceFile(whole));
    const std::filesystem::path system = dir.path().toStdString() + "/system";
    int n = 0;
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.what);
        std::string bytes = whole;
        d.apply(bytes);
        EXPECT_FALSE(quil::IsWholeResourceFile(bytes));
        // A name of its own per case: the message is once per file.
        const std::string name = "SkinDLL_Damaged" + std::to_string(++n) + ".rcc";
        WriteBytes(system / name, bytes);
        WritePrivateProfileString("APPLICATION_INFO", "SHELL_FILE", name.c_str(), "MORVIX2K.ini");

        quil::MessageBoxRecorder boxes;
        for (int window = 0; window < 3; ++window) {
            bool fromSkin = true;
            quil::SkinBitmaps bitmaps = quil::LoadSkinBitmaps(quil::CurrentSkinName(), kIds, &fromSkin);
            EXPECT_FALSE(fromSkin);
            EXPECT_FALSE(IsRed(bitmaps[103]));
            EXPECT_FALSE(bitmaps[103].isNull()) << "the own bitmaps stand in";
        }
        EXPECT_EQ(boxes.Texts(),
                  std::vector<std::string>{"The skin " + name + " could not be loaded. The default skin is used."});
        EXPECT_FALSE(std::filesystem::exists(system / name));
        int kept = 0;
        for (const auto& entry : std::filesystem::directory_iterator(system)) {
            if (!entry.path().filename().string().starts_with(name + ".corrupt-")) continue;
            ++kept;
            EXPECT_EQ(ReadBytes(entry.path()), bytes) << "kept as it was";
        }
        EXPECT_EQ(kept, 1);
    }

    // A damaged skin that is only chosen, not the one in use, is kept aside
    // as well; whoever chose it tells the person, the loader does not.
    std::string bytes = whole;
    kDamages.front().apply(bytes);
    WriteBytes(system / "SkinDLL_Chosen.rcc", bytes);
    quil::MessageBoxRecorder boxes;
    quil::SkinBitmaps bitmaps = quil::LoadSkinBitmaps("Default", kIds);
    EXPECT_FALSE(quil::ChangeSkinBitmaps("SkinDLL_Chosen.rcc", kIds, bitmaps));
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_FALSE(std::filesystem::exists(system / "SkinDLL_Chosen.rcc"));
}

}  // namespace
