/*
 * Tests reading and writing INI settings through GetPrivateProfileString, GetPrivateProfileInt and
 * WritePrivateProfileString, along with batched writes, refusal of damaged files and removal of
 * leftover temporary files. Most tests write exact bytes into a temporary folder, make a call with
 * a bare file name that MORVIX_WINDIR resolves into that folder, then check the returned value or
 * the bytes left on disk. Value-parameterised suites hold the parsing, number and editing rules as
 * tables. Later tests add child processes, threads, file locks and inotify events to check what
 * happens when several writers meet and how often a file is really opened.
 */
#include "platform/atomic_file.h"
#include "platform/ini_text.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "testing/encoded_text.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using quil::test::TempDir;
using quil::test::Wide;

// A literal with embedded NULs, all of it.
template <std::size_t N>
std::string Bytes(const char (&s)[N])
{
    // N also counts the NUL that ends the literal, so N - 1 drops just that one. "\x00\xDC" has N
    // = 3 and gives two bytes, where a plain C-string conversion would stop at the first and give
    // none.
    return std::string(s, N - 1);
}

// GoogleTest builds a new fixture for each test, so each one starts with its own folder and no
// settings file in it.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("MORVIX_WINDIR", dir.Path().c_str(), 1); }
    // The environment belongs to the whole process, so the variable is cleared to keep it from
    // pointing later tests at this test's folder.
    void TearDown() override { ::unsetenv("MORVIX_WINDIR"); }

    // Reads one value and also checks the returned length on every call. A result equal to "DEF"
    // tells the tests that the lookup fell back to the default, as opposed to finding an empty
    // value.
    std::string Get(const char* section, const char* key, const char* def = "DEF", DWORD size = 256,
                    const char* file = "test.ini")
    {
        // The 'X' filler means that the ending NUL has to come from the call itself. The vector
        // has one byte more than the size the call is told about.
        std::vector<char> out(size + 1, 'X');
        DWORD n = GetPrivateProfileString(section, key, def, out.data(), size, file);
        EXPECT_EQ(n, std::strlen(out.data()));
        return std::string(out.data(), n);
    }

    TempDir dir;
};

// One file content with one lookup in it. An expected value of "DEF" means the key must not be
// found, because that is the default Get passes.
struct ReadCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    const char* expected;
    // GoogleTest finds this function by argument lookup and prints the case name in a failure,
    // where it would otherwise dump the raw bytes of the struct.
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

// Takes its parameter through WithParamInterface because the folder handling already comes from
// ProfileTest, and TestWithParam would bring in a second Test base.
class ProfileReadTest : public ProfileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ProfileReadTest, ReadsValue)
{
    const ReadCase& c = GetParam();
    dir.Write("test.ini", c.content);
    EXPECT_EQ(Get(c.section, c.key), c.expected);
}

// TVSYSTEM stands in both sections with different values, so a lookup that ignored the section
// would return the wrong number. Name has blanks around its '=' and after its value for the
// trimming case.
const std::string kBasic = "[TVINFO]\nTVSYSTEM=2\nName = Blue Sky  \n\n[Other]\nTVSYSTEM=9\n";

