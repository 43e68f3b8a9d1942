// Every property set answered as the device answers it, against the emulated box.
#include "common/propsets.h"
#include "driver/hv3310cam.h"
#include "driver/tests/device_fixture.h"
#include "platform/com.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace quil::test {
namespace {

// Sends property records straight to HV3310CAM_PropertyRequest and compares the status, the
// returned byte count and what reached the emulated chips. The helpers fill one record for a set
// and hand it over; the tests then look at the box's registers, its decoder, the bus log or the
// requests counted in transport.sent. Settings last from one request to the next within a test, so
// a Get can show what an earlier Set left. The log and the sent list accumulate, so a test that
// counts per case clears them first.
class PropertySets : public DeviceTest {
protected:
    // The length passed is the record's own size, so these helpers cannot express a short request;
    // the malformed cases call HV3310CAM_PropertyRequest directly instead.
    template <class Record>
    NTSTATUS Set(const GUID& set, DWORD id, Record& r, DWORD* returned = nullptr)
    {
        return HV3310CAM_PropertyRequest(ctx, true, set, id, &r, sizeof r, returned);
    }
    template <class Record>
    NTSTATUS Get(const GUID& set, DWORD id, Record& r, DWORD* returned = nullptr)
    {
        return HV3310CAM_PropertyRequest(ctx, false, set, id, &r, sizeof r, returned);
    }
    NTSTATUS SetProcAmp(DWORD id, LONG value)
    {
        KSPROPERTY_VIDEOPROCAMP_S s;
        s.Value = value;
        return Set(PROPSETID_VIDCAP_VIDEOPROCAMP, id, s);
    }
    LONG GetProcAmp(DWORD id)
    {
        KSPROPERTY_VIDEOPROCAMP_S s;
        DWORD returned = 0;
        EXPECT_EQ(Get(PROPSETID_VIDCAP_VIDEOPROCAMP, id, s, &returned), STATUS_SUCCESS);
        EXPECT_EQ(returned, 40u);
        // In the KS definitions 2 is the manual flag: the value is set by hand, and manual control
        // is the one mode offered.
        EXPECT_EQ(s.Flags, 2u);
        EXPECT_EQ(s.Capabilities, 2u);
        return s.Value;
    }
    NTSTATUS SetBoard(DWORD id, DWORD value)
    {
        HV3310_CUSTOM_PROPERTY p;
        p.Value = value;
        return Set(PROPSETID_HV3310_CUSTOM_PROP, id, p);
    }
    NTSTATUS SetStandard(DWORD standard)
    {
        KSPROPERTY_VIDEODECODER_S s;
        s.Value = standard;
        return Set(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD, s);
    }
    NTSTATUS I2cWrite(BYTE address, std::initializer_list<BYTE> bytes)
    {
        I2C_REQUEST r;
        r.address = address;
        // The count doubles as the write index, so it ends equal to the number of bytes. Nothing
        // here checks the list against the size of writeData.
        for (BYTE b : bytes) r.writeData[r.writeCount++] = b;
        return Set(PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_WRITE, r);
    }
};

TEST_F(PropertySets, ProcAmpLimitsWritesTheDecoderAndKeepsTheValue)
{
    struct Case {
        DWORD id;
        LONG value;
        BYTE sub;
        BYTE reg;
        LONG kept;
    };
    // Values are limited first, then scaled for the register, and the limited value is what a Get
    // returns. Contrast and saturation fit value * 127 / 15 rounded down: 20 is limited to 15 and
    // gives 127, 8 gives 67, 1 gives 8. Hue is stored as value - 128 in one byte, so 0 gives 0x80,
    // 128 gives 0x00 and 255 gives 0x7F.
    const Case cases[] = {
        {KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, 200, 0x0A, 200, 200},
        {KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, 256, 0x0A, 255, 255},
        {KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, -5, 0x0A, 0, 0},
        {KSPROPERTY_VIDEOPROCAMP_CONTRAST, 20, 0x0B, 0x7F, 15},
        {KSPROPERTY_VIDEOPROCAMP_CONTRAST, 8, 0x0B, 67, 8},
        {KSPROPERTY_VIDEOPROCAMP_SATURATION, 15, 0x0C, 127, 15},
        {KSPROPERTY_VIDEOPROCAMP_SATURATION, 1, 0x0C, 8, 1},
        {KSPROPERTY_VIDEOPROCAMP_HUE, 0, 0x0D, 0x80, 0},
        {KSPROPERTY_VIDEOPROCAMP_HUE, 128, 0x0D, 0x00, 128},
        {KSPROPERTY_VIDEOPROCAMP_HUE, 255, 0x0D, 0x7F, 255},
        {KSPROPERTY_VIDEOPROCAMP_HUE, 300, 0x0D, 0x7F, 255},
    };
    for (const Case& c : cases) {
        // Without this the transfers of earlier cases would still be in the log and the count of
        // one below would fail.
        box.ClearBusLog();
        ASSERT_EQ(SetProcAmp(c.id, c.value), STATUS_SUCCESS) << c.id << " " << c.value;
        EXPECT_EQ(box.Decoder().Register(c.sub), c.reg) << c.id << " " << c.value;
        auto log = Transfers();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].written, (std::vector<BYTE>{c.sub, c.reg}));
        EXPECT_EQ(GetProcAmp(c.id), c.kept) << c.id << " " << c.value;
    }
}

