// Board bytes, EEPROM reads and verified writes, and the board facts.
#include "hwlib/eeprom_bytes.h"
#include "hwlib/morvixdll.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "testing/board_ini_folder.h"
#include "testing/fake_property_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

using hwtest::Answer;
using hwtest::FakeFilter;
using hwtest::FakePropertySet;
using hwtest::Transfer;
using testing::ElementsAre;

namespace {

// ---- Packing ------------------------------------------------------------

TEST(MorvixdllBoardBytes, Byte1PacksAndUnpacksEveryField)
{
    struct Case {
        EEPROM_BYTE1 fields;
        unsigned char byte;
    };
    // The first row traced: 1 in bits 0-2, 1 << 3 = 0x08, 2 << 5 = 0x40 and 1 << 7 = 0x80 add up
    // to 0xC9. Its fields mostly differ, so swapped shifts would show; the 0xFF row fills every
    // field to its limit.
    const Case cases[] = {{{1, 1, 2, 1}, 0xC9}, {{0, 0, 0, 0}, 0x00}, {{7, 3, 3, 1}, 0xFF}, {{3, 1, 1, 0}, 0x2B}};
    for (const Case& c : cases) {
        // 0x5A is none of the expected bytes, so a pack call that stored nothing would be caught.
        unsigned char byte = 0x5A;
        EXPECT_EQ(PackEepromByte1(c.fields, &byte), S_OK);
        EXPECT_EQ(byte, c.byte);
        // No unpacked field can be negative, so a field that was left out stays visible as -1.
        EEPROM_BYTE1 back{-1, -1, -1, -1};
        EXPECT_EQ(UnpackEepromByte1(c.byte, &back), S_OK);
        EXPECT_EQ(back.bits0to2, c.fields.bits0to2);
        EXPECT_EQ(back.tunerTypeHigh, c.fields.tunerTypeHigh);
        EXPECT_EQ(back.tunerTypeLow, c.fields.tunerTypeLow);
        EXPECT_EQ(back.soundPath, c.fields.soundPath);
    }
}

TEST(MorvixdllBoardBytes, Byte2PacksAndUnpacksEveryField)
{
    unsigned char byte = 0;
    // Here 1 + (5 << 1) + (0xA << 4) = 0x01 + 0x0A + 0xA0 = 0xAB.
    EXPECT_EQ(PackEepromByte2({1, 5, 0xA}, &byte), S_OK);
    EXPECT_EQ(byte, 0xAB);
    EEPROM_BYTE2 back{};
    EXPECT_EQ(UnpackEepromByte2(0xAB, &back), S_OK);
    EXPECT_EQ(back.bit0, 1);
    EXPECT_EQ(back.bits1to3, 5);
    EXPECT_EQ(back.bits4to7, 0xA);
}

TEST(MorvixdllBoardBytes, FieldsWiderThanTheirBitsAreRefusedNotSpilled)
{
    // Each row breaks one field by the smallest step, the last with a negative value. Without the
    // check, a tunerTypeHigh of 4 would become 4 << 3 = 0x20 and change tunerTypeLow.
    const EEPROM_BYTE1 bad1[] = {{8, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 2}, {-1, 0, 0, 0}};
    for (const EEPROM_BYTE1& fields : bad1) {
        unsigned char byte = 0x5A;
        EXPECT_EQ(PackEepromByte1(fields, &byte), E_INVALIDARG);
        // A refused pack must leave the caller's byte alone, so that no half-built value can be
        // written to the EEPROM.
        EXPECT_EQ(byte, 0x5A);
    }
    const EEPROM_BYTE2 bad2[] = {{2, 0, 0}, {0, 8, 0}, {0, 0, 16}, {0, -2, 0}};
    for (const EEPROM_BYTE2& fields : bad2) {
        unsigned char byte = 0x5A;
        EXPECT_EQ(PackEepromByte2(fields, &byte), E_INVALIDARG);
        EXPECT_EQ(byte, 0x5A);
    }
}

TEST(MorvixdllBoardBytes, NullPointersFail)
{
    // The pack and unpack helpers answer a null pointer with E_FAIL, not with the E_POINTER that
    // QUIL_ReadEEPROM51Code gives.
    EXPECT_EQ(PackEepromByte1({0, 0, 0, 0}, nullptr), E_FAIL);
    EXPECT_EQ(PackEepromByte2({0, 0, 0}, nullptr), E_FAIL);
    EXPECT_EQ(UnpackEepromByte1(0, nullptr), E_FAIL);
    EXPECT_EQ(UnpackEepromByte2(0, nullptr), E_FAIL);
}

// ---- An EEPROM behind the fake property set -----------------------------

// 256 bytes with an address pointer; after a write it ignores its address
// for `busyReads` reads, and it can lose writes.
struct EepromModel {
    std::array<unsigned char, 256> memory{};
    // busyReads is the setting a test chooses; busyLeft is the running count, reloaded from it by
    // each accepted write.
    int busyReads = 0;
    int busyLeft = 0;
    // A lost write still reports success to the sender, so only reading the bytes back can reveal
    // it.
    bool loseWrites = false;
    int failWriteNumber = 0;  // 1-based write that the bus refuses; 0 none
    // Refused writes are counted too, which keeps failWriteNumber in step with the order of
    // sending.
    int writes = 0;