// Some rules are easy to break here. A key without '=' exists and reads as empty, not as the
// default. Only the first section of a name is searched, so B in the second [s] is not found. One
// matching pair of quotes is removed after trimming, which keeps the blanks inside it. The bytes
// \xA0 and \x80 are text and must not be trimmed as blanks. The case names become part of the test
// names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileReadTest,
    ::testing::Values(ReadCase{"Plain", kBasic, "TVINFO", "TVSYSTEM", "2"},
                      ReadCase{"SectionCaseInsensitive", kBasic, "tvinfo", "TVSYSTEM", "2"},
                      ReadCase{"KeyCaseInsensitive", kBasic, "TVINFO", "tvsystem", "2"},
                      ReadCase{"BlanksAroundValueTrimmed", kBasic, "TVINFO", "name", "Blue Sky"},
                      ReadCase{"OtherSection", kBasic, "Other", "TVSYSTEM", "9"},
                      ReadCase{"MissingKey", kBasic, "TVINFO", "Nope", "DEF"},
                      ReadCase{"MissingSection", kBasic, "Nope", "TVSYSTEM", "DEF"},
                      ReadCase{"KeyOutsideSectionIgnored", "TOP=1\n[S]\nA=2\n", "S", "TOP", "DEF"},
                      ReadCase{"FirstKeyWins", "[S]\nA=1\nA=2\n", "S", "A", "1"},
                      ReadCase{"FirstSectionWins", "[S]\nA=1\n[s]\nA=2\nB=3\n", "S", "B", "DEF"},
                      ReadCase{"EmptyValue", "[S]\nA=\n", "S", "A", ""},
                      ReadCase{"KeyWithoutEquals", "[S]\nA\n", "S", "A", ""},
                      ReadCase{"DoubleQuotesStripped", "[S]\nA=\" padded \"\n", "S", "A", " padded "},
                      ReadCase{"SingleQuotesStripped", "[S]\nA='x'\n", "S", "A", "x"},
                      ReadCase{"UnpairedQuoteKept", "[S]\nA=\"x\n", "S", "A", "\"x"},
                      ReadCase{"EqualsInValue", "[S]\nA=b=c\n", "S", "A", "b=c"},
                      ReadCase{"BlanksInSectionHeader", "  [ S ]  \n  A  =  1\n", "S", "A", "1"},
                      ReadCase{"CommentLineSkipped", "[S]\n;A=1\nA=2\n", "S", "A", "2"},
                      ReadCase{"Crlf", "[S]\r\nA=1\r\nB=2\r\n", "S", "A", "1"},
                      ReadCase{"NoFinalNewline", "[S]\nA=1\nB=last", "S", "B", "last"},
                      ReadCase{"HeaderWithoutBracket", "[S\nA=1\n", "S", "A", "1"},
                      ReadCase{"HighBytesOfAnOlderCodePage", "[S]\nA=Caf\xE9 \xA0\x80\n", "S", "A", "Caf\xE9 \xA0\x80"},
                      ReadCase{"TabsAroundValue", "[S]\nA=\t1\t2\t\n", "S", "A", "1\t2"},
                      ReadCase{"VeryLongLine", "[S]\nJ=" + std::string(200000, 'j') + "\nA=ok\n", "S", "A", "ok"},
                      ReadCase{"EmptyFile", "", "S", "A", "DEF"}),
    [](const auto& info) { return std::string(info.param.name); });

// The default is trimmed at its end just as a stored value would be, and a null default acts as an
// empty string.
TEST_F(ProfileTest, MissingFileGivesDefaultWithTrailingBlanksRemoved)
{
    EXPECT_EQ(Get("S", "A", "dflt  "), "dflt");
    EXPECT_EQ(Get("S", "A", nullptr), "");
}

// The size includes the ending NUL: with 4, "abcdefgh" gives "abc", and with 1 there is room for
// the NUL alone. A default is cut by the same rule, so size 5 gives "defa".
TEST_F(ProfileTest, TruncatesToBufferLessOne)
{
    dir.Write("test.ini", "[S]\nA=abcdefgh\n");
    EXPECT_EQ(Get("S", "A", "", 4), "abc");
    EXPECT_EQ(Get("S", "A", "", 1), "");
    EXPECT_EQ(Get("S", "Missing", "defaultvalue", 5), "defa");
    // With size 0 there is no room even for a NUL, so the call must return 0 without touching the
    // buffer.
    char untouched = 'Z';
    EXPECT_EQ(GetPrivateProfileString("S", "A", "", &untouched, 0, "test.ini"), 0u);
    EXPECT_EQ(untouched, 'Z');
}

// A null key lists the keys of a section, and a null section lists the section names. Each name
// ends with a NUL and one more NUL ends the list.
TEST_F(ProfileTest, ListsKeysAndSections)
{
    dir.Write("test.ini", "[One]\na=1\nb=2\n[Two]\nc=3\n");
    char out[64];
    DWORD n = GetPrivateProfileString("one", nullptr, "", out, sizeof out, "test.ini");
    // The count includes the NUL after each name but not the last one of the list: "a\0b\0" is 4,
    // so n + 1 = 5 bytes are compared to cover the final NUL too.
    EXPECT_EQ(std::string(out, n + 1), std::string("a\0b\0\0", 5));
    n = GetPrivateProfileString(nullptr, nullptr, "", out, sizeof out, "test.ini");
    EXPECT_EQ(std::string(out, n + 1), std::string("One\0Two\0\0", 9));
    // Too small: the last name is cut and two NULs end the list.
    n = GetPrivateProfileString(nullptr, nullptr, "", out, 8, "test.ini");
    // A cut list returns the size less two: 8 - 2 = 6, for the three letters of One, its NUL, and
    // "Tw".
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(std::string(out, 8), std::string("One\0Tw\0\0", 8));
    n = GetPrivateProfileString("Missing", nullptr, "", out, sizeof out, "test.ini");
    EXPECT_EQ(n, 0u);
    // An empty list still has both NULs, so a caller that walks the names stops at once.
    EXPECT_EQ(std::string(out, 2), std::string("\0\0", 2));
}

struct IntCase {
    const char* name;
    const char* line;  // nullptr: key absent
    int def;
    // The result is unsigned, so negative values and negative defaults come back wrapped, and -5
    // is expected as static_cast<UINT>(-5).
    UINT expected;
    friend void PrintTo(const IntCase& c, std::ostream* os) { *os << c.name; }
};

