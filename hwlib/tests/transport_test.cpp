// Construction, lifetime and the request shapes of the hardware object.
#include "hwlib/morvixdll.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "testing/fake_property_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

using hwtest::Answer;
using hwtest::FakeFilter;
using hwtest::FakePropertySet;
using hwtest::Transfer;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

using Bytes = std::vector<unsigned char>;

// Holds the fakes but no board: each test builds its own, so it can end the board's life inside a
// block and count references afterwards. The filter points at properties, which therefore has to
// be declared first.
class MorvixdllObject : public testing::Test {
protected:
    FakePropertySet properties;
    FakeFilter filter{&properties};
    quil::MessageBoxRecorder boxes;
};

// ---- Construction -------------------------------------------------------

struct ConstructionCase {
    const char* name;
    // Applied to the fake property set before the board is constructed, since the constructor is
    // what looks for the missing property.
    std::function<void(FakePropertySet&)> breakIt;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConstructionCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const ConstructionCase& c, std::ostream* os) { *os << c.name; }

class MorvixdllConstructionStep : public testing::TestWithParam<ConstructionCase> {};

// Takes one property away, then checks that the constructor shows exactly one message and that the
// resulting object can still be called. Its calls must fail by themselves, without a request to
// the property set and without storing anything in the caller's variables.
TEST_P(MorvixdllConstructionStep, ShowsItsErrorAndLeavesAnObjectThatNeverTouchesTheBus)
{
    FakePropertySet properties;
    GetParam().breakIt(properties);
    FakeFilter filter{&properties};
    quil::MessageBoxRecorder boxes;
    {
        // The inner block ends the board's life before the reference counts are read.
        CMorvixdll board(&filter);
        // ASSERT and not EXPECT, because the next lines index the first call and would read past
        // the end of an empty list.
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, GetParam().message);
        EXPECT_EQ(boxes.Calls()[0].caption, "Error");
        EXPECT_EQ(boxes.Calls()[0].type, MB_OK);

        // Recognisable start values; after the failed reads they must be unchanged.
        unsigned char byte = 0x5A;
        unsigned short word = 0x1234;
        int tuned = 7;
        EXPECT_TRUE(FAILED(board.QUIL_I2CWriteDWord(0xC2, 0x1FF, 0x8E)));
        EXPECT_TRUE(FAILED(board.QUIL_I2CRead(0xC2, &byte)));
        EXPECT_TRUE(FAILED(board.QUIL_HV3310RegisterRead(22, &word)));
        EXPECT_TRUE(FAILED(board.QUIL_HV3310RegisterWrite(22, 0)));
        EXPECT_TRUE(FAILED(board.QUIL_SetSoundSource(SOUND_SOURCE_TV)));
        EXPECT_EQ(board.QUIL_IsFMTuned(&tuned), E_FAIL);
        // This getter has no error code to return, so failure shows as type 0.
        EXPECT_EQ(board.QUIL_GetTunerType(), 0);
        EXPECT_EQ(byte, 0x5A);
        EXPECT_EQ(word, 0x1234);
        EXPECT_EQ(tuned, 7);
        EXPECT_TRUE(properties.transfers.empty());
    }
    // Whatever the object took, it gave back; the filter itself is never released.
    EXPECT_EQ(properties.refs, 0);
    EXPECT_EQ(filter.refs, 0);
}

// Each row blocks one pair of property set and property id. In both sets id 1 is the read and id 0
// the write, and each missing property has a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Each, MorvixdllConstructionStep,
    testing::Values(ConstructionCase{"NoI2cRead",
                                     [](FakePropertySet& p) {
                                         p.unsupported.insert({PROPSETID_I2C_CUSTOM_PROP, 1});
                                     },
                                     "I2c read property not found"},
                    ConstructionCase{"NoI2cWrite",
                                     [](FakePropertySet& p) {
                                         p.unsupported.insert({PROPSETID_I2C_CUSTOM_PROP, 0});
                                     },
                                     "I2c write property not found"},
                    ConstructionCase{"NoRegisterRead",
                                     [](FakePropertySet& p) {
                                         p.unsupported.insert({PROPSETID_HV3310REG_CUSTOM_PROP, 1});
                                     },
                                     "HV3310reg read property not found"},
                    ConstructionCase{"NoRegisterWrite",
                                     [](FakePropertySet& p) {
                                         p.unsupported.insert({PROPSETID_HV3310REG_CUSTOM_PROP, 0});
                                     },
                                     "HV3310reg write property not found"}),
    [](const testing::TestParamInfo<ConstructionCase>& info) { return std::string(info.param.name); });

