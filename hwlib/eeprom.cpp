// The board EEPROM and the board facts read from it and from MORVIX99.INI.
#include "hwlib/morvixdll.h"

#include "hwlib/board_ini.h"
#include "hwlib/eeprom_bytes.h"
#include "platform/clock.h"

#include <cstring>

namespace {

// The header, vendor and product words fill bytes 0x00 to 0x05 without a gap. The two board bytes
// stand at 0x41 and 0x42, and the code word takes 0x43 and 0x44.
constexpr unsigned char kHeaderOffset = 0x00;
constexpr unsigned short kHeaderWord = 0x0004;
constexpr unsigned char kVendorOffset = 0x02;
constexpr unsigned char kProductOffset = 0x04;
constexpr unsigned char kBoardByte1Offset = 0x41;
constexpr unsigned char kBoardByte2Offset = 0x42;
constexpr unsigned char kCodeWordOffset = 0x43;
constexpr unsigned char kIdentityOffset = 0xFE;

// The board maker's identity word at 0xFE.
constexpr unsigned char kBoardIdentity[2] = {0x4B, 0x56};

// The EEPROM ignores its address while it programs a write; it is polled
// until it answers, within its longest write cycle.
constexpr DWORD kWriteCyclePollMs = 5;
// Four polls of 5 ms allow 20 ms of waiting in total.
constexpr int kWriteCyclePolls = 4;

// Upper limit on the reads made while board byte 1 still looks blank.
constexpr int kTunerTypeReads = 5;

}  // namespace

// Confirms a write by reading it back. A failed read is taken as an EEPROM that is still
// programming and is tried again, while an answer with different bytes fails at once. The count
// must not exceed the four bytes of readBack; the callers here pass 1 or 2.
HRESULT CMorvixdll::VerifyEepromWrite(unsigned char offset, const unsigned char* bytes, int count)
{
    for (int poll = 0; poll < kWriteCyclePolls; ++poll) {
        // The wait comes before the first read, since the write cycle has only just begun.
        quil::CurrentClock().SleepMs(kWriteCyclePollMs);
        unsigned char subAddress = offset;
        unsigned char readBack[4] = {};
        if (SUCCEEDED(QUIL_I2CRead(m_bEepromAddr, &subAddress, 1, readBack, count))) {
            return std::memcmp(readBack, bytes, static_cast<std::size_t>(count)) == 0 ? S_OK : E_FAIL;
        }
    }
    return E_FAIL;
}

HRESULT CMorvixdll::QUIL_ReadEEPROM(unsigned char offset, unsigned char* value)
{
    return QUIL_I2CRead(m_bEepromAddr, &offset, 1, value, 1);
}

// S_OK means that the value was read back, not merely sent. The call blocks while it waits for the
// write cycle.
HRESULT CMorvixdll::QUIL_WriteEEPROM(unsigned char offset, unsigned char value)
{
    HRESULT hr = QUIL_I2CWrite2(m_bEepromAddr, offset, value);
    if (FAILED(hr)) return hr;
    return VerifyEepromWrite(offset, &value, 1);
}

HRESULT CMorvixdll::QUIL_ReadEEPROMByte1(EEPROM_BYTE1* byte1)
{
    if (byte1 == nullptr) return E_FAIL;
    unsigned char byte = 0;
    // The byte is unpacked only after a good read, so a bus error leaves the caller's record
    // unchanged.
    if (FAILED(QUIL_ReadEEPROM(kBoardByte1Offset, &byte))) return E_FAIL;
    return UnpackEepromByte1(byte, byte1);
}

HRESULT CMorvixdll::QUIL_ReadEEPROMByte2(EEPROM_BYTE2* byte2)
{
    if (byte2 == nullptr) return E_FAIL;
    unsigned char byte = 0;
    if (FAILED(QUIL_ReadEEPROM(kBoardByte2Offset, &byte))) return E_FAIL;
    return UnpackEepromByte2(byte, byte2);
}

HRESULT CMorvixdll::QUIL_WriteEEPROMByte1(EEPROM_BYTE1 byte1)
{
    unsigned char byte = 0;
    // Packing comes first, so a field that is out of range is refused before the EEPROM is
    // touched.
    HRESULT hr = PackEepromByte1(byte1, &byte);
    if (FAILED(hr)) return hr;
    return QUIL_WriteEEPROM(kBoardByte1Offset, byte);
}

HRESULT CMorvixdll::QUIL_WriteEEPROMByte2(EEPROM_BYTE2 byte2)
{
    unsigned char byte = 0;
    HRESULT hr = PackEepromByte2(byte2, &byte);
    if (FAILED(hr)) return hr;
    return QUIL_WriteEEPROM(kBoardByte2Offset, byte);
}

// The high byte is stored first: 0x12 at 0x43 and 0x34 at 0x44 give 0x1234. A failed read leaves
// *code alone.
HRESULT CMorvixdll::QUIL_ReadEEPROM51Code(unsigned short* code)
{
    if (code == nullptr) return E_POINTER;
    unsigned char subAddress = kCodeWordOffset;
    unsigned char bytes[2] = {};
    if (FAILED(QUIL_I2CRead(m_bEepromAddr, &subAddress, 1, bytes, 2))) return E_FAIL;
    *code = static_cast<unsigned short>(bytes[0] << 8 | bytes[1]);
    return S_OK;
}