    Answer operator()(const Transfer& t)
    {
        // Traffic to other chips succeeds without data and changes neither the memory nor the
        // counters.
        if (t.address != 0xA0) return Answer{};
        if (t.id == I2C_PROPERTY_WRITE) {
            ++writes;
            // A refused write stores nothing and starts no busy period, as the function returns
            // before both steps.
            if (writes == failWriteNumber) return Answer{E_FAIL};
            if (!loseWrites) {
                // The first byte sent is the offset and the rest go to consecutive cells: 0x43,
                // 0xBE, 0xEF puts 0xBE at 0x43 and 0xEF at 0x44. The mask wraps past 0xFF to 0,
                // which keeps the index inside the array.
                for (std::size_t i = 1; i < t.written.size(); ++i) memory[(t.written[0] + i - 1) & 0xFF] = t.written[i];
            }
            busyLeft = busyReads;
            return Answer{};
        }
        if (busyLeft > 0) {
            // Every read that comes too early fails and uses up one count, so polling eventually
            // gets through.
            --busyLeft;
            return Answer{E_FAIL};
        }
        Answer answer;
        // A read takes its start offset from the byte sent ahead of it, so the model needs each
        // EEPROM read to carry one.
        for (unsigned i = 0; i < t.readCount; ++i) answer.bytes.push_back(memory[(t.written[0] + i) & 0xFF]);
        return answer;
    }
};

// The fake clock is put in place before board exists, so that waits made by the board are counted
// in clock.SleptMs() rather than slept. The model likewise precedes the property set that calls
// it.
class MorvixdllEeprom : public testing::Test {
protected:
    MorvixdllEeprom()
    {
        // The lambda goes through this to the eeprom member instead of holding a copy, so memory
        // and counters persist between transfers, and a test may change or replace the model at
        // any time.
        properties.respond = [this](const Transfer& t) { return eeprom(t); };
    }

    // Leaves out the verifying reads that follow each write, so tests can check the writes alone.
    // Refused writes are included, and the result is a copy that later transfers do not change.
    std::vector<Transfer> Writes() const
    {
        std::vector<Transfer> writes;
        for (const Transfer& t : properties.transfers)
            if (t.id == I2C_PROPERTY_WRITE) writes.push_back(t);
        return writes;
    }