// The interface-less case needs a filter without the property set at all.
TEST(MorvixdllConstruction, FilterWithoutPropertyInterface)
{
    // A filter that offers no property set gets a different message from one whose set lacks a
    // property. ElementsAre also demands that this is the only box, so the constructor must not go
    // on to complain about the properties too.
    FakeFilter filter{nullptr};
    quil::MessageBoxRecorder boxes;
    CMorvixdll board(&filter);
    EXPECT_THAT(boxes.Texts(), ElementsAre("I2c interface not found"));
    EXPECT_TRUE(FAILED(board.QUIL_I2CWrite(0x88, 'C')));
}

TEST(MorvixdllConstruction, NullFilterShowsInvalidFilter)
{
    quil::MessageBoxRecorder boxes;
    {
        // Even without a filter the object must be constructible, callable and destructible. The
        // block makes the destructor run while the recorder is still listening.
        CMorvixdll board(nullptr);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, "Invalid IBaseFilter");
        EXPECT_EQ(boxes.Calls()[0].caption, "Error");
        unsigned char value = 0x11;
        EXPECT_TRUE(FAILED(board.QUIL_ReadEEPROM(0x41, &value)));
        EXPECT_EQ(value, 0x11);
    }
}

TEST_F(MorvixdllObject, ChecksTheFourPropertiesAndHoldsOneReferenceUntilDestroyed)
{
    {
        CMorvixdll board(&filter);
        EXPECT_TRUE(boxes.Calls().empty());
        // One query per property: read and write for I2C, read and write for the registers. Asking
        // for support must not itself cause a transfer.
        EXPECT_EQ(properties.queries, 4);
        EXPECT_EQ(properties.refs, 1);
        EXPECT_TRUE(properties.transfers.empty());
    }
    EXPECT_EQ(properties.refs, 0);
    // The board keeps its reference on the property set only; the filter's count is back at 0.
    EXPECT_EQ(filter.refs, 0);
}

TEST_F(MorvixdllObject, CopyAssignmentTakesItsOwnReference)
{
    {
        CMorvixdll first(&filter);
        // Starts out unusable. After the assignment it must work, so the write below has to
        // succeed.
        CMorvixdll second(nullptr);
        second = first;
        // One reference for each of the two objects; sharing a single one would release the set
        // twice when both are destroyed.
        EXPECT_EQ(properties.refs, 2);
        EXPECT_EQ(second.QUIL_I2CWrite(0x88, 'B'), S_OK);
        CMorvixdll& same = second;
        // Self-assignment must leave the count at 2. Code that drops the old reference without
        // replacing it, or takes an extra one, would change the count here.
        second = same;
        EXPECT_EQ(properties.refs, 2);
    }
    EXPECT_EQ(properties.refs, 0);
}

TEST_F(MorvixdllObject, CopyAssignmentOverAWorkingObjectReleasesItsOldReference)
{
    FakePropertySet other;
    FakeFilter otherFilter{&other};
    {
        CMorvixdll first(&filter);
        CMorvixdll second(&otherFilter);
        second = first;
        // Checked while second is still alive, so the old reference must be released by the
        // assignment itself and not later by the destructor.
        EXPECT_EQ(other.refs, 0);
        EXPECT_EQ(properties.refs, 2);
    }
    EXPECT_EQ(properties.refs, 0);
}

// ---- Transfers ----------------------------------------------------------

struct TransferCase {
    const char* name;
    std::function<HRESULT(CMorvixdll&)> call;
    // The property id: 0 for a write, 1 for a read.
    DWORD id;
    unsigned char address;
    // The bytes in bus order. For a read these are the sub-address bytes sent ahead of it, or
    // none.
    Bytes written;
    unsigned readCount;
};

void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }

class MorvixdllTransferShape : public MorvixdllObject, public testing::WithParamInterface<TransferCase> {};