TEST_F(PropertySets, ProcAmpDefaults)
{
    // Nothing is set beforehand, so these are the values a fresh device context starts with. A hue
    // of 128 is the neutral point, which the table above maps to register value 0.
    EXPECT_EQ(GetProcAmp(KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS), 128);
    EXPECT_EQ(GetProcAmp(KSPROPERTY_VIDEOPROCAMP_CONTRAST), 8);
    EXPECT_EQ(GetProcAmp(KSPROPERTY_VIDEOPROCAMP_SATURATION), 8);
    EXPECT_EQ(GetProcAmp(KSPROPERTY_VIDEOPROCAMP_HUE), 128);
}

TEST_F(PropertySets, DecoderStandardWritesRegister0EAndTheWindow)
{
    struct Case {
        DWORD standard;
        int decoder;
        WORD start;
        WORD end;
    };
    const Case cases[] = {
        {KS_AnalogVideo_NTSC_M, 0x01, 12, 252},   {KS_AnalogVideo_PAL_I, 0x01, 18, 306},
        {KS_AnalogVideo_PAL_M, 0x31, 12, 252},    {KS_AnalogVideo_PAL_N, 0x21, 18, 306},
        {KS_AnalogVideo_SECAM_K1, 0x51, 18, 306}, {KS_AnalogVideo_PAL_G, -1, 18, 306},
    };
    for (const Case& c : cases) {
        // The 0xAA planted here tells an untouched register from a rewritten one in the PAL_G
        // case. It has to come before the log is cleared, or it would count as a transfer of the
        // case.
        I2cWrite(0x48, {0x0E, 0xAA});
        box.ClearBusLog();
        ASSERT_EQ(SetStandard(c.standard), STATUS_SUCCESS) << c.standard;
        EXPECT_EQ(box.Decoder().Register(0x0E), c.decoder < 0 ? 0xAA : c.decoder) << c.standard;
        // The window registers are not I2C traffic: PAL_G logs no transfer at all, yet registers
        // 16 to 19 are still checked below.
        EXPECT_EQ(Transfers().size(), c.decoder < 0 ? 0u : 1u);
        EXPECT_EQ(box.Register(16), 10);
        EXPECT_EQ(box.Register(17), c.start) << c.standard;
        EXPECT_EQ(box.Register(18), 714);
        EXPECT_EQ(box.Register(19), c.end) << c.standard;
        KSPROPERTY_VIDEODECODER_S s;
        DWORD returned = 0;
        ASSERT_EQ(Get(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD, s, &returned), STATUS_SUCCESS);
        EXPECT_EQ(s.Value, c.standard);
        EXPECT_EQ(returned, 32u);
    }
}