    quil::FakeClock clock;
    quil::ScopedClock scopedClock{clock};
    EepromModel eeprom;
    FakePropertySet properties;
    FakeFilter filter{&properties};
    quil::MessageBoxRecorder boxes;
    CMorvixdll board{&filter};
};

TEST_F(MorvixdllEeprom, SingleBytesReadAtTheirOffsetAndWriteAsOffsetThenValue)
{
    eeprom.memory[0x10] = 0x77;
    unsigned char value = 0;
    EXPECT_EQ(board.QUIL_ReadEEPROM(0x10, &value), S_OK);
    EXPECT_EQ(value, 0x77);
    ASSERT_EQ(properties.transfers.size(), 1u);
    EXPECT_EQ(properties.transfers[0].id, I2C_PROPERTY_READ);
    EXPECT_THAT(properties.transfers[0].written, ElementsAre(0x10));
    EXPECT_EQ(properties.transfers[0].readCount, 1u);

    EXPECT_EQ(board.QUIL_WriteEEPROM(0x20, 0x99), S_OK);
    EXPECT_EQ(eeprom.memory[0x20], 0x99);
    // The full transfer list also holds the read-back of the new byte, hence the filtered list
    // here.
    ASSERT_EQ(Writes().size(), 1u);
    EXPECT_THAT(Writes()[0].written, ElementsAre(0x20, 0x99));
}

TEST_F(MorvixdllEeprom, WritesWaitForTheWriteCycleAndPollWhileTheChipIsBusy)
{
    // The first two read-backs fail and the third gets an answer, so the write must retry rather
    // than take the first failure as final.
    eeprom.busyReads = 2;
    EXPECT_EQ(board.QUIL_WriteEEPROM(0x20, 0x99), S_OK);
    // The lower bound shows that the write cycle is really waited for, the upper one that the
    // polling adds little to it.
    EXPECT_GE(clock.SleptMs(), 15u);
    EXPECT_LE(clock.SleptMs(), 20u);
}

TEST_F(MorvixdllEeprom, ALostWriteIsAFailureNotSuccess)
{
    eeprom.loseWrites = true;
    // The bus accepts this write, so the failure can come only from the read-back, which finds 0
    // where 0x99 was sent.
    EXPECT_EQ(board.QUIL_WriteEEPROM(0x20, 0x99), E_FAIL);
    EXPECT_EQ(board.QUIL_WriteEEPROMByte1({1, 1, 2, 1}), E_FAIL);
    EXPECT_EQ(board.QUIL_WriteEEPROM51Code(0x1234), E_FAIL);
    EXPECT_EQ(board.QUIL_WriteVendorAndProductID(0x6B2D, 0x3310), E_FAIL);
    EXPECT_EQ(Writes().size(), 4u);  // the header stops after its first lost word
}

TEST_F(MorvixdllEeprom, AChipThatNeverAnswersAfterTheWriteIsAFailure)
{
    // 1000 is far more reads than the polling makes within its time, so the call must give up by
    // itself; the 20 ms limit below also holds for this worst case.
    eeprom.busyReads = 1000;
    EXPECT_EQ(board.QUIL_WriteEEPROM(0x20, 0x99), E_FAIL);
    EXPECT_LE(clock.SleptMs(), 20u);
}

TEST_F(MorvixdllEeprom, ARefusedWritePassesTheBusResultOnWithoutVerifying)
{
    eeprom.failWriteNumber = 1;
    EXPECT_EQ(board.QUIL_WriteEEPROM(0x20, 0x99), E_FAIL);
    // The single transfer is the refused write itself: with nothing stored, there is no cycle to
    // wait for and nothing to read back.
    EXPECT_EQ(properties.transfers.size(), 1u);
}

TEST_F(MorvixdllEeprom, BoardBytesRoundTrip)
{
    EXPECT_EQ(board.QUIL_WriteEEPROMByte1({1, 1, 2, 1}), S_OK);
    EXPECT_EQ(eeprom.memory[0x41], 0xC9);
    EXPECT_EQ(board.QUIL_WriteEEPROMByte2({1, 5, 0xA}), S_OK);
    EXPECT_EQ(eeprom.memory[0x42], 0xAB);
    EXPECT_THAT(Writes()[0].written, ElementsAre(0x41, 0xC9));
    EXPECT_THAT(Writes()[1].written, ElementsAre(0x42, 0xAB));

    EEPROM_BYTE1 byte1{};
    EEPROM_BYTE2 byte2{};
    EXPECT_EQ(board.QUIL_ReadEEPROMByte1(&byte1), S_OK);
    EXPECT_EQ(board.QUIL_ReadEEPROMByte2(&byte2), S_OK);
    EXPECT_EQ(byte1.tunerTypeLow, 2);
    EXPECT_EQ(byte1.soundPath, 1);
    EXPECT_EQ(byte2.bits4to7, 0xA);
}

TEST_F(MorvixdllEeprom, OutOfRangeBoardFieldsAreRefusedWithNoTransfer)
{
    // The field check happens while the byte is being packed, before any transfer, and its
    // E_INVALIDARG reaches the caller unchanged.
    EXPECT_EQ(board.QUIL_WriteEEPROMByte1({8, 0, 0, 0}), E_INVALIDARG);
    EXPECT_EQ(board.QUIL_WriteEEPROMByte2({0, 0, 16}), E_INVALIDARG);
    EXPECT_TRUE(properties.transfers.empty());
}

TEST_F(MorvixdllEeprom, FailedReadsLeaveRecordsAndCodeUntouched)
{
    // This takes the place of the memory model, so from here on every transfer fails with a code
    // other than E_FAIL.
    properties.respond = [](const Transfer&) { return Answer{E_PROP_ID_UNSUPPORTED}; };
    // 9 does not fit any of the byte 1 fields, so a partly filled record could not look untouched.
    EEPROM_BYTE1 byte1{9, 9, 9, 9};
    EEPROM_BYTE2 byte2{9, 9, 9};
    unsigned short code = 0x4242;
    unsigned char raw = 0x24;
    EXPECT_EQ(board.QUIL_ReadEEPROMByte1(&byte1), E_FAIL);
    EXPECT_EQ(board.QUIL_ReadEEPROMByte2(&byte2), E_FAIL);
    EXPECT_EQ(board.QUIL_ReadEEPROM51Code(&code), E_FAIL);
    // The single-byte read hands on the bus result, whereas the three decoding reads above turn it
    // into E_FAIL.
    EXPECT_EQ(board.QUIL_ReadEEPROM(0x41, &raw), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(byte1.bits0to2, 9);
    EXPECT_EQ(byte2.bit0, 9);
    EXPECT_EQ(code, 0x4242);
    EXPECT_EQ(raw, 0x24);
    // The identity query has no error result: a failed read gives the same 0 as a board with
    // another identity word.
    EXPECT_EQ(board.QUIL_IsKorvane(), 0);

    properties.transfers.clear();
    EXPECT_EQ(board.QUIL_ReadEEPROMByte1(nullptr), E_FAIL);
    EXPECT_EQ(board.QUIL_ReadEEPROMByte2(nullptr), E_FAIL);
    EXPECT_EQ(board.QUIL_ReadEEPROM51Code(nullptr), E_POINTER);
    EXPECT_TRUE(properties.transfers.empty());
}

TEST_F(MorvixdllEeprom, CodeWordIsTwoBytesHighFirst)
{
    eeprom.memory[0x43] = 0x12;
    eeprom.memory[0x44] = 0x34;
    unsigned short code = 0;
    EXPECT_EQ(board.QUIL_ReadEEPROM51Code(&code), S_OK);
    EXPECT_EQ(code, 0x1234);
    EXPECT_THAT(properties.transfers[0].written, ElementsAre(0x43));
    // Both halves come from one two-byte read, so the code is never put together from two separate
    // answers.
    EXPECT_EQ(properties.transfers[0].readCount, 2u);

    EXPECT_EQ(board.QUIL_WriteEEPROM51Code(0xBEEF), S_OK);
    ASSERT_EQ(Writes().size(), 1u);
    EXPECT_THAT(Writes()[0].written, ElementsAre(0x43, 0xBE, 0xEF));
}

TEST_F(MorvixdllEeprom, UsbHeaderIsThreeVerifiedWords)
{
    // Each word is its own write with its own read-back: 0x0004 at offset 0, the vendor at 2 and
    // the product at 4. A failure part-way therefore leaves the earlier words in place.
    EXPECT_EQ(board.QUIL_WriteVendorAndProductID(0x6B2D, 0x3310), S_OK);
    auto writes = Writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_THAT(writes[0].written, ElementsAre(0x00, 0x00, 0x04));
    EXPECT_THAT(writes[1].written, ElementsAre(0x02, 0x6B, 0x2D));
    EXPECT_THAT(writes[2].written, ElementsAre(0x04, 0x33, 0x10));
    EXPECT_THAT(std::vector<unsigned char>(eeprom.memory.begin(), eeprom.memory.begin() + 6),
                ElementsAre(0x00, 0x04, 0x6B, 0x2D, 0x33, 0x10));
}

TEST_F(MorvixdllEeprom, UsbHeaderFailures)
{
    struct Case {
        int failingWrite;
        HRESULT result;
        std::size_t writes;
    };
    // The first two failures stop the sequence with E_FAIL; the third passes its result on.
    const Case cases[] = {{1, E_FAIL, 1}, {2, E_FAIL, 2}, {3, E_FAIL, 3}};
    for (const Case& c : cases) {
        // A new model resets both the memory and the write counter, so failWriteNumber counts from
        // 1 again for each case.
        eeprom = EepromModel{};
        eeprom.failWriteNumber = c.failingWrite;
        properties.transfers.clear();
        EXPECT_EQ(board.QUIL_WriteVendorAndProductID(1, 2), c.result);
        EXPECT_EQ(Writes().size(), c.writes);
    }
    eeprom = EepromModel{};
    properties.transfers.clear();
    // The model refuses with E_FAIL only, which cannot show whether the last result is passed on.
    // This responder refuses just the product word at offset 0x04, with a code of its own, and
    // leaves the rest to the model.
    properties.respond = [this](const Transfer& t) {
        if (t.id == I2C_PROPERTY_WRITE && t.written[0] == 0x04) return Answer{E_PROP_ID_UNSUPPORTED};
        return eeprom(t);
    };
    EXPECT_EQ(board.QUIL_WriteVendorAndProductID(1, 2), E_PROP_ID_UNSUPPORTED);
}

TEST_F(MorvixdllEeprom, BoardIdentityWord)
{
    // The model starts out all zero, so this first call covers a board without the identity word.
    EXPECT_EQ(board.QUIL_IsKorvane(), 0);
    eeprom.memory[0xFE] = 0x4B;
    eeprom.memory[0xFF] = 0x56;
    EXPECT_EQ(board.QUIL_IsKorvane(), 1);
    // The last transfer is the one to check, because the first call has already left a read in the
    // list.
    EXPECT_THAT(properties.transfers.back().written, ElementsAre(0xFE));
    EXPECT_EQ(properties.transfers.back().readCount, 2u);
}

TEST_F(MorvixdllEeprom, TunerTypeAndSoundPathFromBoardByte1)
{
    struct Case {
        unsigned char byte;
        int type;
        int soundPath;
    };
    // The types fit 3 x tunerTypeHigh + tunerTypeLow: 0x2B has 1 and 1, giving 4, and 0xC8 has 1
    // and 2, giving 5. A low part of 3 (0x60) or a high part of 2 (0x10) gives 0. The sound path
    // is bit 7 alone, and bits 0-2 count for neither, as 0x87 shows.
    const Case cases[] = {{0x00, 0, 0}, {0x20, 1, 0}, {0x40, 2, 0}, {0x08, 3, 0}, {0x2B, 4, 0},
                          {0xC8, 5, 1}, {0x60, 0, 0}, {0x10, 0, 0}, {0x87, 0, 1}};
    for (const Case& c : cases) {
        eeprom.memory[0x41] = c.byte;
        properties.transfers.clear();
        EXPECT_EQ(board.QUIL_GetTunerType(), c.type) << int(c.byte);
        EXPECT_EQ(board.QUIL_GetSoundPath(), c.soundPath) << int(c.byte);
        // Each query reads the byte again, one transfer apiece, so a changed EEPROM is noticed at
        // once.
        EXPECT_EQ(properties.transfers.size(), 2u);
    }
}

TEST_F(MorvixdllEeprom, BlankOrSilentEepromGivesTypeZeroAndSoundPathOneAfterFiveReads)
{
    // 0xFF is treated like a failed read and tried again, up to five reads in all. Afterwards the
    // type is 0, which a caller cannot tell from a board byte that really means type 0.
    eeprom.memory[0x41] = 0xFF;
    EXPECT_EQ(board.QUIL_GetTunerType(), 0);
    EXPECT_EQ(properties.transfers.size(), 5u);
    properties.respond = [](const Transfer&) { return Answer{E_FAIL}; };
    properties.transfers.clear();
    EXPECT_EQ(board.QUIL_GetSoundPath(), 1);
    EXPECT_EQ(properties.transfers.size(), 5u);
}

// ---- MORVIX99.INI -------------------------------------------------------

class MorvixdllBoardFacts : public testing::Test {
protected:
    hwtest::BoardIniFolder ini;
    quil::MessageBoxRecorder boxes;
    // The board gets no filter, as the settings-file queries need no bus. Its constructor reports
    // that in a message box, so boxes has to be built first.
    CMorvixdll board{nullptr};
};

TEST_F(MorvixdllBoardFacts, MissingFileGivesTheDefaults)
{
    // The brand is the odd one out: it defaults to 2, while the other three facts default to 0.
    EXPECT_EQ(board.QUIL_GetTunerBrand(), 2);
    EXPECT_EQ(board.QUIL_GetTunerSystem(), 0);
    EXPECT_EQ(board.QUIL_GetTunerStyle(), 0);
    EXPECT_EQ(board.QUIL_GetSoundType(), 0);
}

TEST_F(MorvixdllBoardFacts, ValuesInRangeAreReturnedAsRead)
{
    // The section name is matched without regard to case. System 9, style 1 and sound type 4 are
    // the highest values accepted.
    ini.Write("[hardware]\nTunerBrand=1\nTunerSystem=9\nTunerStyle=1\nSoundType=4\n");
    EXPECT_EQ(board.QUIL_GetTunerBrand(), 1);
    EXPECT_EQ(board.QUIL_GetTunerSystem(), 9);
    EXPECT_EQ(board.QUIL_GetTunerStyle(), 1);
    EXPECT_EQ(board.QUIL_GetSoundType(), 4);
    ini.Write("[Hardware]\nTunerBrand=0\nTunerSystem=0\nSoundType=0\n");
    // 0 is a valid brand and must come back as 0, not be taken for a missing entry and turned into
    // the default 2.
    EXPECT_EQ(board.QUIL_GetTunerBrand(), 0);
    EXPECT_EQ(board.QUIL_GetTunerSystem(), 0);
}

TEST_F(MorvixdllBoardFacts, OutOfRangeValuesFallBack)
{
    // System 10, style 2 and sound type 5 are each one past their limit. A bad value is replaced
    // by the default, not clamped, so system 10 gives 0 and not 9.
    ini.Write("[Hardware]\nTunerBrand=7\nTunerSystem=10\nTunerStyle=2\nSoundType=5\n");
    EXPECT_EQ(board.QUIL_GetTunerBrand(), 2);
    EXPECT_EQ(board.QUIL_GetTunerSystem(), 0);
    EXPECT_EQ(board.QUIL_GetTunerStyle(), 0);
    EXPECT_EQ(board.QUIL_GetSoundType(), 0);
    // Negative numbers need their own check, since a test of the upper limit alone would let them
    // through.
    ini.Write("[Hardware]\nTunerBrand=-1\nTunerSystem=-3\nTunerStyle=-1\nSoundType=-2\n");
    EXPECT_EQ(board.QUIL_GetTunerBrand(), 2);
    EXPECT_EQ(board.QUIL_GetTunerSystem(), 0);
    EXPECT_EQ(board.QUIL_GetTunerStyle(), 0);
    EXPECT_EQ(board.QUIL_GetSoundType(), 0);
}

TEST_F(MorvixdllBoardFacts, HardwareInitialisationReportsTheSoundBlock)
{
    // No property interface: the start block cannot be written.
    EXPECT_EQ(board.QUIL_HWInit(), 0);
}

}  // namespace
