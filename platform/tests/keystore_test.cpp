/*
 * Runs the key store against a real file in a temporary folder; where persistence matters, a
 * second store on the same path reads the values back, so the file is tested and not memory. The
 * fixture gives each test its own folder, and stores built from File() share one file in it.
 * Damaged files are written out by hand, which pins down the text format, and the last test calls
 * the serializer and parser directly with no file.
 */
#include "platform/keystore.h"
#include "platform/keystore_file.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using quil::KeyStore;
using quil::KeyValueType;
using quil::test::TempDir;

class KeyStoreTest : public ::testing::Test {
protected:
    std::filesystem::path File() const { return dir.Path() / "MACHINE.keys"; }
    TempDir dir;
};

TEST_F(KeyStoreTest, TypedValuesSurviveARestart)
{
    // Holds a line feed (0x0A) and the percent sign that starts an escape (0x25), which a file
    // made of text lines cannot take raw, besides a zero byte and 0xFF.
    const std::vector<BYTE> blob{0x00, 0x0A, 0x25, 0xFF, 0x20};
    {
        // The inner scope destroys this store before the next one opens, so the reads below can
        // only be answered from the file.
        KeyStore store(File());
        ASSERT_TRUE(store.SetDword("SOFTWARE\\HV3310\\USBCAMERA1", "Brightness", 0x80));
        ASSERT_TRUE(store.SetDword("SOFTWARE\\HV3310\\USBCAMERA1", "Max", 0xFFFFFFFFu));
        ASSERT_TRUE(store.SetString("SOFTWARE\\HV3310\\USBCAMERA1", "Friendly Name", "Quil TV\n% 100"));
        // An empty name is a valid value name, and an empty string is a stored value: the read
        // below must give "" and not an empty optional.
        ASSERT_TRUE(store.SetString("SOFTWARE\\HV3310\\USBCAMERA1", "", ""));
        ASSERT_TRUE(store.SetBinary("Enum/USB/TunerSettings", "Last", blob));
    }
    KeyStore again(File());
    // Key and value names match in any case. Slash and backslash separate levels alike, and a
    // separator at the end is ignored, as the GetString call below shows.
    EXPECT_EQ(again.GetDword("software\\hv3310\\usbcamera1", "BRIGHTNESS"), 0x80u);
    EXPECT_EQ(again.GetDword("SOFTWARE\\HV3310\\USBCAMERA1", "Max"), 0xFFFFFFFFu);
    EXPECT_EQ(again.GetString("SOFTWARE/HV3310/USBCAMERA1/", "friendly name"), "Quil TV\n% 100");
    EXPECT_EQ(again.GetString("SOFTWARE\\HV3310\\USBCAMERA1", ""), "");
    EXPECT_EQ(again.GetBinary("Enum\\USB\\TunerSettings", "Last"), blob);
    DWORD out = 7;
    EXPECT_TRUE(again.GetDword("SOFTWARE\\HV3310\\USBCAMERA1", "Brightness", out));
    EXPECT_EQ(out, 0x80u);
}

TEST_F(KeyStoreTest, MissingOrOtherTypeGivesNothing)
{
    KeyStore store(File());
    ASSERT_TRUE(store.SetDword("A", "n", 1));
    EXPECT_FALSE(store.GetDword("A", "missing"));
    EXPECT_FALSE(store.GetDword("B", "n"));
    EXPECT_FALSE(store.GetString("A", "n"));
    EXPECT_FALSE(store.GetBinary("A", "n"));
    // A failed read must leave the caller's variable as it was, so callers can preset a default.
    std::string untouched = "keep";
    EXPECT_FALSE(store.GetString("A", "n", untouched));
    EXPECT_EQ(untouched, "keep");
    EXPECT_EQ(store.ValueType("A", "n"), KeyValueType::Dword);
    // A value changes type when written as another.
    ASSERT_TRUE(store.SetString("A", "N", "text"));
    // "N" and "n" are one name, so the write replaced the number instead of adding a second value
    // beside it.
    EXPECT_EQ(store.GetString("A", "n"), "text");
    EXPECT_FALSE(store.GetDword("A", "n"));
}

