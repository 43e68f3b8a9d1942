// Registry persistence: picture settings, recorded tuner selections and their replay, power-up initialisation.
#include "driver/hv3310persist.h"

#include "common/propsets.h"
#include "driver/ccdreg.h"
#include "driver/hv3310strm.h"
#include "driver/i2c.h"
#include "driver/quili2c.h"
#include "driver/jpeg/qtables.h"
#include "driver/prpobj.h"
#include "platform/clock.h"

#include <array>
#include <optional>

namespace {

// Carries picture settings and tuner, input and sound selections between the device and a key
// store. Attaching a store also installs the recorder that passes I2C writes to
// HV3310CAM_StoreTunerWrite, and the replay later turns the stored values back into bus writes.
// Initialisation loads the decoder's registers, then picks picture values, standard and quality
// from the store, the context or fixed defaults. The apply mode it reads stays in the context and
// decides whether a later save writes anything. Without a store, reads fall back to fixed values
// and nothing is recorded.
constexpr BYTE kTuner = 0xC2;
constexpr BYTE kSoundProcessor = 0x88;
constexpr DWORD kReplayPauseMs = 100;
constexpr BYTE kSoundStartBlock[8] = {0x08, 0xDF, 0xFF, 0x82, 0xA2, 0x43, 0x67, 0x77};

// Written in list order, which matters because sub-address 0x09 appears twice: 0x01 early on and
// 0x21 as the last write. Sub-address 0x02, the input mode, is not in the list; the replay writes
// it.
constexpr std::array<std::pair<BYTE, BYTE>, 28> kDecoderInitialRegisters{{
    {0x00, 0x00}, {0x01, 0x00}, {0x03, 0x23}, {0x04, 0x00}, {0x05, 0x00}, {0x06, 0xEB}, {0x07, 0xE0},
    {0x08, 0x88}, {0x09, 0x01}, {0x0A, 0x80}, {0x0B, 0x47}, {0x0C, 0x40}, {0x0D, 0x00}, {0x0E, 0x01},
    {0x0F, 0x00}, {0x10, 0x40}, {0x11, 0x1C}, {0x12, 0x01}, {0x13, 0x00}, {0x14, 0xC0}, {0x15, 0x00},
    {0x16, 0x00}, {0x17, 0x00}, {0x18, 0x00}, {0x19, 0x00}, {0x1D, 0x00}, {0x1E, 0x00}, {0x09, 0x21},
}};

struct PictureValue {
    const char* name;
    DWORD id;  // proc-amp property
    LONG defaultValue;
    DWORD firstInvalid;  // stored values from here on are replaced by the default
};
// Every value the picture controls set is valid: the top of each range (the
// Color Adjustment dialog's 255 and 15) is a setting the person made, and a
// stream started again (the 16-channel preview, the recording layout) must
// not put it back to the default.
constexpr std::array<PictureValue, 4> kPictureValues{{
    {"Brightness", KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, 128, 256},
    {"Contrast", KSPROPERTY_VIDEOPROCAMP_CONTRAST, 8, 16},
    {"Saturation", KSPROPERTY_VIDEOPROCAMP_SATURATION, 8, 16},
    {"Hue", KSPROPERTY_VIDEOPROCAMP_HUE, 128, 256},
}};

// The context also starts with this value, so a save before any initialisation behaves as if
// ApplyRegistryValues were absent.
constexpr LONG kApplyAbsent = -1;
constexpr DWORD kHighestStandard = 0x40000;
constexpr LONG kQualityWithoutStoredValue = 6000;

quil::KeyStore* Store(const HV3310_DEVICE_CONTEXT& ctx)
{
    return ctx.registry && ctx.registry->store ? ctx.registry->store.get() : nullptr;
}

// Dereferences ctx.registry unchecked, so call it after Store has returned a non-null pointer.
std::string TunerKey(const HV3310_DEVICE_CONTEXT& ctx) { return ctx.registry->driverKey + "\\" + HV3310_TUNER_SUBKEY; }

// Returns a reference into the context. An id other than the first three yields hue, so pass just
// the ids in kPictureValues.
LONG& CurrentPictureValue(HV3310_DEVICE_CONTEXT& ctx, DWORD id)
{
    switch (id) {
    case KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS: return ctx.brightness;
    case KSPROPERTY_VIDEOPROCAMP_CONTRAST: return ctx.contrast;
    case KSPROPERTY_VIDEOPROCAMP_SATURATION: return ctx.saturation;
    default: return ctx.hue;
    }
}

}  // namespace

