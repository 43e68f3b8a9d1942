// The emulator keeps its own copy of the chip's tables; the driver's must
// say the same, or frames would decode with tables the chip never used.
#include "driver/jpeg/qtables.h"
#include "emulator/chip_tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace quil::emu {
namespace {

// This order is checked by itself because the quantisation test below uses the chip's copy to
// index its tables.
TEST(ChipTables, ZigzagOrderAgrees)
{
    for (std::size_t k = 0; k < 64; ++k) EXPECT_EQ(kChipZigzagToNatural[k], quil::kZigzagToNatural[k]) << k;
}

TEST(ChipTables, QuantisationPairsAgreeAtEveryQualityIndex)
{
    // The loop bound serves both sides, so a different count has to stop the test before an index
    // runs past the smaller set.
    ASSERT_EQ(kChipQualityIndexCount, quil::kQualityIndexCount);
    for (int index = 0; index < kChipQualityIndexCount; ++index) {
        SCOPED_TRACE(index);
        const ChipQuantPair& chip = ChipQuantTables(index);
        const BYTE* dqt = quil::QuantizationPair(index);
        for (int table = 0; table < 2; ++table) {
            // A segment takes 69 bytes: marker and length in four, the table id, then 64 values.
            // The values lie in zigzag order while the chip's tables are in natural order, so
            // position k is compared through the zigzag map.
            const BYTE* segment = dqt + 69 * table;
            EXPECT_EQ(segment[4], table) << "table id";
            const auto& natural = table == 0 ? chip.luma : chip.chroma;
            for (std::size_t k = 0; k < 64; ++k)
                EXPECT_EQ(segment[5 + k], natural[kChipZigzagToNatural[k]]) << "table " << table << " zigzag " << k;
        }
        // The register form is compared too, because the chip is programmed through registers 64
        // to 127 and not with the segments.
        const auto driverRegisters = quil::QuantizationRegisterValues(index);
        const auto chipRegisters = ChipQuantRegisters(index);
        for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(chipRegisters[i], driverRegisters[i]) << "register " << 64 + i;
    }
}

TEST(ChipTables, HuffmanTablesAgreeWithTheInsertedBlock)
{
    // The driver's block: four DHT segments, DC 0, AC 0, DC 1, AC 1.
    const ChipHuffmanTable* tables[] = {&kChipDcLuminance, &kChipAcLuminance, &kChipDcChrominance, &kChipAcChrominance};
    const BYTE classIds[] = {0x00, 0x10, 0x01, 0x11};
    std::vector<BYTE> expected;
    for (int t = 0; t < 4; ++t) {
        // The length counts itself, the class byte, 16 code counts and the symbols, but not the
        // marker: 12 symbols give 31.
        const int length = 2 + 1 + 16 + tables[t]->symbolCount;
        expected.insert(expected.end(),
                        {0xFF, 0xC4, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length & 0xFF), classIds[t]});
        expected.insert(expected.end(), tables[t]->counts.begin(), tables[t]->counts.end());
        expected.insert(expected.end(), tables[t]->symbols, tables[t]->symbols + tables[t]->symbolCount);
    }
    // Comparing whole blocks also catches a wrong segment order or stray bytes at the end.
    EXPECT_EQ(expected, std::vector<BYTE>(quil::kHuffmanTableBlock.begin(), quil::kHuffmanTableBlock.end()));
}

}  // namespace
}  // namespace quil::emu