TEST_F(PropertySets, DecoderCapsAndStatus)
{
    KSPROPERTY_VIDEODECODER_CAPS_S caps;
    DWORD returned = 0;
    ASSERT_EQ(Get(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_CAPS, caps, &returned), STATUS_SUCCESS);
    EXPECT_EQ(returned, 40u);
    // The PAL_G bit, 0x40, is clear in this mask, which agrees with PAL_G being the case above
    // that writes nothing to the decoder.
    EXPECT_EQ(caps.StandardsSupported, 0x7F7B3u);
    EXPECT_EQ(caps.Capabilities, 7u);
    EXPECT_EQ(caps.SettlingTime, 10u);
    EXPECT_EQ(caps.HSyncPerVSync, 6u);
    KSPROPERTY_VIDEODECODER_S s;
    // Status and caps are opposites: status refuses a Get but accepts a Set, while caps answers a
    // Get and refuses a Set.
    EXPECT_EQ(Get(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STATUS, s), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(Set(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STATUS, s), STATUS_SUCCESS);
    EXPECT_EQ(Set(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_CAPS, caps), STATUS_NOT_SUPPORTED);
}

TEST_F(PropertySets, CompressionQualityIsKeptOnlyOnceAStreamWasSetUp)
{
    KSPROPERTY_VIDEOCOMPRESSION_GETINFO_S info;
    info.StreamIndex = 3;
    // 77 is planted to show which fields the driver fills in: the defaults it knows are
    // overwritten and this one survives.
    info.DefaultKeyFrameRate = 77;
    DWORD returned = 0;
    ASSERT_EQ(Get(PROPSETID_VIDCAP_VIDEOCOMPRESSION, KSPROPERTY_VIDEOCOMPRESSION_GETINFO, info, &returned),
              STATUS_SUCCESS);
    EXPECT_EQ(returned, 48u);
    EXPECT_EQ(info.DefaultQuality, 10000);
    EXPECT_EQ(info.Capabilities, 1);
    EXPECT_EQ(info.DefaultKeyFrameRate, 77);  // left as received
    EXPECT_EQ(Set(PROPSETID_VIDCAP_VIDEOCOMPRESSION, KSPROPERTY_VIDEOCOMPRESSION_GETINFO, info), STATUS_NOT_SUPPORTED);

    KSPROPERTY_VIDEOCOMPRESSION_S q;
    // With no stream set up yet, the Set reports success but the value is dropped, so the Get
    // below still answers the default of 10000 rather than 5000.
    q.Value = 5000;
    EXPECT_EQ(Set(PROPSETID_VIDCAP_VIDEOCOMPRESSION, KSPROPERTY_VIDEOCOMPRESSION_QUALITY, q), STATUS_SUCCESS);
    ASSERT_EQ(Get(PROPSETID_VIDCAP_VIDEOCOMPRESSION, KSPROPERTY_VIDEOCOMPRESSION_QUALITY, q, &returned),
              STATUS_SUCCESS);
    EXPECT_EQ(q.Value, 10000);
    EXPECT_EQ(returned, 32u);

    // Giving the context a size and computing the register images takes the place of opening a
    // stream; from here on a quality that is set is kept.
    ctx.width = 320;
    ctx.height = 240;
    HV3310CAM_ComputeRegisterImages(ctx);
    q.Value = 4000;
    EXPECT_EQ(Set(PROPSETID_VIDCAP_VIDEOCOMPRESSION, KSPROPERTY_VIDEOCOMPRESSION_QUALITY, q), STATUS_SUCCESS);
    // Clearing the record makes sure the 4000 read back comes from the driver and is not left over
    // from the Set.
    q.Value = 0;
    ASSERT_EQ(Get(PROPSETID_VIDCAP_VIDEOCOMPRESSION, KSPROPERTY_VIDEOCOMPRESSION_QUALITY, q), STATUS_SUCCESS);
    EXPECT_EQ(q.Value, 4000);
}

TEST_F(PropertySets, BoardSecamMovesTheWindow)
{
    // Starting from NTSC_M fixes the window at 10, 12, 714, 252. SECAM then shifts it by 10
    // columns and 20 lines to 20, 32, 724, 272 with its size unchanged at 704 by 240, and
    // switching it off must bring back both the window and decoder value 0x01.
    ASSERT_EQ(SetStandard(KS_AnalogVideo_NTSC_M), STATUS_SUCCESS);
    ASSERT_EQ(SetBoard(VIDEO_CONTROL_SECAM, 1), STATUS_SUCCESS);
    EXPECT_EQ(box.Decoder().Register(0x0E), 0x51);
    EXPECT_EQ(box.Register(16), 20);
    EXPECT_EQ(box.Register(17), 32);
    EXPECT_EQ(box.Register(18), 724);
    EXPECT_EQ(box.Register(19), 272);
    HV3310_CUSTOM_PROPERTY p;
    DWORD returned = 0;
    ASSERT_EQ(Get(PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_SECAM, p, &returned), STATUS_SUCCESS);
    EXPECT_EQ(p.Value, 1u);
    EXPECT_EQ(returned, 40u);

    ASSERT_EQ(SetBoard(VIDEO_CONTROL_SECAM, 0), STATUS_SUCCESS);
    EXPECT_EQ(box.Decoder().Register(0x0E), 0x01);
    EXPECT_EQ(box.Register(16), 10);
    EXPECT_EQ(box.Register(17), 12);
    EXPECT_EQ(box.Register(18), 714);
    EXPECT_EQ(box.Register(19), 252);
}

TEST_F(PropertySets, BoardInputWritesModeAndLumaBitBanged)
{
    struct Case {
        DWORD value;
        BYTE mode;
        BYTE luma;
    };
    // A value that is not taken as a mode, here 0x12, falls back to 0xC0, and the later Get
    // reports that 0xC0 rather than the value asked for. Of these cases only 0xC5 sets the top bit
    // of the luma byte.
    const Case cases[] = {{0xC0, 0xC0, 0x01}, {0xC2, 0xC2, 0x01}, {0xC5, 0xC5, 0x81}, {0x12, 0xC0, 0x01}};
    for (const Case& c : cases) {
        box.ClearBusLog();
        // The fast path takes one request more than the bytes written, so these two messages would
        // need about 6. The count above 100 therefore separates the two paths clearly, provided it
        // starts from zero for each case.
        transport.sent.clear();
        ASSERT_EQ(SetBoard(VIDEO_CONTROL_INPUT, c.value), STATUS_SUCCESS);
        auto log = Transfers();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].written, (std::vector<BYTE>{0x02, c.mode}));
        EXPECT_EQ(log[1].written, (std::vector<BYTE>{0x09, c.luma}));
        EXPECT_GT(transport.sent.size(), 100u);  // the bit-banged path, not the engine
        HV3310_CUSTOM_PROPERTY p;
        ASSERT_EQ(Get(PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_INPUT, p), STATUS_SUCCESS);
        EXPECT_EQ(p.Value, c.mode);
    }
}

