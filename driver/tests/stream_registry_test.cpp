// Registry persistence across devices and restarts, and the lent I2C interface.
#include "common/propsets.h"
#include "driver/hv3310persist.h"
#include "driver/i2cintf.h"
#include "driver/tests/stream_fixture.h"

#include <cstring>

namespace quil::test {
namespace {

// Checks what the driver remembers in its registry store and how it lends its I2C bus to other
// callers. Stream set-up reads the picture values and replays the recorded input, tuning and sound
// selections, and stopping writes the picture values back. The tests therefore preset the store,
// run a start and stop, and look at the device context, the store and the emulated bus log.
// NewDevice stands for a restart: the device context begins again while the store stays. The later
// tests obtain the I2C routines through an interface query and check ownership and failure
// answers.
class Persistence : public StreamTest {
protected:
    const KS_DATARANGE_VIDEO& range = Entry(FourccSubtype(FOURCC_I420), 320, 240);

    void Picture(const char* name, DWORD value) { store->SetDword(HV3310_PICTURE_KEY, name, value); }
    std::optional<DWORD> Stored(const char* name) const { return store->GetDword(HV3310_PICTURE_KEY, name); }
    // Selections are kept under the key of this one device, unlike the picture values, which share
    // HV3310_PICTURE_KEY.
    std::string TunerKey() const { return HV3310CAM_DriverKeyFor("box-1") + "\\" + HV3310_TUNER_SUBKEY; }

    void Run()
    {
        ASSERT_EQ(StartWith(range), STATUS_SUCCESS);
        // The stop is part of the cycle, since it writes the values in use back to the store.
        cam->Stop();
    }

    void LibraryWrite(BYTE address, std::vector<BYTE> bytes)
    {
        // Goes through the I2C property because the driver records selections from the writes it
        // passes on there.
        I2C_REQUEST r;
        r.address = address;
        r.writeCount = static_cast<std::uint32_t>(bytes.size());
        std::memcpy(r.writeData, bytes.data(), bytes.size());
        ASSERT_EQ(cam->Property(true, PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_WRITE, &r, sizeof r, nullptr),
                  STATUS_SUCCESS);
    }