TEST_F(KeyStoreTest, MissingLevelsAreCreatedAndDeletedWithTheirParent)
{
    KeyStore store(File());
    ASSERT_TRUE(store.SetDword("Top\\Mid\\Leaf", "v", 1));
    ASSERT_TRUE(store.CreateKey("Top\\Other"));
    // Begins with the same letters as "Top" but is a key of its own. A plain prefix match would
    // wrongly list it under "Top".
    ASSERT_TRUE(store.CreateKey("Top Sibling"));
    EXPECT_TRUE(store.KeyExists("top\\mid"));
    EXPECT_EQ(store.SubKeys("Top"), (std::vector<std::string>{"Mid", "Other"}));
    // The empty path stands for the root, whose children are the top-level keys.
    EXPECT_EQ(store.SubKeys(""), (std::vector<std::string>{"Top", "Top Sibling"}));
    EXPECT_EQ(store.ValueNames("Top\\Mid\\Leaf"), std::vector<std::string>{"v"});
    ASSERT_TRUE(store.DeleteValue("Top\\Mid\\Leaf", "V"));
    EXPECT_FALSE(store.DeleteValue("Top\\Mid\\Leaf", "V"));
    ASSERT_TRUE(store.DeleteKey("TOP\\MID"));
    EXPECT_FALSE(store.KeyExists("Top\\Mid\\Leaf"));
    EXPECT_TRUE(store.KeyExists("Top\\Other"));
    EXPECT_TRUE(store.KeyExists("Top Sibling"));
}

TEST_F(KeyStoreTest, DamagedFileIsSetAsideAndStoreStartsEmpty)
{
    struct Case {
        const char* name;
        std::string content;
    };
    // Each text breaks the format in one way. CutOff would be complete but for its last line
    // break, BadNumber exceeds the 32-bit limit of 4294967295, and G is no hex digit. The length
    // 10 given for Junk keeps its leading zero byte, where a C string would end.
    const Case cases[] = {
        {"Junk", std::string("\x00\xff\x13garbage", 10)},
        {"CutOff", "quil-keystore 1\nK :A\nD :n 5"},
        {"BadNumber", "quil-keystore 1\nK :A\nD :n 99999999999\n"},
        {"BadEscape", "quil-keystore 1\nK :A\nS :n :%G1\n"},
        {"ValueBeforeKey", "quil-keystore 1\nD :n 5\n"},
        {"UnknownTag", "quil-keystore 1\nK :A\nQ :n :x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case in a fresh folder; files set aside by earlier cases would otherwise
        // raise the count below.
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directories(dir.Path());
        dir.Write("MACHINE.keys", c.content);
        // Built before the capture starts, so the warning has to come from the first read and not
        // from the constructor.
        KeyStore store(File());
        testing::internal::CaptureStderr();
        EXPECT_FALSE(store.GetDword("A", "n"));
        std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_NE(warning.find("damaged"), std::string::npos);
        int aside = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            if (e.path().filename().string().rfind("MACHINE.keys.corrupt-", 0) == 0) ++aside;
        EXPECT_EQ(aside, 1);
        ASSERT_TRUE(store.SetDword("A", "n", 3));
        // Read through a new store while the first is still alive: the value must be on disk once
        // SetDword returns.
        EXPECT_EQ(KeyStore(File()).GetDword("A", "n"), 3u);
    }
}

TEST_F(KeyStoreTest, HiveLivesInTheDataFolder)
{
    ::setenv("MORVIX_WINDIR", dir.Path().c_str(), 1);
    KeyStore machine;
    KeyStore user("USER");
    ASSERT_TRUE(machine.SetDword("K", "v", 1));
    ASSERT_TRUE(user.SetDword("K", "v", 2));
    ::unsetenv("MORVIX_WINDIR");
    // The path was fixed while the variable was set and still holds after it is gone.
    EXPECT_EQ(machine.File(), dir.Path() / "MACHINE.keys");
    EXPECT_EQ(KeyStore(dir.Path() / "USER.keys").GetDword("K", "v"), 2u);
    EXPECT_EQ(KeyStore(dir.Path() / "MACHINE.keys").GetDword("K", "v"), 1u);
}

TEST(KeyStoreFormat, SerializeParseRoundTrip)
{
    quil::keystore::Tree tree;
    auto& key = quil::keystore::Ensure(tree, "A\\B c");
    // The map is keyed by the lower-case name, while the value keeps the spelling "X". The length
    // 5 is needed because the data starts with a zero byte.
    key.values["x"] = {"X", KeyValueType::Binary, std::string("\0:%\n ", 5)};
    auto parsed = quil::keystore::Parse(quil::keystore::Serialize(tree));
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(quil::keystore::Find(*parsed, "a\\b C"));
    EXPECT_EQ(quil::keystore::Find(*parsed, "a\\b C")->values.at("x").data, std::string("\0:%\n ", 5));
    // Comparing whole texts also covers the type and the spelling of names, which the check of the
    // data alone leaves out.
    EXPECT_EQ(quil::keystore::Serialize(*parsed), quil::keystore::Serialize(tree));
}

}  // namespace