class ProfileIntTest : public ProfileTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(ProfileIntTest, Parses)
{
    const IntCase& c = GetParam();
    // For a null line the section is still written with another key in it, so the default is
    // returned because of the missing key and not because of a missing section.
    dir.Write("test.ini", std::string("[S]\n") + (c.line ? c.line : "Other=1") + "\n");
    EXPECT_EQ(GetPrivateProfileInt("S", "N", c.def, "test.ini"), c.expected);
}

// An empty value and an absent key give the default, while a value that has text but no leading
// number, such as "abc" or "-", gives 0. Digits are read up to the first other character, so
// "12abc" is 12. A number too large for the type stays at the maximum and does not wrap. Quotes
// are removed before parsing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileIntTest,
    ::testing::Values(IntCase{"Plain", "N=42", 7, 42u}, IntCase{"LeadingBlanks", "N=\t  42", 7, 42u},
                      IntCase{"Plus", "N=+5", 7, 5u}, IntCase{"Minus", "N=-5", 7, static_cast<UINT>(-5)},
                      IntCase{"TrailingJunk", "N=12abc", 7, 12u}, IntCase{"NoDigits", "N=abc", 7, 0u},
                      IntCase{"SignOnly", "N=-", 7, 0u}, IntCase{"Empty", "N=", 7, 7u},
                      IntCase{"Missing", nullptr, -3, static_cast<UINT>(-3)},
                      IntCase{"Huge", "N=99999999999999999999", 7, 0xFFFFFFFFu}, IntCase{"Quoted", "N=\"8\"", 7, 8u}),
    [](const auto& info) { return std::string(info.param.name); });

// One edit with the complete file before and after it. A null value deletes the key, and a null
// key deletes the whole section.
struct EditCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
    friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
};

class ProfileWriteTest : public ProfileTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(ProfileWriteTest, Edits)
{
    const EditCase& c = GetParam();
    // An empty "before" leaves the file absent, so the write has to create it.
    if (!c.before.empty()) dir.Write("test.ini", c.before);
    EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, "test.ini"));
    // Compares the whole file, so a change to any comment, blank line or line ending outside the
    // edit fails the test too.
    EXPECT_EQ(dir.Read("test.ini"), c.after);
}

// A new key goes after the last key of its section, ahead of the blank line that separates it from
// the next one. A new section is set off by a blank line. A replaced line keeps the stored
// spelling of its name but loses the blanks around '='. Added lines take the file's own line
// ending, and a last line without one gets it only when something has to follow. Deleting a key
// that is not there counts as success.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWriteTest,
    ::testing::Values(
        EditCase{"CreatesFile", "", "S", "A", "1", "[S]\nA=1\n"},
        EditCase{"AddsSection", "[T]\nB=2\n", "S", "A", "1", "[T]\nB=2\n\n[S]\nA=1\n"},
        EditCase{"AddsKeyAtSectionEnd", "[S]\nA=1\n\n[T]\nB=2\n", "s", "C", "3", "[S]\nA=1\nC=3\n\n[T]\nB=2\n"},
        EditCase{"ReplacesKeepingStoredName", "[S]\nName = old\nX=1\n", "S", "NAME", "new", "[S]\nName=new\nX=1\n"},
        EditCase{"DeletesKey", "[S]\nA=1\nB=2\n", "S", "a", nullptr, "[S]\nB=2\n"},
        EditCase{"DeletesSection", "[S]\nA=1\n[T]\nB=2\n", "s", nullptr, nullptr, "[T]\nB=2\n"},
        EditCase{"DeletingMissingKeyKeepsFile", "[S]\nA=1\n", "S", "Z", nullptr, "[S]\nA=1\n"},
        EditCase{"KeepsCrlf", "[S]\r\nA=1\r\n", "S", "B", "2", "[S]\r\nA=1\r\nB=2\r\n"},
        EditCase{"NoFinalNewline", "[S]\nA=1", "S", "B", "2", "[S]\nA=1\nB=2\n"},
        EditCase{"ReplaceLastLineWithoutNewline", "[S]\nA=1", "S", "A", "9", "[S]\nA=9"},
        EditCase{"KeepsComments", ";top\n[S]\n;c\nA=1\n", "S", "A", "2", ";top\n[S]\n;c\nA=2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Bare names must land in the folder MORVIX_WINDIR names, for writes and reads alike, with section
// and key matched in any letter case.
TEST_F(ProfileTest, WriteReadRoundTripThroughWindowsDirectory)
{
    ASSERT_TRUE(WritePrivateProfileString("APPLICATION_INFO", "ENABLE", "1", "MORVIX2K.ini"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "MORVIX2K.ini"));
    EXPECT_EQ(GetPrivateProfileInt("application_info", "enable", 0, "MORVIX2K.ini"), 1u);
    EXPECT_EQ(GetProfileStringValue("APPLICATION_INFO", "ENABLE", "x", "MORVIX2K.ini"), "1");
    EXPECT_EQ(GetProfileStringValue("APPLICATION_INFO", "Missing", "x ", "MORVIX2K.ini"), "x");
    // A path with a folder is used as it stands, '\' included.
    std::string windowsStyle = dir.Path().string() + "\\sub.ini";
    std::filesystem::create_directories(dir.Path());
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "v", windowsStyle.c_str()));
    EXPECT_EQ(dir.Read("sub.ini"), "[S]\nK=v\n");
}

