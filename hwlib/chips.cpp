// Tuner, video decoder, sound processor and stereo decoder operations.
#include "hwlib/morvixdll.h"

#include "hwlib/board_ini.h"

#include <cstdint>
#include <optional>

namespace {

// Tuner control word for FM reception.
constexpr unsigned short kFmControlWord = 0x88A5;

// Video decoder sub-addresses.
constexpr unsigned char kDecoderInputMode = 0x02;
// Written after the input mode, with the second value of the DecoderInput pair.
constexpr unsigned char kDecoderLumaControl = 0x09;
constexpr unsigned char kDecoderStatus = 0x1F;

// Sound processor commands.
constexpr unsigned int kMaxVolume = 63;
// A tone command keeps the low four bits free for the step, so a code from ToneStepCode can be
// ORed in without touching the command bits.
constexpr unsigned char kBassCommand = 0x60;
constexpr unsigned char kTrebleCommand = 0x70;
// The status is read in full although only its last byte is used, for the sound source.
constexpr int kSoundStatusLength = 6;

// Stereo decoder sub-address of the separation setting.
constexpr unsigned char kSeparationRegister = 0x03;

struct DecoderInput {
    unsigned char mode;  // register 0x02
    unsigned char luma;  // register 0x09
};

// An unknown source gives no value, so the caller can refuse it before anything reaches the bus.
// The low three bits of each mode (5, 2 and 0) are what QUIL_GetVideoSource decodes, so both
// switches must change together.
std::optional<DecoderInput> DecoderInputFor(VideoSource source)
{
    switch (source) {
    case VIDEO_SOURCE_SVIDEO: return DecoderInput{0xC5, 0x81};
    case VIDEO_SOURCE_TUNER: return DecoderInput{0xC2, 0x01};
    case VIDEO_SOURCE_COMPOSITE: return DecoderInput{0xC0, 0x01};
    default: return std::nullopt;
    }
}

// The letters are the bytes 0x40 to 0x43. Their low two bits (FM 0, external 1, TV 2, mute 3) use
// the same numbering as the status that QUIL_GetSoundSource decodes.
std::optional<unsigned char> SourceCommandFor(SoundSource source)
{
    switch (source) {
    case SOUND_SOURCE_MUTE: return 'C';
    case SOUND_SOURCE_EXTERNAL: return 'A';
    case SOUND_SOURCE_FM: return '@';
    case SOUND_SOURCE_TV: return 'B';
    default: return std::nullopt;
    }
}

// Cuts count up from 0x0 at -14 dB to 0x7 at 0 dB; boosts count down from
// 0xE at +2 dB to 0x8 at +14 dB.
std::optional<unsigned char> ToneStepCode(int decibels)
{
    // The chip codes move in 2 dB steps, so an odd value is refused, not rounded.
    if (decibels < -14 || decibels > 14 || decibels % 2 != 0) return std::nullopt;
    // -6 dB gives (-6 + 14) / 2 = 4, and 0 dB gives 7.
    if (decibels <= 0) return static_cast<unsigned char>((decibels + 14) / 2);
    // +6 dB gives 0x0F - 3 = 0x0C. Zero has already been handled above, so 0x0F is never produced.
    return static_cast<unsigned char>(0x0F - decibels / 2);
}

// Two's-complement wrap of the 32-bit divider arithmetic, without relying on
// signed overflow.
std::int32_t Wrap32(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

}  // namespace

// The sum is cut to its low 16 bits and sent ahead of the control word, each with its high byte
// first.
HRESULT CMorvixdll::QUIL_SetTVTuner(int divider, int control, int offset)
{
    std::int32_t word = Wrap32(static_cast<std::int64_t>(divider) + offset);
    return QUIL_I2CWriteDWord(m_bTunerAddr, static_cast<unsigned short>(word), static_cast<unsigned short>(control));
}

HRESULT CMorvixdll::QUIL_GetTVTunerStatusByte(unsigned char* status) { return QUIL_I2CRead(m_bTunerAddr, status); }

// The frequency counts in units of 100 kHz. A value of 1000 gives 100000000 + 10700000 =
// 110700000, and dividing by 50000 gives 2214 (0x08A6) before the offset is added. The division
// drops any remainder.
HRESULT CMorvixdll::QUIL_SetFMTuning(int frequency, int offset)
{
    // 10.7 MHz intermediate frequency over a 50 kHz step.
    std::int32_t scaled = Wrap32(static_cast<std::int64_t>(frequency) * 100000 + 10700000);
    std::int32_t divider = Wrap32(static_cast<std::int64_t>(scaled / 50000) + offset);
    return QUIL_I2CWriteDWord(m_bTunerAddr, static_cast<unsigned short>(divider), kFmControlWord);
}

// Judges reception from one status byte. Brand 2 accepts the range 0xD0 to 0xD4, other brands only
// 0xD2. The brand comes from the shared gTunerBrand, so QUIL_HWInit must run first for the board's
// own setting to count. A failed read leaves *tuned as it was.
HRESULT CMorvixdll::QUIL_IsFMTuned(int* tuned)
{
    if (tuned == nullptr) return E_POINTER;
    unsigned char status = 0;
    if (FAILED(QUIL_I2CRead(m_bTunerAddr, &status))) return E_FAIL;
    if (gTunerBrand == 2) {
        *tuned = (status >= 0xD0 && status <= 0xD4) ? 1 : 0;
    } else {
        *tuned = (status == 0xD2) ? 1 : 0;
    }
    return S_OK;
}

HRESULT CMorvixdll::QUIL_IsFMStereo(int* stereo) { return QUIL_IsFMTuned(stereo); }

// The luma value is sent only once the mode write has succeeded. If the luma write then fails, its
// error is returned and the new mode stays in place.
HRESULT CMorvixdll::QUIL_SetVideoSource(VideoSource source)
{
    std::optional<DecoderInput> input = DecoderInputFor(source);
    if (!input) return E_INVALIDARG;
    // The mode write keeps its two-byte shape: the driver records the input from it.
    HRESULT hr = QUIL_I2CWrite2(m_bDecoderAddr, kDecoderInputMode, input->mode);
    if (FAILED(hr)) return hr;
    return QUIL_I2CWrite2(m_bDecoderAddr, kDecoderLumaControl, input->luma);
}

HRESULT CMorvixdll::QUIL_GetVideoSource(VideoSource* source)
{
    if (source == nullptr) return E_POINTER;
    unsigned char subAddress = kDecoderInputMode;
    unsigned char mode = 0;
    if (FAILED(QUIL_I2CRead(m_bDecoderAddr, &subAddress, 1, &mode, 1))) return E_FAIL;
    // Only the low three bits tell the input: a mode of 0xC5 gives 5, which is S-Video. Any other
    // pattern is reported as unknown with S_OK, since the read itself worked.
    switch (mode & 0x07) {
    case 0: *source = VIDEO_SOURCE_COMPOSITE; break;
    case 2: *source = VIDEO_SOURCE_TUNER; break;
    case 5: *source = VIDEO_SOURCE_SVIDEO; break;
    default: *source = VIDEO_SOURCE_UNKNOWN; break;
    }
    return S_OK;
}

HRESULT CMorvixdll::QUIL_GetDecoderStatusByte(unsigned char* status)
{
    unsigned char subAddress = kDecoderStatus;
    return QUIL_I2CRead(m_bDecoderAddr, &subAddress, 1, status, 1);
}

HRESULT CMorvixdll::QUIL_SetSoundSource(SoundSource source)
{
    std::optional<unsigned char> command = SourceCommandFor(source);
    if (!command) return E_INVALIDARG;
    // Always a single byte: the driver records the source from the first byte.
    unsigned char byte = *command;
    return QUIL_I2CWrite(m_bAudioAddr, &byte, 1);
}

HRESULT CMorvixdll::QUIL_GetSoundSource(SoundSource* source)
{
    if (source == nullptr) return E_POINTER;
    unsigned char status[kSoundStatusLength] = {};
    // This chip is read without a sub-address, so the wanted byte is reached by reading all six.
    if (FAILED(QUIL_I2CRead(m_bAudioAddr, nullptr, 0, status, kSoundStatusLength))) return E_FAIL;
    switch (status[kSoundStatusLength - 1] & 0x03) {
    case 0: *source = SOUND_SOURCE_FM; break;
    case 1: *source = SOUND_SOURCE_EXTERNAL; break;
    case 2: *source = SOUND_SOURCE_TV; break;
    default: *source = SOUND_SOURCE_MUTE; break;
    }
    return S_OK;
}

// The volume is sent as a bare byte, which is why the limit matters: 64 would be 0x40, the command
// that selects FM. The value is remembered only after a successful write, because ReadMspVersion
// later uses it to restore the volume.
HRESULT CMorvixdll::QUIL_SetSoundVolume(unsigned int volume)
{
    if (volume > kMaxVolume) return E_INVALIDARG;
    unsigned char byte = static_cast<unsigned char>(volume);
    HRESULT hr = QUIL_I2CWrite(m_bAudioAddr, &byte, 1);
    if (SUCCEEDED(hr)) m_nSoundVolume = static_cast<int>(volume);
    return hr;
}

HRESULT CMorvixdll::QUIL_SetSoundBass(int decibels)
{
    std::optional<unsigned char> step = ToneStepCode(decibels);
    if (!step) return E_INVALIDARG;
    // Bass at 0 dB becomes 0x60 | 0x07 = 0x67, the same byte that QUIL_SoundInit sends.
    unsigned char byte = kBassCommand | *step;
    return QUIL_I2CWrite(m_bAudioAddr, &byte, 1);
}

HRESULT CMorvixdll::QUIL_SetSoundTreble(int decibels)
{
    std::optional<unsigned char> step = ToneStepCode(decibels);
    if (!step) return E_INVALIDARG;
    // Treble at +6 dB becomes 0x70 | 0x0C = 0x7C.
    unsigned char byte = kTrebleCommand | *step;
    return QUIL_I2CWrite(m_bAudioAddr, &byte, 1);
}

HRESULT CMorvixdll::QUIL_SoundInit()
{
    // Five set-up commands (the first also sets volume 8), then mute, bass
    // 0 dB and treble 0 dB.
    unsigned char block[] = {0x08, 0xDF, 0xFF, 0x82, 0xA2, 0x43, 0x67, 0x77};
    // The whole block goes out as one transfer, so there is a single result for all eight
    // commands. The volume is recorded only if that transfer succeeds.
    HRESULT hr = QUIL_I2CWrite(m_bAudioAddr, block, static_cast<int>(sizeof block));
    if (SUCCEEDED(hr)) m_nSoundVolume = block[0];
    return hr;
}

// Negative values are sent as their magnitude and positive ones with 0x20 added: -5 becomes 0x05,
// 5 becomes 0x25 and 0 stays 0x00. The return value reports the range check only, and nothing is
// sent unless TDA9840Found is set.
int CMorvixdll::QUIL_SetSoundSeparationValue(int value)
{
    if (value < -24 || value > 25) return 0;
    unsigned char data = 0;
    if (value < 0) {
        data = static_cast<unsigned char>(-value);
    } else if (value > 0) {
        data = static_cast<unsigned char>(value + 0x20);
    }
    if (TDA9840Found != 0) {
        QUIL_I2CWriteWord(m_bTDA9840Addr, static_cast<unsigned short>(kSeparationRegister << 8 | data));
    }
    return 1;
}

// Sends three request bytes and reads two version bytes back in one transfer. On false the version
// array has not been written, so callers must test the result before looking at it.
bool CMorvixdll::ReadMspVersion(unsigned char address, unsigned char version[2])
{
    // The probe's three bytes reach the sound processor at the same address
    // as volume commands; without a volume to put back the probe is not sent.
    if (address == m_bAudioAddr && m_nSoundVolume < 0) return false;
    unsigned char request[] = {0x13, 0x00, 0x1E};
    unsigned char answer[2] = {};
    HRESULT hr = QUIL_I2CRead(address, request, 3, answer, 2);
    // The volume is put back before the result is examined, because the request bytes may have
    // reached the sound processor even when the read failed.
    if (address == m_bAudioAddr) QUIL_SetSoundVolume(static_cast<unsigned int>(m_nSoundVolume));
    if (FAILED(hr)) return false;
    version[0] = answer[0];
    version[1] = answer[1];
    return true;
}

int CMorvixdll::HasTDA9840() { return 0; }

int CMorvixdll::HasMSP3410D()
{
    unsigned char version[2];
    // The order of the && terms matters: version has no initial value and is filled only when
    // ReadMspVersion returns true.
    return (ReadMspVersion(m_bMSP3410DAddr, version) && version[0] == 0x02 && version[1] == 0x04) ? 1 : 0;
}

int CMorvixdll::HasMSP3415D()
{
    // Both stereo decoders answer at the same address.
    unsigned char version[2];
    return (ReadMspVersion(m_bMSP3410DAddr, version) && version[0] == 0x01 && version[1] == 0x04) ? 1 : 0;
}

int CMorvixdll::QUIL_IsA2() { return HasTDA9840(); }

int CMorvixdll::QUIL_IsNICAM() { return HasMSP3410D(); }

int CMorvixdll::QUIL_IsNewNICAM() { return HasMSP3415D(); }

// The first match wins. The chips are asked before the settings file, which is used only when no
// probe matches; there a nonzero SoundType under PRODUCTINFO gives 1.
int CMorvixdll::QUIL_GetStereoModule()
{
    if (HasTDA9840()) return 2;
    if (HasMSP3410D()) return 3;
    if (HasMSP3415D()) return 4;
    if (quil::hwlib::ReadBoardInt(quil::hwlib::kProductInfoSection, "SoundType", 0) != 0) return 1;
    return 0;
}

HRESULT CMorvixdll::InitMSP3410D(int /*mode*/) { return E_FAIL; }

HRESULT CMorvixdll::InitMSP3415D(int mode) { return InitMSP3410D(mode); }