    std::vector<std::vector<BYTE>> WritesTo(BYTE address) const
    {
        std::vector<std::vector<BYTE>> out;
        // Keeps bus order and leaves out reads, so callers can count back from the last write.
        for (const auto& t : box.BusLog())
            if (t.address == address && !t.IsRead()) out.push_back(t.written);
        return out;
    }
};

TEST_F(Persistence, WithoutStoredValuesTheDefaultsApplyAndStopStoresThem)
{
    Run();
    const auto& d = Device();
    EXPECT_EQ(d.brightness, 128);
    EXPECT_EQ(d.contrast, 8);
    EXPECT_EQ(d.saturation, 8);
    EXPECT_EQ(d.hue, 128);
    EXPECT_EQ(d.videoStandard, KS_AnalogVideo_NTSC_M);
    EXPECT_EQ(d.quality, 6000);
    // 6000 / 2000 gives index 3.
    EXPECT_EQ(d.qualityIndex, 3u);
    // The stop also switches the stored values on, so the next new device applies what was saved
    // here.
    EXPECT_EQ(Stored("ApplyRegistryValues"), 1u);
    EXPECT_EQ(Stored("Brightness"), 128u);
    EXPECT_EQ(Stored("Quality"), 6000u);
    EXPECT_EQ(Stored("VideoStandard"), 1u);
}

TEST_F(Persistence, StoredValuesApplyWhenAskedAndInvalidOnesFallBack)
{
    struct Case {
        const char* name;
        DWORD stored;
        // A member pointer lets one loop check a different field of the context in each case.
        LONG HV3310_DEVICE_CONTEXT::*field;
        LONG applied;
    };
    const Case cases[] = {
        // The top of each control's range is a setting, kept; past it the
        // default.
        {"Brightness", 255, &HV3310_DEVICE_CONTEXT::brightness, 255},
        {"Brightness", 256, &HV3310_DEVICE_CONTEXT::brightness, 128},
        {"Brightness", 254, &HV3310_DEVICE_CONTEXT::brightness, 254},
        {"Contrast", 15, &HV3310_DEVICE_CONTEXT::contrast, 15},
        {"Contrast", 16, &HV3310_DEVICE_CONTEXT::contrast, 8},
        {"Saturation", 3, &HV3310_DEVICE_CONTEXT::saturation, 3},
        {"Saturation", 15, &HV3310_DEVICE_CONTEXT::saturation, 15},
        {"Saturation", 16, &HV3310_DEVICE_CONTEXT::saturation, 8},
        {"Hue", 40, &HV3310_DEVICE_CONTEXT::hue, 40},
        {"Hue", 255, &HV3310_DEVICE_CONTEXT::hue, 255},
        {"Hue", 256, &HV3310_DEVICE_CONTEXT::hue, 128},
        {"Quality", 7999, &HV3310_DEVICE_CONTEXT::quality, 7999},
        {"Quality", 10001, &HV3310_DEVICE_CONTEXT::quality, 6000},
    };
    for (const auto& c : cases) {
        // The previous round's stop stored every picture value, so the key is cleared to leave
        // only the value under test.
        store->DeleteKey(HV3310_PICTURE_KEY);
        Picture("ApplyRegistryValues", 1);
        Picture(c.name, c.stored);
        // A new device is needed because later set-ups of the same one keep their quality and
        // standard instead of reading the store.
        NewDevice();
        Run();
        EXPECT_EQ(Device().*c.field, c.applied) << c.name << " " << c.stored;
    }
}

TEST_F(Persistence, StandardOutsideTheKnownBitsAppliesNtsc)
{
    Picture("ApplyRegistryValues", 1);
    // 0x80000 is one bit above the highest bit of 0x7F7B3, the set of standards the format table
    // offers.
    Picture("VideoStandard", 0x80000);
    Run();
    EXPECT_EQ(Device().videoStandard, KS_AnalogVideo_NTSC_M);
    Picture("VideoStandard", KS_AnalogVideo_PAL_B);
    // The first run fixed the standard for that device, so PAL B can only be picked up by a new
    // one.
    NewDevice();
    Run();
    EXPECT_EQ(Device().videoStandard, KS_AnalogVideo_PAL_B);
}

TEST_F(Persistence, ModeZeroKeepsCurrentValuesAndNeverWrites)
{
    Picture("ApplyRegistryValues", 0);
    Picture("Brightness", 30);
    Run();
    EXPECT_EQ(Device().brightness, 128);  // first set-up: default
    KSPROPERTY_VIDEOPROCAMP_S p{};
    p.Value = 77;
    ASSERT_EQ(
        cam->Property(true, PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, &p, sizeof p, nullptr),
        STATUS_SUCCESS);
    // The second set-up must keep the 77 set through the property, neither going back to the
    // default of 128 nor reading the stored 30.
    Run();
    EXPECT_EQ(Device().brightness, 77);
    EXPECT_EQ(Stored("Brightness"), 30u);
    // Quality was never stored by the test, so its absence shows that the stop wrote nothing.
    EXPECT_FALSE(Stored("Quality"));
}

TEST_F(Persistence, LaterSetUpsKeepStandardAndQuality)
{
    Picture("ApplyRegistryValues", 1);
    Picture("Quality", 2000);
    Run();
    EXPECT_EQ(Device().quality, 2000);
    // Changed behind the running device: the next set-up must ignore it, and the stop then
    // replaces it with the quality in use.
    Picture("Quality", 9000);
    KSPROPERTY_VIDEOCOMPRESSION_S q{};
    q.Value = 4100;
    // Before a stream runs the quality is not kept; while one is set up it is.
    ASSERT_EQ(StartWith(range), STATUS_SUCCESS);
    ASSERT_EQ(cam->Property(true, PROPSETID_VIDCAP_VIDEOCOMPRESSION, KSPROPERTY_VIDEOCOMPRESSION_QUALITY, &q, sizeof q,
                            nullptr),
              STATUS_SUCCESS);
    // Only what no quantisation table serves is refused, and refused whole.
    for (LONG unserved : {24000L, -1L}) {
        // 24000 would need index 12, one past the last table. The 4100 set before has to survive
        // both refusals, as the stored value below shows.
        q.Value = unserved;
        EXPECT_EQ(cam->Property(true, PROPSETID_VIDCAP_VIDEOCOMPRESSION, KSPROPERTY_VIDEOCOMPRESSION_QUALITY, &q,
                                sizeof q, nullptr),
                  STATUS_INVALID_PARAMETER)
            << unserved;
    }
    cam->Stop();
    EXPECT_EQ(Stored("Quality"), 4100u);
    Run();
    EXPECT_EQ(Device().quality, 4100);
    // 4100 / 2000 gives index 2.
    EXPECT_EQ(Device().qualityIndex, 2u);
}

TEST_F(Persistence, HueBeyondTheRangeStoresWhatTheDecoderWasSet)
{
    ASSERT_EQ(StartWith(range), STATUS_SUCCESS);
    KSPROPERTY_VIDEOPROCAMP_S p{};
    p.Value = 300;
    ASSERT_EQ(cam->Property(true, PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_HUE, &p, sizeof p, nullptr),
              STATUS_SUCCESS);
    // A hue of 300 is accepted but limited, so the store must receive the limited 255. Storing 300
    // would fall back to the default at the next new device.
    EXPECT_EQ(box.Decoder().Register(0x0D), 0x7F);  // the register's top, as hue 255 sets it
    cam->Stop();
    EXPECT_EQ(Stored("Hue"), 255u);
}

// The Color Adjustment dialog's top values, set while a picture runs, are
// what the next stream start (the 16-channel preview's rebuild) applies.
TEST_F(Persistence, TheTopOfEachPictureRangeSurvivesARestartedStream)
{
    ASSERT_EQ(StartWith(range), STATUS_SUCCESS);
    // These are the highest values each control accepts; a range check that excluded its upper end
    // would turn them into defaults.
    const std::pair<ULONG, LONG> tops[] = {{KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, 255},
                                           {KSPROPERTY_VIDEOPROCAMP_CONTRAST, 15},
                                           {KSPROPERTY_VIDEOPROCAMP_SATURATION, 15},
                                           {KSPROPERTY_VIDEOPROCAMP_HUE, 255}};
    for (const auto& [id, value] : tops) {
        KSPROPERTY_VIDEOPROCAMP_S p{};
        p.Value = value;
        ASSERT_EQ(cam->Property(true, PROPSETID_VIDCAP_VIDEOPROCAMP, id, &p, sizeof p, nullptr), STATUS_SUCCESS);
    }
    cam->Stop();
    Run();
    EXPECT_EQ(Device().brightness, 255);
    EXPECT_EQ(Device().contrast, 15);
    EXPECT_EQ(Device().saturation, 15);
    EXPECT_EQ(Device().hue, 255);
    // Read from the decoder chip as well, so the value is known to reach the hardware and not just
    // the context.
    EXPECT_EQ(box.Decoder().Register(0x0A), 0xFF);
}

TEST_F(Persistence, RecordedSelectionsAreReplayedAfterARestart)
{
    NewDevice();
    LibraryWrite(0x48, {0x02, 0xC5});
    LibraryWrite(0x48, {0x09, 0x81});  // not an input change
    LibraryWrite(0xC2, {0x0D, 0x5E, 0x8E, 0x02});
    LibraryWrite(0x88, {'C'});
    EXPECT_EQ(store->GetDword(TunerKey(), "VideoSource"), 1u);
    // The single byte 'C' sent to the sound chip is recorded as mode 2.
    EXPECT_EQ(store->GetDword(TunerKey(), "SoundMode"), 2u);
    // The second byte of the tuner write, the low half of its divider.
    EXPECT_EQ(store->GetDword(TunerKey(), "TCode02"), 0x5Eu);

    NewDevice();  // unplugged and plugged in again
    // The log still holds the writes made above, which would otherwise pass for replayed ones.
    box.ClearBusLog();
    const auto sleptBefore = clock.SleptMs();
    Run();
    // The replay includes at least 500 ms of waiting, counted on the test clock.
    EXPECT_GE(clock.SleptMs() - sleptBefore, 500u);
    const auto decoder = WritesTo(0x48);
    ASSERT_GE(decoder.size(), 2u);
    // Counted from the end because set-up sends other decoder writes first; the input selection
    // comes next to last.
    EXPECT_EQ(decoder[decoder.size() - 2], (std::vector<BYTE>{0x02, 0xC5}));
    EXPECT_EQ(decoder.back(), (std::vector<BYTE>{0x09, 0x81}));
    EXPECT_EQ(WritesTo(0xC2).back(), (std::vector<BYTE>{0x0D, 0x5E, 0x8E, 0x02}));
    const auto sound = WritesTo(0x88);
    ASSERT_GE(sound.size(), 3u);
    // Three sound writes close the run: this block, the mode byte, and the block that mutes on
    // stop. The two blocks differ only in their last two bytes, 67 77 here against 64 74 when
    // muted.
    EXPECT_EQ(sound[sound.size() - 3], (std::vector<BYTE>{0x08, 0xDF, 0xFF, 0x82, 0xA2, 0x43, 0x67, 0x77}));
    EXPECT_EQ(sound[sound.size() - 2], (std::vector<BYTE>{'A'}));  // never replays the mute
    // Freeing the bandwidth mutes.
    EXPECT_EQ(sound.back(), (std::vector<BYTE>{0x08, 0xDF, 0xFF, 0x82, 0xA2, 0x43, 0x64, 0x74}));
}

TEST_F(Persistence, NothingRecordedReplaysCompositeAndSoundWithoutTuning)
{
    Run();
    // With no recorded frequency the tuner must be left alone, whereas input and sound have
    // defaults to fall back on.
    EXPECT_TRUE(WritesTo(0xC2).empty());
    const auto decoder = WritesTo(0x48);
    ASSERT_GE(decoder.size(), 2u);
    EXPECT_EQ(decoder[decoder.size() - 2], (std::vector<BYTE>{0x02, 0xC0}));
    const auto sound = WritesTo(0x88);
    ASSERT_GE(sound.size(), 2u);
    // Next to last, because the mute sent by the stop follows it.
    EXPECT_EQ(sound[sound.size() - 2], (std::vector<BYTE>{'A'}));
}

class I2cInterface : public StreamTest {
protected:
    // Every test here starts with a granted query. The routines land in iface through
    // query.target, so iface must live as long as the query is used.
    void SetUp() override
    {
        NewDevice();
        query.interfaceType = &GUID_I2C_INTERFACE;
        query.size = 32;
        query.target = &iface;
        // The return value is the same for granted and refused queries; the outcome is in
        // packetStatus.
        ASSERT_EQ(cam->QueryInterface(query), STATUS_NOT_SUPPORTED);  // passed on to the frame
        ASSERT_EQ(query.packetStatus, STATUS_SUCCESS);
    }
    I2C_INTERFACE_QUERY query;
    I2C_ACCESS_INTERFACE iface;
};

TEST_F(I2cInterface, QueryFillsTheRoutinesOnlyForTheRightIdentifierAndSize)
{
    EXPECT_EQ(query.version, 1);
    // The pointer is replaced by one to an equal identifier, so the caller's own copy need not
    // outlive the query.
    EXPECT_NE(query.interfaceType, &GUID_I2C_INTERFACE);  // the driver's own copy
    EXPECT_EQ(*query.interfaceType, GUID_I2C_INTERFACE);
    ASSERT_NE(iface.i2cWrite, nullptr);

    I2C_ACCESS_INTERFACE other;
    // The right identifier with too small a size; the refusal must leave the caller's routines
    // null.
    I2C_INTERFACE_QUERY small{&GUID_I2C_INTERFACE, 24, 0, &other};
    EXPECT_EQ(cam->QueryInterface(small), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(small.packetStatus, STATUS_INVALID_PARAMETER_1);
    EXPECT_EQ(other.i2cOpen, nullptr);
    // The right size with another identifier, so the identifier alone causes this refusal.
    I2C_INTERFACE_QUERY wrong{&PROPSETID_I2C_CUSTOM_PROP, 32, 0, &other};
    EXPECT_EQ(cam->QueryInterface(wrong), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(wrong.packetStatus, STATUS_INVALID_PARAMETER_1);
}

TEST_F(I2cInterface, OneOwnerAtATime)
{
    I2CControl first, second;
    // The second argument takes the bus when 1 and releases it when 0; the cookie written to the
    // control block identifies the owner from then on.
    ASSERT_EQ(iface.i2cOpen(nullptr, 1, &first), STATUS_SUCCESS);
    EXPECT_EQ(first.ClockRate, 100000u);
    EXPECT_EQ(iface.i2cOpen(nullptr, 1, &second), STATUS_DEVICE_BUSY);
    EXPECT_EQ(second.Flags, 1u);
    EXPECT_EQ(iface.i2cAccess(nullptr, &first), 0);
    EXPECT_EQ(iface.i2cAccess(nullptr, &second), 1);
    EXPECT_EQ(second.Status, 1u);

    I2CControl stale;
    // One off the owner's cookie: a release with the wrong cookie must not free the bus for
    // others.
    stale.dwCookie = first.dwCookie + 1;
    EXPECT_EQ(iface.i2cOpen(nullptr, 0, &stale), STATUS_DEVICE_BUSY);
    EXPECT_EQ(iface.i2cAccess(nullptr, &first), 0);  // still the owner

    box.ClearBusLog();
    I2C_REQUEST r;
    r.address = 0x88;
    r.writeCount = 1;
    r.writeData[0] = 'B';
    EXPECT_EQ(iface.i2cWrite(nullptr, &second, &r), 1);
    EXPECT_EQ(second.Status, 1u);
    // The refusal has to come before any transfer, so that a caller without ownership cannot
    // disturb the owner's traffic.
    EXPECT_TRUE(box.BusLog().empty());
    EXPECT_EQ(iface.i2cWrite(nullptr, &first, &r), 0);
    EXPECT_EQ(first.Status, 0u);
    ASSERT_EQ(box.BusLog().size(), 1u);

    I2C_REQUEST read;
    read.address = 0x48;
    read.readCount = 1;
    read.writeCount = 1;
    // The register number is written first, then the bus restarts and one byte is read from that
    // register.
    read.writeData[0] = 0x02;
    EXPECT_EQ(iface.i2cReadAfterRestart(nullptr, &first, &read), 0);
    EXPECT_EQ(read.readData[0], box.Decoder().Register(0x02));

    EXPECT_EQ(iface.i2cOpen(nullptr, 0, &first), STATUS_SUCCESS);
    // Succeeds only because the first owner has released the bus.
    EXPECT_EQ(iface.i2cOpen(nullptr, 1, &second), STATUS_SUCCESS);
    EXPECT_EQ(iface.i2cOpen(nullptr, 0, &second), STATUS_SUCCESS);
}

TEST_F(I2cInterface, TransfersAnswerTheFailureOfTheBus)
{
    I2CControl owner;
    ASSERT_EQ(iface.i2cOpen(nullptr, 1, &owner), STATUS_SUCCESS);
    struct Case {
        const char* what;
        bool read;
        BYTE address;
        std::uint32_t writeCount;
        bool unplugged;
        NTSTATUS answer;
    };
    const Case cases[] = {
        {"a write to a box that answers nothing", false, 0x88, 1, true, STATUS_DEVICE_NOT_CONNECTED},
        {"a read from a box that answers nothing", true, 0x48, 1, true, STATUS_DEVICE_NOT_CONNECTED},
        {"a read from an address no chip answers", true, 0x30, 1, false, STATUS_UNSUCCESSFUL},
        {"a write longer than the request holds", false, 0x88, 1000, false, STATUS_INVALID_PARAMETER},
        {"a read after a write longer than the request holds", true, 0x48, 1000, false, STATUS_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        if (c.unplugged) box.Unplug();
        box.ClearBusLog();
        I2C_REQUEST r;
        r.address = c.address;
        // Only the count claims 1000 bytes; a driver that trusted it would read past the request's
        // data array.
        r.writeCount = c.writeCount;
        r.readCount = c.read ? 1 : 0;
        // Cleared each round, so the failure status must come from this transfer and not from the
        // one before.
        owner.Status = 0;
        const NTSTATUS answer =
            c.read ? iface.i2cReadAfterRestart(nullptr, &owner, &r) : iface.i2cWrite(nullptr, &owner, &r);
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(owner.Status, I2C_STATUS_TRANSFER_FAILED) << c.what;
        if (c.writeCount > I2C_MAX_TRANSFER) {
            // An oversized count is refused before anything reaches the bus.
            EXPECT_TRUE(box.BusLog().empty()) << c.what;
        }
        // Restores the box each round, so that an unplugged case does not decide the result of the
        // next.
        box.Plug();
    }
    EXPECT_EQ(iface.i2cAccess(nullptr, &owner), 0);  // a failed transfer keeps the bus owned
    EXPECT_EQ(iface.i2cOpen(nullptr, 0, &owner), STATUS_SUCCESS);
}

}  // namespace
}  // namespace quil::test