TEST_F(ProfileTest, EveryReadSeesTheFileAsItIsNow)
{
    dir.Write("test.ini", "[S]\nA=1\n");
    EXPECT_EQ(Get("S", "A"), "1");
    // The new content has the same length and follows at once, so a cache checked only by size or
    // by a coarse timestamp would still answer 1.
    dir.Write("test.ini", "[S]\nA=2\n");
    EXPECT_EQ(Get("S", "A"), "2");
}

// Names and values are stored as plain text without escapes, so anything that would read back as a
// different structure has to be refused before the file is touched.
TEST_F(ProfileTest, RefusesLineBreaksThatWouldPlantKeys)
{
    dir.Write("test.ini", "[S]\nA=1\n");
    EXPECT_FALSE(WritePrivateProfileString("S", "A", "x\n[Evil]\nB=1", "test.ini"));
    // Stored as "A=B=x", this would read back as key A with the value "B=x".
    EXPECT_FALSE(WritePrivateProfileString("S", "A=B", "x", "test.ini"));
    // The ']' would end the header early, and the section would read back as S.
    EXPECT_FALSE(WritePrivateProfileString("S]x", "A", "x", "test.ini"));
    // With no section there is nothing to write to or delete, so the call reports failure.
    EXPECT_FALSE(WritePrivateProfileString(nullptr, nullptr, nullptr, "test.ini"));
    // A control character would make the whole file read as damaged later.
    EXPECT_FALSE(WritePrivateProfileString("S", "A", "x\x01y", "test.ini"));
    EXPECT_FALSE(WritePrivateProfileString("S", "A\x1b", "x", "test.ini"));
    EXPECT_FALSE(WritePrivateProfileString("S\x7f", "A", "x", "test.ini"));
    // None of the refused calls may have changed a byte.
    EXPECT_EQ(dir.Read("test.ini"), "[S]\nA=1\n");
    EXPECT_TRUE(WritePrivateProfileString("S", "A", "a\tb \xE9", "test.ini")) << "tabs and high bytes are text";
    EXPECT_EQ(Get("S", "A"), "a\tb \xE9");
}

// A write creates a missing file but not the missing folders above it.
TEST_F(ProfileTest, WriteIntoMissingFolderFails)
{
    std::string path = (dir.Path() / "no" / "such.ini").string();
    EXPECT_FALSE(WritePrivateProfileString("S", "A", "1", path.c_str()));
}

TEST_F(ProfileTest, AFolderThatCannotBeWrittenIsReportedOnceAtTheFirstFailedSave)
{
    // A regular file stands where the path needs a folder. Opening anything below it fails for
    // every user, root included, which removing write permission would not achieve.
    dir.Write("not-a-folder", "x");
    const std::string path = (dir.Path() / "not-a-folder" / "MORVIX2K.ini").string();
    quil::MessageBoxRecorder boxes;
    EXPECT_EQ(GetPrivateProfileInt("TVInfo", "Channel_AIR", 3, path.c_str()), 3u);
    EXPECT_TRUE(boxes.Calls().empty()) << "reading reports nothing";
    EXPECT_FALSE(WritePrivateProfileString("TVInfo", "Channel_AIR", "5", path.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("HW_INFO", "VOLUME_NUMBER", "7", path.c_str()));
    // Two saves failed, but only the first may show a box, or one unwritable folder would bring up
    // a box for each setting saved.
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_NE(boxes.Calls()[0].text.find((dir.Path() / "not-a-folder").string()), std::string::npos);
}

// Encodes ASCII as UTF-16 with its byte order mark. Each character becomes itself and a NUL, with
// the NUL first in big-endian order: 'A' gives 00 41 there and 41 00 in little-endian. Characters
// beyond ASCII would come out wrong.
std::string Utf16(std::string_view ascii, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        if (bigEndian) out += '\0';
        out += c;
        if (!bigEndian) out += '\0';
    }
    return out;
}