TEST_F(PropertySets, BoardAudioSendsTheSoundBlock)
{
    ASSERT_EQ(SetBoard(VIDEO_CONTROL_AUDIO, 0x142), STATUS_SUCCESS);
    auto log = Transfers();
    // The whole setting must go out as one transfer. Source() then checks what the emulated sound
    // processor made of the bytes, not just that they were sent.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].address, 0x88);
    EXPECT_EQ(log[0].written, (std::vector<BYTE>{0x08, 0xDF, 0xFF, 0x82, 0xA2, 0x42, 0x64, 0x74}));
    EXPECT_EQ(box.Sound().Source(), emu::SoundProcessor::kSourceTv);
}

TEST_F(PropertySets, BoardIdsWithoutAnAction)
{
    HV3310_CUSTOM_PROPERTY p;
    // These ids are refused in both directions. Audio, by contrast, can be set but not read back.
    for (DWORD id : {2u, 3u}) {
        EXPECT_EQ(Set(PROPSETID_HV3310_CUSTOM_PROP, id, p), STATUS_NOT_SUPPORTED);
        EXPECT_EQ(Get(PROPSETID_HV3310_CUSTOM_PROP, id, p), STATUS_NOT_SUPPORTED);
    }
    EXPECT_EQ(Get(PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_AUDIO, p), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(transport.sent.empty());
}

TEST_F(PropertySets, I2cWriteGoesOutOnTheFastPathAndRecordsItsShapes)
{
    std::vector<std::vector<BYTE>> recorded;
    // The recorder puts the address in front of the data, so a recorded entry is one byte longer
    // than the write it describes.
    ctx.tunerWriteRecorder = [&](HV3310_DEVICE_CONTEXT&, BYTE address, const BYTE* data, DWORD count) {
        std::vector<BYTE> r{address};
        r.insert(r.end(), data, data + count);
        recorded.push_back(r);
    };
    struct Case {
        BYTE address;
        std::vector<BYTE> bytes;
        bool recorded;
    };
    // Every row is written to the bus; the flag says only whether the recorder is called. Recorded
    // are the four-byte write to 0xC2, the two-byte write to 0x48 that starts with 0x02, and
    // writes to 0x88 that start with 'C' (0x43), with or without a byte after it.
    const Case cases[] = {
        {0xC2, {0x06, 0x50, 0x8E, 0xA0}, true},
        {0xC0, {0x06, 0x50, 0x8E, 0xA0}, false},
        {0xC2, {0x06, 0x50}, false},
        {0x48, {0x02, 0xC5}, true},
        {0x48, {0x09, 0x81}, false},
        {0x48, {0x14, 0xC0}, false},
        {0x48, {0x02}, false},
        {0x88, {'C'}, true},
        {0x88, {0x43, 0x67}, true},
        {0x88, {'@'}, false},
    };
    for (const Case& c : cases) {
        recorded.clear();
        transport.sent.clear();
        I2C_REQUEST r;
        r.address = c.address;
        r.writeCount = static_cast<std::uint32_t>(c.bytes.size());
        std::memcpy(r.writeData, c.bytes.data(), c.bytes.size());
        ASSERT_EQ(Set(PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_WRITE, r), STATUS_SUCCESS);
        // A message costs one request per byte plus one, so the four-byte tuner write takes 5.
        EXPECT_EQ(transport.sent.size(), c.bytes.size() + 1);
        EXPECT_EQ(Transfers().back().written, c.bytes);
        ASSERT_EQ(recorded.size(), c.recorded ? 1u : 0u) << int{c.address} << " " << c.bytes.size();
        if (c.recorded) {
            EXPECT_EQ(recorded[0].size(), c.bytes.size() + 1);
        }
    }
    // The first two bytes form the divider, 0x06 * 256 + 0x50 = 1616, and the last two the control
    // word. The later two-byte write to 0xC2 repeats the divider and leaves the control word as it
    // was.
    EXPECT_EQ(box.TunerChip().Divider(), 1616);
    EXPECT_EQ(box.TunerChip().Control(), 0x8EA0);
}

TEST_F(PropertySets, I2cReadAnswersInTheRecord)
{
    I2cWrite(0xC2, {0x06, 0x50, 0x8E, 0xA0});  // 55.25 MHz: a station
    I2C_REQUEST r;
    r.address = 0xC2;
    r.readCount = 1;
    DWORD returned = 0;
    ASSERT_EQ(Get(PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_READ, r, &returned), STATUS_SUCCESS);
    EXPECT_EQ(returned, sizeof(I2C_REQUEST));
    // Bit 0x04 of the status byte is clear on a station and set off it.
    EXPECT_EQ(r.readData[0] & 0x04, 0);
    // The divider goes from 0x0650 to 0x0658, 8 steps of 62.5 kHz, which makes the half megahertz.
    I2cWrite(0xC2, {0x06, 0x58, 0x8E, 0xA0});  // half a megahertz off: nothing
    // An I2C read is accepted as a Set as well as a Get, while the write is refused as a Get.
    ASSERT_EQ(Set(PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_READ, r), STATUS_SUCCESS);
    EXPECT_EQ(r.readData[0] & 0x04, 0x04);
    EXPECT_EQ(Get(PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_WRITE, r), STATUS_NOT_SUPPORTED);
}

TEST_F(PropertySets, ChipRegisterReadAndWrite)
{
    HV3310_REG_REQUEST r;
    r.reg = 22;
    r.value = 0xB0AB;
    ASSERT_EQ(Set(PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_WRITE, r), STATUS_SUCCESS);
    // A register write acts on the chip and is not merely stored: this value in register 22 starts
    // the capture.
    EXPECT_TRUE(box.CaptureRunning());
    // Zeroed so that the value below must come from the chip. The read goes out as a Set, with the
    // register number in the record; as a Get it is refused.
    r.value = 0;
    DWORD returned = 0;
    ASSERT_EQ(Set(PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_READ, r, &returned), STATUS_SUCCESS);
    EXPECT_EQ(r.value, 0xB0AB);
    EXPECT_EQ(returned, 8u);
    EXPECT_EQ(Get(PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_READ, r), STATUS_NOT_SUPPORTED);
    r.reg = 128;
    EXPECT_EQ(Set(PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_READ, r), STATUS_INVALID_PARAMETER);
}

TEST_F(PropertySets, MalformedRequestsGetErrorsNeverTheBus)
{
    struct Case {
        const char* what;
        bool isSet;
        GUID set;
        DWORD id;
        DWORD length;
        NTSTATUS expected;
    };
    const GUID unknown = GuidFromString("12345678-1234-1234-1234-123456789ABC");
    // Each row breaks one rule: the undeclared ids come with long enough records, and the short
    // records with declared ids, some a single byte short, such as 39 for 40 or 7 for 8. The
    // expected status thus names the check that refused it.
    const Case cases[] = {
        {"unknown set", true, unknown, 0, 64, STATUS_NOT_SUPPORTED},
        {"undeclared proc-amp id", false, PROPSETID_VIDCAP_VIDEOPROCAMP, 9, 40, STATUS_NOT_SUPPORTED},
        {"undeclared compression id", false, PROPSETID_VIDCAP_VIDEOCOMPRESSION, 1, 48, STATUS_NOT_SUPPORTED},
        {"undeclared board id", true, PROPSETID_HV3310_CUSTOM_PROP, 5, 40, STATUS_NOT_SUPPORTED},
        {"undeclared I2C id", true, PROPSETID_I2C_CUSTOM_PROP, 2, sizeof(I2C_REQUEST), STATUS_NOT_SUPPORTED},
        {"short proc-amp", true, PROPSETID_VIDCAP_VIDEOPROCAMP, 0, 39, STATUS_BUFFER_TOO_SMALL},
        {"short I2C", true, PROPSETID_I2C_CUSTOM_PROP, 0, 20, STATUS_BUFFER_TOO_SMALL},
        {"short register", true, PROPSETID_HV3310REG_CUSTOM_PROP, 0, 7, STATUS_BUFFER_TOO_SMALL},
        {"short board", true, PROPSETID_HV3310_CUSTOM_PROP, 6, 24, STATUS_BUFFER_TOO_SMALL},
        {"short caps", false, PROPSETID_VIDCAP_VIDEODECODER, 0, 0, STATUS_BUFFER_TOO_SMALL},
    };
    std::vector<BYTE> buffer(1024, 0);
    for (const Case& c : cases) {
        // 99 is planted so that the zero below proves the call itself cleared the count on
        // failure.
        DWORD returned = 99;
        EXPECT_EQ(HV3310CAM_PropertyRequest(ctx, c.isSet, c.set, c.id, buffer.data(), c.length, &returned), c.expected)
            << c.what;
        EXPECT_EQ(returned, 0u) << c.what;
    }
    EXPECT_EQ(HV3310CAM_PropertyRequest(ctx, true, PROPSETID_I2C_CUSTOM_PROP, 0, nullptr, 600, nullptr),
              STATUS_INVALID_PARAMETER);

    struct Counts {
        DWORD id;
        std::uint32_t read;
        std::uint32_t write;
    };
    // The read count is checked even for a write, as the row with 300 shows. The last row guards
    // against checking only a sum: 1 + 0xFFFFFFFF wraps to 0 in 32 bits and would look harmless,
    // so each count has to be limited by itself.
    const Counts counts[] = {{I2C_PROPERTY_WRITE, 0, 0},   {I2C_PROPERTY_WRITE, 0, 257},
                             {I2C_PROPERTY_WRITE, 300, 1}, {I2C_PROPERTY_READ, 0, 1},
                             {I2C_PROPERTY_READ, 257, 0},  {I2C_PROPERTY_READ, 1, 0xFFFFFFFF}};
    for (const Counts& c : counts) {
        I2C_REQUEST r;
        r.address = 0x48;
        r.readCount = c.read;
        r.writeCount = c.write;
        EXPECT_EQ(Set(PROPSETID_I2C_CUSTOM_PROP, c.id, r), STATUS_INVALID_PARAMETER)
            << c.id << " " << c.read << " " << c.write;
    }
    // Covers all the requests above: each was refused before anything was sent to the device.
    EXPECT_TRUE(transport.sent.empty());
}

TEST_F(PropertySets, SupportIsAnsweredForDeclaredPropertiesOnly)
{
    EXPECT_EQ(HV3310CAM_PropertySupport(PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_READ),
              KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
    EXPECT_EQ(HV3310CAM_PropertySupport(PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_WRITE),
              KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
    EXPECT_EQ(HV3310CAM_PropertySupport(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_CAPS),
              KSPROPERTY_SUPPORT_GET);
    // Brightness, contrast, hue and saturation are ids 0 to 3 in KS, so 4 is the first one past
    // them. A support value of 0 means the property is not declared.
    EXPECT_EQ(HV3310CAM_PropertySupport(PROPSETID_VIDCAP_VIDEOPROCAMP, 4), 0u);
    EXPECT_EQ(HV3310CAM_PropertySupport(GUID_NULL, 0), 0u);
}

}  // namespace
}  // namespace quil::test