// Runs one QUIL_ call and compares the single request it produced. Exactly one is required, so
// writing a sub-address and reading the answer must travel together and not as two transfers.
TEST_P(MorvixdllTransferShape, ReachesTheDriverAsOneI2cRequest)
{
    CMorvixdll board(&filter);
    EXPECT_EQ(GetParam().call(board), S_OK);
    ASSERT_EQ(properties.transfers.size(), 1u);
    const Transfer& t = properties.transfers[0];
    EXPECT_EQ(t.set, PROPSETID_I2C_CUSTOM_PROP);
    EXPECT_EQ(t.id, GetParam().id);
    EXPECT_TRUE(t.sameRecord);
    // Both lengths are the size of the whole record, however few bytes the transfer moves.
    EXPECT_EQ(t.instanceLength, sizeof(I2C_REQUEST));
    EXPECT_EQ(t.dataLength, sizeof(I2C_REQUEST));
    EXPECT_EQ(t.address, GetParam().address);
    EXPECT_THAT(t.written, ElementsAreArray(GetParam().written));
    EXPECT_EQ(t.readCount, GetParam().readCount);
}

// At namespace scope because the lambda below captures nothing and can then use only objects with
// static storage.
unsigned char g_buffer[] = {0x10, 0x20, 0x30};

// Words go out high byte first: 0x0318 becomes 03 18, and the pair 0x1FF, 0x8E becomes 01 FF 00
// 8E. The forms ending in 2 put one extra byte in front, as 0x43 before 12 34.
INSTANTIATE_TEST_SUITE_P(
    Each, MorvixdllTransferShape,
    testing::Values(
        TransferCase{"Write", [](CMorvixdll& b) { return b.QUIL_I2CWrite(0x88, 0x43); }, 0, 0x88, {0x43}, 0},
        TransferCase{
            "Write2", [](CMorvixdll& b) { return b.QUIL_I2CWrite2(0x48, 0x02, 0xC2); }, 0, 0x48, {0x02, 0xC2}, 0},
        TransferCase{"WriteBuffer",
                     [](CMorvixdll& b) { return b.QUIL_I2CWrite(0xA0, g_buffer, 3); },
                     0,
                     0xA0,
                     {0x10, 0x20, 0x30},
                     0},
        TransferCase{
            "WriteWord", [](CMorvixdll& b) { return b.QUIL_I2CWriteWord(0x84, 0x0318); }, 0, 0x84, {0x03, 0x18}, 0},
        TransferCase{"WriteWord2",
                     [](CMorvixdll& b) { return b.QUIL_I2CWriteWord2(0xA0, 0x43, 0x1234); },
                     0,
                     0xA0,
                     {0x43, 0x12, 0x34},
                     0},
        TransferCase{"WriteDWord",
                     [](CMorvixdll& b) { return b.QUIL_I2CWriteDWord(0xC2, 0x1FF, 0x8E); },
                     0,
                     0xC2,
                     {0x01, 0xFF, 0x00, 0x8E},
                     0},
        TransferCase{"WriteDWord2",
                     [](CMorvixdll& b) { return b.QUIL_I2CWriteDWord2(0xC2, 0x7A, 0xABCD, 0x0102); },
                     0,
                     0xC2,
                     {0x7A, 0xAB, 0xCD, 0x01, 0x02},
                     0},
        TransferCase{"ReadByte",
                     [](CMorvixdll& b) {
                         unsigned char v;
                         // Only the shape of the request is compared here; what a read stores is
                         // tested separately below.
                         return b.QUIL_I2CRead(0xC2, &v);
                     },
                     1,
                     0xC2,
                     {},
                     1},
        TransferCase{"ReadAfterSubAddress",
                     [](CMorvixdll& b) {
                         unsigned char sub = 0x1F, v;
                         return b.QUIL_I2CRead(0x48, &sub, 1, &v, 1);
                     },
                     1,
                     0x48,
                     {0x1F},
                     1}),
    [](const testing::TestParamInfo<TransferCase>& info) { return std::string(info.param.name); });