// Settings files as other editors save them: read in their encoding, and an
// edit keeps that encoding rather than appending ASCII to UTF-16.
TEST_F(ProfileTest, ByteOrderMarkedFilesReadAndKeepTheirEncoding)
{
    const std::string text = "[TVInfo]\r\nCountryName=Japan(NTSC)\r\n";
    // Holds the encoded file and the function that encodes the text expected after the edit in the
    // same way.
    struct Case {
        const char* what;
        std::string bytes;
        std::function<std::string(std::string_view)> encode;
    };
    const Case cases[] = {
        {"UTF-8 with mark", "\xEF\xBB\xBF" + text, [](std::string_view t) { return "\xEF\xBB\xBF" + std::string(t); }},
        {"UTF-16 LE", Utf16(text, false), [](std::string_view t) { return Utf16(t, false); }},
        {"UTF-16 BE", Utf16(text, true), [](std::string_view t) { return Utf16(t, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("test.ini", c.bytes);
        EXPECT_EQ(Get("TVInfo", "CountryName"), "Japan(NTSC)");
        EXPECT_EQ(quil::CheckProfileFile("test.ini"), quil::FileRead::Ok);
        ASSERT_TRUE(WritePrivateProfileString("TVInfo", "FirstTime", "99", "test.ini"));
        // The added line must use the file's encoding and CRLF, and the mark must still stand
        // once, at the start.
        EXPECT_EQ(dir.Read("test.ini"), c.encode("[TVInfo]\r\nCountryName=Japan(NTSC)\r\nFirstTime=99\r\n"));
        EXPECT_EQ(Get("tvinfo", "firsttime"), "99");
    }
}

// A file that cannot be used is refused whole: every key reads as its
// default and no write touches it (no cut copy, no mixed encodings).
TEST_F(ProfileTest, UnusableFilesAreRefusedWholeAndLeftAlone)
{
    // A function makes each case because some need more than a plain write: one grows a file and
    // one puts a folder in its place.
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    // In the lone surrogate case the two added bytes are 0xDC00 in little-endian order, the second
    // half of a pair without its first. Many of the other cases still hold a readable A=1 or A=ok,
    // so a reader that salvaged what it could would return that and fail the test.
    const Case cases[] = {
        {"UTF-16 of odd length", [this] { dir.Write("test.ini", Utf16("[S]\nA=1\n", false) + "x"); }},
        {"UTF-16 lone surrogate", [this] { dir.Write("test.ini", Utf16("[S]\nA=1\n", false) + Bytes("\x00\xDC")); }},
        {"larger than any settings file",
         [this] {
             // Starts as a valid file and grows to one byte over the limit, so a reader that
             // merely cut the content at the limit would still find A.
             dir.Write("test.ini", "[S]\nA=1\n");
             std::filesystem::resize_file(dir.Path() / "test.ini", quil::kMaxDataFileSize + 1);
         }},
        {"a folder", [this] { std::filesystem::create_directory(dir.Path() / "test.ini"); }},
        // Read as single bytes, these would give no keys and take new lines
        // in another encoding than the rest of the file.
        {"UTF-16 LE without its mark", [this] { dir.Write("test.ini", Wide("[S]\r\nA=1\r\n", 2, false, false)); }},
        {"UTF-16 BE without its mark", [this] { dir.Write("test.ini", Wide("[S]\r\nA=1\r\n", 2, true, false)); }},
        {"UTF-32 LE with its mark", [this] { dir.Write("test.ini", Wide("[S]\r\nA=1\r\n", 4, false, true)); }},
        {"UTF-32 BE with its mark", [this] { dir.Write("test.ini", Wide("[S]\r\nA=1\r\n", 4, true, true)); }},
        {"UTF-32 LE without its mark", [this] { dir.Write("test.ini", Wide("[S]\r\nA=1\r\n", 4, false, false)); }},
        {"UTF-16 with its mark holding NULs", [this] { dir.Write("test.ini", Bytes("\xff\xfe\0\0[S]\x01\nA=1")); }},
        {"NUL inside a value", [this] { dir.Write("test.ini", Bytes("[S]\nA=1\0cd\nB=2\n")); }},
        {"a line of NULs", [this] { dir.Write("test.ini", Bytes("[S]\n\0\0\0\nA=1\n")); }},
        {"control bytes around readable keys",
         [this] { dir.Write("test.ini", Bytes("\x01\xff\xfe[\x80\n[S]\n\x7f\x01=\x02\nA=ok\n\xff\xff")); }},
        {"random bytes",
         [this] {
             std::string junk(2048, '\0');
             // The fixed seed gives the same bytes on each run, so a failure can be repeated. The
             // top eight bits of the state are used because the low bits of such a generator
             // repeat after short cycles.
             std::uint32_t x = 2463534242u;
             for (char& c : junk) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
             dir.Write("test.ini", junk);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a folder here, and remove_all takes away a file or a
        // folder and accepts that nothing is there.
        std::filesystem::remove_all(dir.Path() / "test.ini");
        c.make();
        const bool isFile = std::filesystem::is_regular_file(dir.Path() / "test.ini");
        // A folder has no file size to compare. Files of 4096 bytes or more are checked by size
        // alone, which avoids loading the oversized one twice.
        const auto size = isFile ? std::filesystem::file_size(dir.Path() / "test.ini") : 0;
        const std::string before = isFile && size < 4096 ? dir.Read("test.ini") : "";
        EXPECT_EQ(quil::CheckProfileFile("test.ini"), quil::FileRead::Damaged);
        EXPECT_EQ(Get("S", "A"), "DEF");
        EXPECT_EQ(GetPrivateProfileInt("S", "A", 7, "test.ini"), 7u);
        EXPECT_FALSE(WritePrivateProfileString("S", "B", "2", "test.ini"));
        if (isFile) {
            EXPECT_EQ(std::filesystem::file_size(dir.Path() / "test.ini"), size);
            if (size < 4096) {
                EXPECT_EQ(dir.Read("test.ini"), before);
            }
        }
    }
}

// Processes and threads write distinct keys of one file at once; each write
// is a full read-modify-write, so without the lock some would vanish.
TEST_F(ProfileTest, ConcurrentWritersLoseNothing)
{
    // Six writers with 15 keys each make 90 keys. The sections W0 to W2 are shared by all writers,
    // so their edits meet in the same parts of the file. Writer 3 stores its key 7 as K3_7=7 in
    // W1, since 7 % 3 = 1.
    constexpr int kProcesses = 3;
    constexpr int kThreads = 2;
    constexpr int kKeys = 15;
    const std::string file = (dir.Path() / "shared.ini").string();
    auto writeAll = [&](int writer) {
        for (int k = 0; k < kKeys; ++k) {
            std::string key = "K" + std::to_string(writer) + "_" + std::to_string(k);
            std::string section = "W" + std::to_string(k % 3);
            if (!WritePrivateProfileString(section.c_str(), key.c_str(), std::to_string(k).c_str(), file.c_str()))
                return false;
        }
        return true;
    };
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // The parent forks before this test starts any thread, and each child then makes its own
        // threads. That way the lock has to hold between processes as well as between the threads
        // of one process.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A failed expectation in the child would not reach the parent's results, so the
            // outcome travels in the exit code. Leaving through _exit also skips the fixture's
            // cleanup, which belongs to the parent.
            std::vector<std::thread> threads;
            std::atomic<bool> ok{true};
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] {
                    if (!writeAll(p * kThreads + t)) ok = false;
                });
            for (auto& th : threads) th.join();
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // All children must have ended before the file is read, or keys still to be written would
    // count as lost.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < kProcesses * kThreads; ++w)
        for (int k = 0; k < kKeys; ++k) {
            std::string key = "K" + std::to_string(w) + "_" + std::to_string(k);
            std::string section = "W" + std::to_string(k % 3);
            // The default -1 differs from every stored number, so a lost key cannot pass for a
            // written one.
            EXPECT_EQ(GetPrivateProfileInt(section.c_str(), key.c_str(), -1, file.c_str()), static_cast<UINT>(k))
                << key;
        }
}

// Opens of a file and renames onto it in a folder, as the kernel reports them.
class FileEvents {
public:
    // Watches the folder and not the file, because a rename puts a new inode at the name and a
    // watch on the old file would not see it.
    FileEvents(const std::filesystem::path& folder, std::string name) : m_name(std::move(name))
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0) ::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~FileEvents()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }
    // Events since the last call: opens, and renames onto the file.
    std::pair<int, int> Take()
    {
        // Drains the queue. The descriptor is non-blocking, so read fails once no events are left,
        // and that ends the loop. The buffer is aligned for inotify_event because the records are
        // read in place.
        int opens = 0, renames = 0;
        alignas(inotify_event) char buf[65536];
        for (ssize_t n; (n = ::read(m_fd, buf, sizeof buf)) > 0;) {
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                // Events about the folder itself carry no name and have len 0. Temporary and lock
                // files in the same folder are left out by the comparison.
                if (e->len && m_name == e->name) {
                    if (e->mask & IN_OPEN) ++opens;
                    if (e->mask & IN_MOVED_TO) ++renames;
                }
                // Records vary in length: the fixed header is followed by len bytes that hold the
                // name and its padding.
                p += sizeof(inotify_event) + e->len;
            }
        }
        return {opens, renames};
    }

private:
    int m_fd = -1;
    std::string m_name;
};