std::string HV3310CAM_DriverKeyFor(const std::string& deviceId)
{
    std::string key = "SYSTEM\\CurrentControlSet\\Enum\\USB\\HV3310\\";
    // Separators in the id would add key levels, so they are replaced: "1\2" becomes "1#2" and
    // stays one path component.
    for (char c : deviceId) key += (c == '\\' || c == '/') ? '#' : c;
    return key + "\\Device Parameters";
}

void HV3310CAM_AttachRegistry(HV3310_DEVICE_CONTEXT& ctx, std::shared_ptr<quil::KeyStore> store, std::string driverKey)
{
    auto state = std::make_shared<HV3310_REGISTRY_STATE>();
    state->store = std::move(store);
    state->driverKey = std::move(driverKey);
    ctx.registry = std::move(state);
    // The lambda captures nothing and gets the context at each call, so the stored function holds
    // no pointer back to its owner.
    ctx.tunerWriteRecorder = [](HV3310_DEVICE_CONTEXT& c, BYTE address, const BYTE* data, DWORD count) {
        HV3310CAM_StoreTunerWrite(c, address, data, count);
    };
}

void HV3310CAM_CameraToDriverDefaults(HV3310_DEVICE_CONTEXT& ctx)
{
    for (const auto& [sub, value] : kDecoderInitialRegisters) HV3310CAM_Fast_SAA7111(ctx, sub, value);

    const quil::KeyStore* store = Store(ctx);
    // When the picture key does not exist, each lookup below yields no value and the apply mode
    // becomes kApplyAbsent.
    const bool readable = store && store->KeyExists(HV3310_PICTURE_KEY);
    auto stored = [&](const char* name) -> std::optional<DWORD> {
        if (!readable) return std::nullopt;
        return store->GetDword(HV3310_PICTURE_KEY, name);
    };
    const auto apply = stored("ApplyRegistryValues");
    ctx.registryApplyMode = apply ? static_cast<LONG>(*apply) : kApplyAbsent;
    const bool first = ctx.firstInitialisation != 0;

    // Mode 1 takes stored values. Mode 0 keeps the current ones, except on the first
    // initialisation, which uses defaults. An absent or different mode gives the defaults each
    // time.
    for (const auto& v : kPictureValues) {
        LONG value = v.defaultValue;
        if (ctx.registryApplyMode == 1) {
            const DWORD s = stored(v.name).value_or(static_cast<DWORD>(v.defaultValue));
            // For brightness, a stored 255 is kept and 256 becomes 128. The comparison is
            // unsigned, so a negative number stored as a DWORD is also replaced.
            value = s < v.firstInvalid ? static_cast<LONG>(s) : v.defaultValue;
        } else if (ctx.registryApplyMode == 0 && !first) {
            value = CurrentPictureValue(ctx, v.id);
        }
        SetPropertyCtrl(ctx, v.id, value);
    }

    DWORD standard = ctx.videoStandard;
    // Later initialisations keep the current standard. The stored one counts just on the first, in
    // mode 1, and within 1 to kHighestStandard.
    if (first) {
        const DWORD s = stored("VideoStandard").value_or(KS_AnalogVideo_NTSC_M);
        standard = ctx.registryApplyMode == 1 && s >= 1 && s <= kHighestStandard ? s : KS_AnalogVideo_NTSC_M;
    }
    HV3310CAM_SetVideoStandard(ctx, standard);

    LONG quality = ctx.quality;
    // With a readable key, quality is chosen on the first initialisation and kept afterwards;
    // without one it is set to 6000 each time. In mode 1 a stored 7500 is used, a missing value
    // gives 10000, and 10001 gives 6000.
    if (first || !readable) {
        const DWORD q = stored("Quality").value_or(10000);
        quality =
            readable && ctx.registryApplyMode == 1 && q <= 10000 ? static_cast<LONG>(q) : kQualityWithoutStoredValue;
    }
    ctx.quality = quality;
    // The index is derived from the quality and selects the quantization table, so the three must
    // change together.
    ctx.qualityIndex = static_cast<DWORD>(quil::QualityIndexFromQuality(quality));
    SetQuantizationTable(ctx, static_cast<int>(ctx.qualityIndex));
}