TEST_F(MorvixdllObject, ReadsCopyTheDriversBytesAndPassItsResultOn)
{
    CMorvixdll board(&filter);
    // The fake answers with a result and the bytes a driver would fill in; three are asked for and
    // all three must arrive in order.
    properties.respond = [](const Transfer&) { return Answer{S_OK, {0xDE, 0xAD, 0xBE}}; };
    unsigned char sub[] = {0x13, 0x00, 0x1E};
    unsigned char read[3] = {};
    EXPECT_EQ(board.QUIL_I2CRead(0x88, sub, 3, read, 3), S_OK);
    EXPECT_THAT(read, ElementsAre(0xDE, 0xAD, 0xBE));

    // The failing answer carries bytes on purpose: they must not reach the caller's buffer, and
    // the driver's own error code must come back without being turned into E_FAIL.
    properties.respond = [](const Transfer&) { return Answer{E_PROP_ID_UNSUPPORTED, {1, 2, 3}}; };
    unsigned char untouched[3] = {7, 8, 9};
    EXPECT_EQ(board.QUIL_I2CRead(0x88, sub, 3, untouched, 3), E_PROP_ID_UNSUPPORTED);
    EXPECT_THAT(untouched, ElementsAre(7, 8, 9));
    EXPECT_EQ(board.QUIL_I2CWrite(0x88, 0x41), E_PROP_ID_UNSUPPORTED);
}

TEST_F(MorvixdllObject, TransfersTheRecordCannotCarryAreRefusedBeforeTheBus)
{
    CMorvixdll board(&filter);
    // One byte more than a request record can hold.
    std::vector<unsigned char> big(I2C_MAX_TRANSFER + 1);
    unsigned char byte = 0;
    // Too long and negative are tested for both directions, since a read carries two counts, the
    // bytes to send and the bytes to fetch. A count outside the range gives E_INVALIDARG, a
    // missing buffer E_POINTER.
    EXPECT_EQ(board.QUIL_I2CWrite(0xA0, big.data(), static_cast<int>(big.size())), E_INVALIDARG);
    EXPECT_EQ(board.QUIL_I2CWrite(0xA0, big.data(), -1), E_INVALIDARG);
    EXPECT_EQ(board.QUIL_I2CRead(0xA0, &byte, 1, big.data(), static_cast<int>(big.size())), E_INVALIDARG);
    EXPECT_EQ(board.QUIL_I2CRead(0xA0, big.data(), -3, &byte, 1), E_INVALIDARG);
    EXPECT_EQ(board.QUIL_I2CWrite(0xA0, nullptr, 2), E_POINTER);
    EXPECT_EQ(board.QUIL_I2CRead(0xA0, &byte, 1, nullptr, 1), E_POINTER);
    EXPECT_EQ(board.QUIL_I2CRead(0xA0, nullptr), E_POINTER);
    EXPECT_TRUE(properties.transfers.empty());

    // The limit is inclusive: exactly I2C_MAX_TRANSFER bytes still pass and arrive complete.
    EXPECT_EQ(board.QUIL_I2CWrite(0xA0, big.data(), static_cast<int>(I2C_MAX_TRANSFER)), S_OK);
    ASSERT_EQ(properties.transfers.size(), 1u);
    EXPECT_EQ(properties.transfers[0].written.size(), I2C_MAX_TRANSFER);
}

TEST_F(MorvixdllObject, RegisterWriteAndReadUseTheRegisterSet)
{
    CMorvixdll board(&filter);
    EXPECT_EQ(board.QUIL_HV3310RegisterWrite(22, 0xB0AB), S_OK);
    // The third part of the answer is the register value, used by register reads in place of the
    // byte list.
    properties.respond = [](const Transfer&) { return Answer{S_OK, {}, 0x8003}; };
    unsigned short value = 0;
    EXPECT_EQ(board.QUIL_HV3310RegisterRead(2, &value), S_OK);
    EXPECT_EQ(value, 0x8003);

    ASSERT_EQ(properties.transfers.size(), 2u);
    // Both directions share one property set and one record type; only the property id tells a
    // read from a write.
    for (const Transfer& t : properties.transfers) {
        EXPECT_EQ(t.set, PROPSETID_HV3310REG_CUSTOM_PROP);
        EXPECT_TRUE(t.sameRecord);
        EXPECT_EQ(t.dataLength, sizeof(HV3310_REG_REQUEST));
    }
    EXPECT_EQ(properties.transfers[0].id, HV3310_REG_WRITE);
    EXPECT_EQ(properties.transfers[0].reg, 22);
    EXPECT_EQ(properties.transfers[0].value, 0xB0AB);
    EXPECT_EQ(properties.transfers[1].id, HV3310_REG_READ);
    EXPECT_EQ(properties.transfers[1].reg, 2);

    // A failing answer with a value in it: 0x1111 must not replace the caller's 0x4242.
    properties.respond = [](const Transfer&) { return Answer{E_FAIL, {}, 0x1111}; };
    value = 0x4242;
    EXPECT_EQ(board.QUIL_HV3310RegisterRead(2, &value), E_FAIL);
    EXPECT_EQ(value, 0x4242);
    EXPECT_EQ(board.QUIL_HV3310RegisterRead(2, nullptr), E_POINTER);
}