// A save of many keys into a large settings file reads the file once and
// writes it once, with the same result as the writes one by one; reads
// in between see the writes; another program's write meanwhile is kept.
TEST_F(ProfileTest, ABatchOfWritesTakesOneReadAndOneWriteOfALargeFile)
{
    std::string big = "[TVInfo]\nChannel_AIR=3\n[Old]\nGone=1\n[Big]\n";
    for (int i = 0; big.size() < 2u * 1024 * 1024; ++i)
        big += "Key" + std::to_string(i) + "=" + std::string(40, 'v') + "\n";
    big += "[HW_INFO]\nVOLUME_NUMBER=10\n";
    dir.Write("batch.ini", big);
    dir.Write("onebyone.ini", big);
    // Holds bare pointers, so the strings behind them must outlive the list.
    struct Write {
        const char* section;
        const char* key;
        const char* value;
    };
    // The order matters: Old is deleted and then comes back with a new key, and Channel_AIR is set
    // twice so that the later 8 must win. The blanks around 12 and the quotes around "quoted"
    // check that pending values are read back by the same rules as stored ones.
    std::vector<Write> writes{{"TVInfo", "Channel_AIR", "7"}, {"hw_info", "volume_number", " 12 "},
                              {"Old", nullptr, nullptr},      {"Old", "Back", "2"},
                              {"Big", "Key5", nullptr},       {"New", "A", "\"quoted\""},
                              {"TVInfo", "Channel_AIR", "8"}};
    std::vector<std::string> favourites;
    for (int i = 1; i <= 40; ++i) favourites.push_back("FavoriteA" + std::to_string(i));
    // Runs as a second loop because growing the favourites vector moves its strings, and pointers
    // taken earlier would be left dangling.
    for (const std::string& k : favourites) writes.push_back({"FavoriteInfo", k.c_str(), "255"});

    // The same, one write at a time, after the other program's write that
    // the batch's single pass comes after.
    ASSERT_TRUE(WritePrivateProfileString("Capture", "FileName", "/v/job.avi", "onebyone.ini"));
    for (const Write& w : writes) ASSERT_TRUE(WritePrivateProfileString(w.section, w.key, w.value, "onebyone.ini"));

    // Created after both files are set up, so their own opens are not counted.
    FileEvents events(dir.Path(), "batch.ini");
    ASSERT_TRUE(events.Ok());
    {
        quil::ProfileWriteBatch batch;
        // Success here means only that the write was accepted; the file is changed when the batch
        // goes out of scope.
        for (const Write& w : writes) EXPECT_TRUE(WritePrivateProfileString(w.section, w.key, w.value, "batch.ini"));
        // This thread reads what it wrote, as from the file.
        EXPECT_EQ(GetPrivateProfileInt("TVINFO", "channel_air", 0, "batch.ini"), 8u);
        EXPECT_EQ(Get("HW_INFO", "VOLUME_NUMBER", "DEF", 256, "batch.ini"), "12");
        EXPECT_EQ(GetProfileStringValue("New", "A", "DEF", "batch.ini"), "quoted");
        EXPECT_EQ(Get("Old", "Gone", "DEF", 256, "batch.ini"), "DEF");
        EXPECT_EQ(Get("Big", "Key5", "DEF", 256, "batch.ini"), "DEF");
        EXPECT_EQ(events.Take(), (std::pair<int, int>{0, 0})) << "nothing read or written yet";
        // Another program writes meanwhile.
        std::thread([] { WritePrivateProfileString("Capture", "FileName", "/v/job.avi", "batch.ini"); }).join();
        // Throws away the events of the other thread's write, so the next count covers only the
        // batch's final pass.
        events.Take();
    }
    // The single open is the read that picks up the other write. The new content arrives as a
    // rename onto the name, which is not an open of it.
    EXPECT_EQ(events.Take(), (std::pair<int, int>{1, 1})) << "one read and one write of the file";
    EXPECT_EQ(GetProfileStringValue("Capture", "FileName", "DEF", "batch.ini"), "/v/job.avi");
    const std::string batched = dir.Read("batch.ini");
    const std::string oneByOne = dir.Read("onebyone.ini");
    // Finds the first difference so that a failure prints about 120 bytes around it and not two
    // files of over 2 MiB. The position never passes the end of the shorter text, so both substr
    // calls start in range.
    const auto differ = std::mismatch(batched.begin(), batched.end(), oneByOne.begin(), oneByOne.end());
    const auto at = static_cast<std::size_t>(differ.first - batched.begin());
    EXPECT_TRUE(batched == oneByOne) << "the same as one by one, but at byte " << at << ": \""
                                     << batched.substr(at > 40 ? at - 40 : 0, 120) << "\" instead of \""
                                     << oneByOne.substr(at > 40 ? at - 40 : 0, 120) << "\"";
}

