/*
 * Splits the two board bytes into separate fields and joins them again, using the same bit
 * positions both ways, so a packed record unpacks to the same values. The pack functions check
 * each field before writing, so a refused record leaves the output byte unchanged.
 */
#include "hwlib/eeprom_bytes.h"

namespace {

// Two bits accept 0 to 3. Negative values are refused too, since their set high bits would spill
// over the other fields.
bool FitsBits(int field, int bits) { return field >= 0 && field < (1 << bits); }

}  // namespace

// 0xA9 unpacks to bits0to2 = 1, tunerTypeHigh = 1, tunerTypeLow = 1 and soundPath = 1.
HRESULT UnpackEepromByte1(unsigned char byte, EEPROM_BYTE1* fields)
{
    if (fields == nullptr) return E_FAIL;
    fields->bits0to2 = byte & 0x07;
    fields->tunerTypeHigh = (byte >> 3) & 0x03;
    fields->tunerTypeLow = (byte >> 5) & 0x03;
    fields->soundPath = (byte >> 7) & 0x01;
    return S_OK;
}

HRESULT UnpackEepromByte2(unsigned char byte, EEPROM_BYTE2* fields)
{
    if (fields == nullptr) return E_FAIL;
    fields->bit0 = byte & 0x01;
    fields->bits1to3 = (byte >> 1) & 0x07;
    fields->bits4to7 = (byte >> 4) & 0x0F;
    return S_OK;
}

HRESULT PackEepromByte1(EEPROM_BYTE1 fields, unsigned char* byte)
{
    if (byte == nullptr) return E_FAIL;
    if (!FitsBits(fields.bits0to2, 3) || !FitsBits(fields.tunerTypeHigh, 2) || !FitsBits(fields.tunerTypeLow, 2) ||
        !FitsBits(fields.soundPath, 1)) {
        return E_INVALIDARG;
    }
    *byte = static_cast<unsigned char>(fields.bits0to2 | fields.tunerTypeHigh << 3 | fields.tunerTypeLow << 5 |
                                       fields.soundPath << 7);
    return S_OK;
}

HRESULT PackEepromByte2(EEPROM_BYTE2 fields, unsigned char* byte)
{
    if (byte == nullptr) return E_FAIL;
    if (!FitsBits(fields.bit0, 1) || !FitsBits(fields.bits1to3, 3) || !FitsBits(fields.bits4to7, 4)) {
        return E_INVALIDARG;
    }
    *byte = static_cast<unsigned char>(fields.bit0 | fields.bits1to3 << 1 | fields.bits4to7 << 4);
    return S_OK;
}
