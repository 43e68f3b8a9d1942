// The quantisation table pairs, quality indexes, register form and the Huffman block.
#include "driver/jpeg/qtables.h"

#include <gtest/gtest.h>

#include <vector>

namespace quil {
namespace {

// Pins the constant data that the decoder and the chip's registers rely on: how a quality maps to
// an index, the layout and some values of the DQT pairs, their packing into register values, and
// the DHT block. The expected numbers are written out here instead of being computed, so a change
// to a table shows up as a failure. For the mapping, the cases sit on both sides of steps, such as
// 1999 and 2000, and beyond both ends, where -5 gives 0 and 99999 gives 11.
TEST(QualityIndex, FollowsTheQuality)
{
    const struct {
        long quality;
        int index;
    } cases[] = {{0, 0},     {1999, 0},   {2000, 1},   {7999, 3},   {9999, 4}, {10000, 4},
                 {10001, 5}, {23999, 11}, {24000, 11}, {99999, 11}, {-5, 0}};
    for (const auto& c : cases) EXPECT_EQ(QualityIndexFromQuality(c.quality), c.index) << c.quality;
}

TEST(QuantizationTables, EveryPairIsTwoCompleteDqtSegments)
{
    for (int i = 0; i < kQualityIndexCount; ++i) {
        const BYTE* p = QuantizationPair(i);
        // A pair is two segments of 69 bytes: 2 for the marker, 2 for the length, 1 for the table
        // id and 64 entries. The second segment thus starts at 69 and its entries at 74.
        EXPECT_EQ(p, kQuantizationTables.data() + 138 * i);
        const std::vector<BYTE> lumHeader(p, p + 5), chrHeader(p + 69, p + 74);
        // Length 0x0043 is 67, which counts itself, the id byte and the 64 entries but not the
        // marker.
        EXPECT_EQ(lumHeader, (std::vector<BYTE>{0xFF, 0xDB, 0x00, 0x43, 0x00})) << i;
        EXPECT_EQ(chrHeader, (std::vector<BYTE>{0xFF, 0xDB, 0x00, 0x43, 0x01})) << i;
        for (int k = 0; k < 64; ++k) {
            EXPECT_NE(p[5 + k], 0) << i;
            EXPECT_NE(p[74 + k], 0) << i;
        }
    }
}

TEST(QuantizationTables, BeginAsTheChipsTables)
{
    const struct {
        int index;
        std::vector<BYTE> luminance, chrominance;
    } cases[] = {
        {0, {16, 11, 12, 14, 12, 10, 16, 14}, {17, 18, 18, 24, 21, 24, 47, 26}},
        {1, {8, 6, 6, 7, 6, 5, 8, 7}, {9, 9, 9, 12, 11, 12, 24, 13}},
        {2, {6, 5, 5, 6, 5, 5, 7, 6}, {8, 8, 8, 10, 9, 10, 20, 17}},
        {3, {6, 4, 4, 5, 4, 4, 6, 5}, {6, 6, 6, 8, 7, 8, 16, 9}},
        {4, {4, 3, 3, 4, 3, 3, 4, 4}, {5, 5, 5, 6, 6, 6, 12, 7}},
        {5, {8, 3, 3, 4, 3, 3, 4, 4}, {8, 6, 6, 8, 7, 8, 16, 9}},
        {10, {8, 8, 8, 8, 8, 8, 8, 8}, {9, 9, 9, 12, 11, 12, 24, 13}},
        {11, {16, 11, 12, 14, 12, 10, 16, 14}, {17, 18, 18, 24, 21, 24, 47, 26}},
    };
    // Compares the first eight entries in zigzag order. Indexes 0 and 11 begin alike, so these
    // values alone do not tell the two apart.
    for (const auto& c : cases) {
        const BYTE* p = QuantizationPair(c.index);
        EXPECT_EQ(std::vector<BYTE>(p + 5, p + 13), c.luminance) << c.index;
        EXPECT_EQ(std::vector<BYTE>(p + 74, p + 82), c.chrominance) << c.index;
    }
}

TEST(QuantizationTables, HighIndexesEndIn127)
{
    for (int i = 5; i <= 10; ++i) {
        const BYTE* p = QuantizationPair(i);
        // The last eight zigzag positions hold the highest frequencies.
        for (int k = 56; k < 64; ++k) {
            EXPECT_EQ(p[5 + k], 127) << i;
            EXPECT_EQ(p[74 + k], 127) << i;
        }
    }
    EXPECT_EQ(QuantizationPair(10)[5 + 55], 127);
    // The 99 entries of the example chrominance table.
    EXPECT_EQ(QuantizationPair(2)[74 + 63], 42);
    EXPECT_EQ(QuantizationPair(3)[74 + 63], 33);
    EXPECT_EQ(QuantizationPair(4)[74 + 63], 25);
}

TEST(QuantizationTables, RegistersHoldNaturalOrderPairs)
{
    // Each value packs two entries with the earlier one in the low byte, so 16 (0x10) and 11
    // (0x0B) give 0x0B10. The 64 luminance entries fill values 0 to 31 and chrominance starts at
    // 32.
    const auto regs = QuantizationRegisterValues(0);
    EXPECT_EQ(regs[0], 0x0B10);   // luminance 16 and 11
    EXPECT_EQ(regs[32], 0x1211);  // chrominance 17 and 18
    EXPECT_EQ(regs[31], 0x6367);  // luminance 103 and 99
}

TEST(HuffmanBlock, HoldsFourDhtSegmentsInOrder)
{
    // Each segment starts where the one before ends: 33 + 183 = 216, 216 + 33 = 249, and 249 + 183
    // = 432 in all. The high digit of classId is 0 for DC and 1 for AC, the low digit the table
    // number.
    const struct {
        std::size_t at, size;
        BYTE classId;
    } segments[] = {{0, 33, 0x00}, {33, 183, 0x10}, {216, 33, 0x01}, {249, 183, 0x11}};
    for (const auto& s : segments) {
        EXPECT_EQ(kHuffmanTableBlock[s.at], 0xFF);
        EXPECT_EQ(kHuffmanTableBlock[s.at + 1], 0xC4);
        // The stored length is big-endian and leaves out the marker, so 2 is added: 31 becomes 33
        // and 181 becomes 183.
        EXPECT_EQ(static_cast<std::size_t>(kHuffmanTableBlock[s.at + 2] << 8 | kHuffmanTableBlock[s.at + 3]) + 2,
                  s.size);
        EXPECT_EQ(kHuffmanTableBlock[s.at + 4], s.classId);
    }
    BYTE copy[kHuffmanBlockSize];
    InitHuffmanTable(copy);
    EXPECT_EQ(std::vector<BYTE>(copy, copy + kHuffmanBlockSize),
              std::vector<BYTE>(kHuffmanTableBlock.begin(), kHuffmanTableBlock.end()));
}

}  // namespace
}  // namespace quil