TEST_F(ProfileTest, ABatchThatCannotBeWrittenIsReportedAsAFailedSave)
{
    dir.Write("not-a-folder", "x");
    const std::string path = (dir.Path() / "not-a-folder" / "MORVIX2K.ini").string();
    // Declared before the batch and so destroyed after it, which keeps the recorder in place for
    // as long as the batch exists.
    quil::MessageBoxRecorder boxes;
    quil::ProfileWriteBatch batch;
    // The path is not tried yet, so the write is accepted and no box appears. The failure comes
    // out of Commit, which returns false and shows the message.
    EXPECT_TRUE(WritePrivateProfileString("TVInfo", "Channel_AIR", "5", path.c_str()));
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_FALSE(batch.Commit());
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_NE(boxes.Calls()[0].text.find("The settings cannot be saved in " + (dir.Path() / "not-a-folder").string()),
              std::string::npos)
        << boxes.Calls()[0].text;
}

// What saves killed midway leave behind goes; what a live writer holds, what
// was made a moment ago and whatever is not ours stays.
TEST_F(ProfileTest, LeftoversOfKilledSavesAreRemovedWhatIsInUseStays)
{
    using namespace std::chrono_literals;
    const auto old = std::filesystem::file_time_type::clock::now() - 2h;
    struct Row {
        // A file name, whether the cleanup must remove it, and how to make it.
        const char* name;
        bool removed;
        std::function<void(const std::filesystem::path&)> make;
    };
    const auto oldFile = [&](const std::filesystem::path& p) {
        std::ofstream(p) << "half a file";
        // The stream is a temporary that is closed at the end of the line above. Setting the time
        // before that would be undone when the text is written out.
        std::filesystem::last_write_time(p, old);
    };
    // Kept outside the rows because the lock must last beyond the first cleanup and be released by
    // hand before the second.
    int held = -1;
    // A leftover has a leading dot, the name of a settings file, another dot and exactly six
    // letters or digits. The kept rows each miss one condition: no leading dot, five characters, a
    // hyphen, the lock file's ending, a link or a folder in place of a file, a recent time, or a
    // lock held on it.
    const std::vector<Row> rows{
        {".MORVIX2K.ini.Ab12Cd", true, oldFile},
        {".MORVIX2K.tbl.xYz987", true, oldFile},
        {".CHGroup.dta.000000", true, oldFile},
        {".MORVIX2K.ini.Qq11Ww", false,
         [&](const std::filesystem::path& p) {
             // Made old first, so that only the lock can be what saves it. An flock belongs to the
             // open file description, so it also conflicts with a separate open in this same
             // process and can play the part of another program.
             oldFile(p);
             // A writer in another program that has not renamed it yet.
             held = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
             ASSERT_EQ(::flock(held, LOCK_EX), 0);
         }},
        {".MORVIX2K.ini.Fresh1", false, [](const std::filesystem::path& p) { std::ofstream(p) << "being written"; }},
        {".MORVIX2K.ini.lock", false, oldFile},
        {"MORVIX2K.ini.corrupt-1700000000", false, oldFile},
        {"MORVIX2K.ini.Ab12Cd", false, oldFile},
        {".MORVIX2K.ini.Ab12C", false, oldFile},
        {".MORVIX2K.ini.Ab-2Cd", false, oldFile},
        {".MORVIX2K.ini.Link12", false,
         [&](const std::filesystem::path& p) {
             oldFile(dir.Path() / "target");
             std::filesystem::create_symlink(dir.Path() / "target", p);
         }},
        {".MORVIX2K.ini.Fold12", false, [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
    };
    for (const Row& row : rows) row.make(dir.Path() / row.name);
    std::filesystem::create_directory(dir.Path() / "sub");
    // Has a name and age that would be removed in the folder itself, which shows that subfolders
    // are not searched.
    oldFile(dir.Path() / "sub" / ".MORVIX2K.ini.Ab12Cd");

    EXPECT_EQ(quil::RemoveLeftoverTempFiles(dir.Path()), 3);
    // symlink_status looks at the link itself, whereas exists would follow it and answer for the
    // target.
    for (const Row& row : rows)
        EXPECT_EQ(std::filesystem::symlink_status(dir.Path() / row.name).type() ==
                      std::filesystem::file_type::not_found,
                  row.removed)
            << row.name;
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "target"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "sub" / ".MORVIX2K.ini.Ab12Cd"));

    // Once its writer is gone, the held one is a leftover too.
    ::close(held);
    // Closing the only descriptor released the lock, and the file is already old enough, so this
    // pass removes just that one.
    EXPECT_EQ(quil::RemoveLeftoverTempFiles(dir.Path()), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / ".MORVIX2K.ini.Qq11Ww"));
}

}  // namespace