HRESULT CMorvixdll::QUIL_WriteEEPROM51Code(unsigned short code)
{
    HRESULT hr = QUIL_I2CWriteWord2(m_bEepromAddr, kCodeWordOffset, code);
    if (FAILED(hr)) return hr;
    // Must have the same byte order as QUIL_I2CWriteWord2 sends, or the comparison would fail
    // after a good write.
    const unsigned char bytes[] = {static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
    return VerifyEepromWrite(kCodeWordOffset, bytes, 2);
}

HRESULT CMorvixdll::QUIL_WriteVendorAndProductID(unsigned short vendor, unsigned short product)
{
    struct WordWrite {
        unsigned char offset;
        unsigned short word;
    };
    const WordWrite writes[] = {{kHeaderOffset, kHeaderWord}, {kVendorOffset, vendor}, {kProductOffset, product}};
    HRESULT hr = S_OK;
    // Each word is verified before the next is sent, because the EEPROM would not answer while it
    // is still programming. Words already written stay there if a later one fails.
    for (const WordWrite& write : writes) {
        hr = QUIL_I2CWriteWord2(m_bEepromAddr, write.offset, write.word);
        if (SUCCEEDED(hr)) {
            const unsigned char bytes[] = {static_cast<unsigned char>(write.word >> 8),
                                           static_cast<unsigned char>(write.word)};
            hr = VerifyEepromWrite(write.offset, bytes, 2);
        }
        // A failure on the header or vendor word stops the sequence with E_FAIL. The product word
        // is last, so its own result is returned after the loop.
        if (FAILED(hr) && write.offset != kProductOffset) return E_FAIL;
    }
    return hr;
}

// A failed read gives 0, the same answer as a different identity word.
int CMorvixdll::QUIL_IsKorvane()
{
    unsigned char subAddress = kIdentityOffset;
    unsigned char bytes[2] = {};
    if (FAILED(QUIL_I2CRead(m_bEepromAddr, &subAddress, 1, bytes, 2))) return 0;
    return (bytes[0] == kBoardIdentity[0] && bytes[1] == kBoardIdentity[1]) ? 1 : 0;
}

// A missing setting or any value other than 0 and 1 counts as brand 2.
int CMorvixdll::QUIL_GetTunerBrand()
{
    int brand = quil::hwlib::ReadBoardInt(quil::hwlib::kHardwareSection, "TunerBrand", 2);
    return (brand == 0 || brand == 1) ? brand : 2;
}

int CMorvixdll::QUIL_GetTunerSystem()
{
    int system = quil::hwlib::ReadBoardInt(quil::hwlib::kHardwareSection, "TunerSystem", 0);
    return (system >= 0 && system <= 9) ? system : 0;
}

int CMorvixdll::QUIL_GetTunerStyle()
{
    return quil::hwlib::ReadBoardInt(quil::hwlib::kHardwareSection, "TunerStyle", 0) == 1 ? 1 : 0;
}

int CMorvixdll::QUIL_GetSoundType()
{
    // This is the SoundType key of the Hardware section; QUIL_GetStereoModule reads a key of the
    // same name under PRODUCTINFO.
    int type = quil::hwlib::ReadBoardInt(quil::hwlib::kHardwareSection, "SoundType", 0);
    return (type >= 0 && type <= 4) ? type : 0;
}

// Board byte 1 as cached, else read from the EEPROM; a blank (0xFF) answer
// is read again a few times before it is taken as it is.
static unsigned char ReadBoardByte1(CMorvixdll& board, unsigned char cached)
{
    unsigned char value = cached;
    // The bus is left alone when the cached byte is not 0xFF. A failed read does not change value,
    // so it counts as blank and uses up one of the five tries.
    for (int reads = 0; value == 0xFF && reads < kTunerTypeReads; ++reads) {
        board.QUIL_ReadEEPROM(kBoardByte1Offset, &value);
    }
    return value;
}

int CMorvixdll::QUIL_GetTunerType()
{
    // The mask keeps bits 3 to 6, the two tuner type fields of board byte 1. For 0x28 both fields
    // are 1, which gives type 4. A byte that stays 0xFF masks to 0x78, matches no case and gives
    // 0.
    switch (ReadBoardByte1(*this, gByte65) & 0x78) {
    case 0x00: return 0;
    case 0x20: return 1;
    case 0x40: return 2;
    case 0x08: return 3;
    case 0x28: return 4;
    case 0x48: return 5;
    default: return 0;
    }
}

// Bit 7 is the sound path, so a byte that stays blank reads as 1.
int CMorvixdll::QUIL_GetSoundPath() { return (ReadBoardByte1(*this, gByte65) >> 7) & 0x01; }

// Loads the brand and system into the shared statics, where QUIL_IsFMTuned finds the brand, and
// then sets up the sound chip. The statics stay updated even when the sound set-up fails and 0 is
// returned.
int CMorvixdll::QUIL_HWInit()
{
    gTunerBrand = QUIL_GetTunerBrand();
    gTunerSystem = QUIL_GetTunerSystem();
    return QUIL_SoundInit() == S_OK ? 1 : 0;
}