// A lost service must not hold the caller: once it is known gone, every
// operation fails at once, as a failed box call does, and no request reaches
// the property interface (over the service that would wait for an answer)
// until a probe gets an answer.
TEST_F(MorvixdllObject, ServiceGoneFailsEveryRequestAtOnceUntilAProbeIsAnswered)
{
    CMorvixdll board(&filter);
    // The fake would still answer here, so the failures below come from the state alone and not
    // from the property set.
    board.EnterServiceGone();
    EXPECT_TRUE(board.IsServiceGone());
    unsigned char byte = 0x5A;
    unsigned short word = 0x1234;
    int tuned = 7;
    // Exactly E_FAIL is expected, where the construction tests accept any failure code.
    EXPECT_EQ(board.QUIL_I2CWriteDWord(0xC2, 0x1FF, 0x8E), E_FAIL);
    EXPECT_EQ(board.QUIL_I2CRead(0xC2, &byte), E_FAIL);
    EXPECT_EQ(board.QUIL_HV3310RegisterRead(22, &word), E_FAIL);
    EXPECT_EQ(board.QUIL_HV3310RegisterWrite(22, 0), E_FAIL);
    EXPECT_EQ(board.QUIL_SetSoundSource(SOUND_SOURCE_TV), E_FAIL);
    EXPECT_EQ(board.QUIL_SetSoundVolume(10), E_FAIL);
    EXPECT_EQ(board.QUIL_IsFMTuned(&tuned), E_FAIL);
    EXPECT_EQ(byte, 0x5A);
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(tuned, 7);
    EXPECT_TRUE(properties.transfers.empty());

    // The probe reaches the service; while it gets no answer the state stays.
    properties.respond = [](const Transfer&) { return Answer{E_FAIL, {}, 0}; };
    // A probe is let through even in this state. It is an ordinary register read, so a failure
    // leaves the caller's word alone.
    EXPECT_EQ(board.ProbeService(22, &word), E_FAIL);
    EXPECT_EQ(word, 0x1234);
    EXPECT_TRUE(board.IsServiceGone());
    EXPECT_EQ(board.QUIL_HV3310RegisterWrite(22, 0), E_FAIL);
    // One transfer in total: the probe's. The write just before it was stopped by the state.
    ASSERT_EQ(properties.transfers.size(), 1u);
    EXPECT_EQ(properties.transfers[0].id, HV3310_REG_READ);
    EXPECT_EQ(properties.transfers[0].reg, 22);

    // Answered: the object is served again.
    properties.respond = [](const Transfer&) { return Answer{S_OK, {}, 0x8000}; };
    // A successful probe does two jobs: it stores the register value and ends the state, after
    // which normal calls pass again.
    EXPECT_EQ(board.ProbeService(22, &word), S_OK);
    EXPECT_EQ(word, 0x8000);
    EXPECT_FALSE(board.IsServiceGone());
    EXPECT_EQ(board.QUIL_HV3310RegisterWrite(22, 0x8000), S_OK);
    // Three requests: the failed probe, the answered probe and the last write.
    EXPECT_EQ(properties.transfers.size(), 3u);
    EXPECT_EQ(board.ProbeService(22, nullptr), E_POINTER);
}

TEST(MorvixdllDelay, SleepsSixteenMillisecondsPerUnitOnTheClock)
{
    quil::FakeClock clock;
    quil::ScopedClock scoped(clock);
    quil::MessageBoxRecorder boxes;
    // A delay needs no bus, so a board without a filter will do; the recorder catches the message
    // its constructor shows.
    CMorvixdll board(nullptr);
    // 5 * 16 = 80 ms. The clock adds up its sleeps, so 20 more units bring it to 80 + 320 = 400.
    board.QUIL_Delay(5);
    EXPECT_EQ(clock.SleptMs(), 80u);
    board.QUIL_Delay(20);
    EXPECT_EQ(clock.SleptMs(), 400u);
    // Zero and negative counts must not sleep at all. A negative product turned into an unsigned
    // time would be an enormous wait.
    board.QUIL_Delay(0);
    board.QUIL_Delay(-3);
    EXPECT_EQ(clock.SleptMs(), 400u);
}

}  // namespace