NTSTATUS HV3310CAM_SaveControlsToRegistry(HV3310_DEVICE_CONTEXT& ctx)
{
    // Mode 0 means stored values are not to be applied, so the save succeeds without touching the
    // store.
    if (ctx.registryApplyMode != kApplyAbsent && ctx.registryApplyMode != 1) return STATUS_SUCCESS;
    quil::KeyStore* store = Store(ctx);
    if (!store) return STATUS_UNSUCCESSFUL;
    // Sets the mode to 1 in the store, so that a later initialisation takes up the values saved
    // here. The context's own mode is unchanged.
    if (!store->SetDword(HV3310_PICTURE_KEY, "ApplyRegistryValues", 1)) return STATUS_UNSUCCESSFUL;
    bool ok = true;
    for (const auto& v : kPictureValues)
        ok = store->SetDword(HV3310_PICTURE_KEY, v.name, static_cast<DWORD>(CurrentPictureValue(ctx, v.id)));
    ok = store->SetDword(HV3310_PICTURE_KEY, "VideoStandard", ctx.videoStandard);
    ok = store->SetDword(HV3310_PICTURE_KEY, "Quality", static_cast<DWORD>(ctx.quality));
    return ok ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

void HV3310CAM_StoreTunerWrite(HV3310_DEVICE_CONTEXT& ctx, BYTE address, const BYTE* data, DWORD count)
{
    quil::KeyStore* store = Store(ctx);
    // This filter also guards the indexing below: the tuner case reads four bytes and the decoder
    // case reads data[1].
    if (!store || !HV3310CAM_IsRecordedWrite(address, data, count)) return;
    const std::string key = TunerKey(ctx);
    switch (address) {
    case kTuner:
        for (int i = 0; i < 4; ++i) store->SetDword(key, "TCode0" + std::to_string(i + 1), data[i]);
        break;
    // Maps 0xC0 to 0, 0xC5 to 1 and other modes to 2. The replay holds the reverse mapping, so
    // change both together.
    case SAA7111_ADDRESS: store->SetDword(key, "VideoSource", data[1] == 0xC0 ? 0u : data[1] == 0xC5 ? 1u : 2u); break;
    // Stores 'A', 'B' and 'C' as 0, 1 and 2.
    case kSoundProcessor: store->SetDword(key, "SoundMode", static_cast<DWORD>(data[0] - 'A')); break;
    default: break;
    }
}

void HV3310CAM_ReplayTunerSettings(HV3310_DEVICE_CONTEXT& ctx)
{
    const quil::KeyStore* store = Store(ctx);
    const std::string key = store ? TunerKey(ctx) : std::string();
    auto read = [&](const char* name) -> std::optional<DWORD> {
        if (!store) return std::nullopt;
        return store->GetDword(key, name);
    };

    // Nothing recorded yet: composite input, no tuner write, sound on.
    const DWORD source = read("VideoSource").value_or(0);
    quil::Sleep(kReplayPauseMs);
    const BYTE mode = source == 0 ? 0xC0 : source == 1 ? 0xC5 : 0xC2;
    // Source 1 gets 0x81 and the others 0x01. This replaces the value that the initial register
    // list leaves in sub-address 0x09.
    const BYTE luma = source == 1 ? 0x81 : 0x01;
    const BYTE input[2] = {0x02, mode};
    const BYTE lumaControl[2] = {0x09, luma};
    HV3310CAM_I2C_FAST_WRITE(ctx, SAA7111_ADDRESS, input, 2);
    HV3310CAM_I2C_FAST_WRITE(ctx, SAA7111_ADDRESS, lumaControl, 2);

    quil::Sleep(kReplayPauseMs);
    std::array<BYTE, 4> codes{};
    bool haveCodes = true;
    for (int i = 0; i < 4; ++i) {
        const auto c = read(("TCode0" + std::to_string(i + 1)).c_str());
        // One missing code cancels the whole tuner write, so the tuner is not sent a zero in place
        // of an absent byte.
        haveCodes &= c.has_value();
        codes[static_cast<std::size_t>(i)] = static_cast<BYTE>(c.value_or(0) & 0xFF);
    }
    quil::Sleep(kReplayPauseMs);
    if (haveCodes) HV3310CAM_I2C_FAST_WRITE(ctx, kTuner, codes.data(), 4);

    const DWORD soundMode = read("SoundMode").value_or(0);
    quil::Sleep(kReplayPauseMs);
    // The start block goes out before the sound command, with a pause on either side.
    HV3310CAM_I2C_FAST_WRITE(ctx, kSoundProcessor, kSoundStartBlock, sizeof kSoundStartBlock);
    quil::Sleep(kReplayPauseMs);
    BYTE command = 'A';
    // SoundMode 2 depends on the source: with source 2 it sends 'B', with source 0 or 1 it sends
    // 'A'. SoundMode 1 sends 'B' for any source, and other values send 'A'.
    if (soundMode == 1 || (soundMode == 2 && source != 0 && source != 1)) command = 'B';
    HV3310CAM_I2C_FAST_WRITE(ctx, kSoundProcessor, &command, 1);
}
