// Packing of the board bytes at EEPROM offsets 0x41 and 0x42.
#pragma once

#include "hwlib/morvixdll.h"
#include "platform/types.h"

// E_FAIL for a null record, else S_OK.
HRESULT UnpackEepromByte1(unsigned char byte, EEPROM_BYTE1* fields);
HRESULT UnpackEepromByte2(unsigned char byte, EEPROM_BYTE2* fields);

// E_FAIL for a null byte, E_INVALIDARG for a field that does not fit its
// bits (it would spill into its neighbours), else S_OK.
HRESULT PackEepromByte1(EEPROM_BYTE1 fields, unsigned char* byte);
HRESULT PackEepromByte2(EEPROM_BYTE2 fields, unsigned char* byte);
