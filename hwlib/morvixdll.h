// The hardware object of the box: every chip operation of the TV viewer and
// the tray companion becomes one or more property requests on the capture
// device's IKsPropertySet, which the driver turns into chip-register and I2C
// bus traffic.
#pragma once

#include "platform/com.h"
#include "platform/types.h"

#include <atomic>

// Inputs of the video decoder. Values outside the table are rejected, so the
// type can hold any int a caller casts to it.
enum VideoSource : int {
    VIDEO_SOURCE_UNKNOWN = 0,  // only reported, never selected
    VIDEO_SOURCE_SVIDEO = 1,
    VIDEO_SOURCE_TUNER = 2,
    VIDEO_SOURCE_COMPOSITE = 3,
};

// Paths of the sound processor.
enum SoundSource : int {
    SOUND_SOURCE_MUTE = 1,
    SOUND_SOURCE_EXTERNAL = 2,  // audio of the composite and S-video inputs
    SOUND_SOURCE_FM = 3,
    SOUND_SOURCE_TV = 4,
};

// Board byte 1 (EEPROM offset 0x41), one field per bit group.
struct EEPROM_BYTE1 {
    int bits0to2;       // bits 0-2
    int tunerTypeHigh;  // bits 3-4
    int tunerTypeLow;   // bits 5-6
    int soundPath;      // bit 7
};

// Board byte 2 (EEPROM offset 0x42).
struct EEPROM_BYTE2 {
    int bit0;      // bit 0
    int bits1to3;  // bits 1-3
    int bits4to7;  // bits 4-7
};

class __attribute__((visibility("default"))) CMorvixdll {
public:
    // Built on the capture device's source object; failures are shown in an
    // "Error" message box and leave an object whose operations all fail
    // without touching the bus.
    explicit CMorvixdll(IBaseFilter* pFilter);
    ~CMorvixdll();

    // Assignment takes its own reference on the property interface, so each
    // object releases only what it holds; nothing copy-constructs the object.
    CMorvixdll(const CMorvixdll&) = delete;
    CMorvixdll& operator=(const CMorvixdll& other);

    // The device service is gone (ended, stopped, silent): every request
    // fails at once with E_FAIL, as a failed box call does, without reaching
    // the service, until ProbeService finds it answering again. The object
    // and everything built on it stay usable meanwhile. Any thread.
    void EnterServiceGone() { m_bServiceGone = true; }
    bool IsServiceGone() const { return m_bServiceGone; }
    // Reads one chip register even while the service is gone; an answer
    // ends the gone state. It may wait for the service: call it where a
    // wait blocks nobody.
    HRESULT ProbeService(unsigned short reg, unsigned short* value);

    // Sleeps units x 16 ms on the calling thread.
    void QUIL_Delay(int units);

    // Capture-chip registers.
    HRESULT QUIL_HV3310RegisterWrite(unsigned short reg, unsigned short value);
    HRESULT QUIL_HV3310RegisterRead(unsigned short reg, unsigned short* value);

    // I2C transfers; addresses are 8-bit write addresses, words go high byte
    // first.
    HRESULT QUIL_I2CWrite(unsigned char address, unsigned char value);
    HRESULT QUIL_I2CWrite2(unsigned char address, unsigned char b1, unsigned char b2);
    HRESULT QUIL_I2CWrite(unsigned char address, unsigned char* buffer, int count);
    HRESULT QUIL_I2CWriteWord(unsigned char address, unsigned short w);
    HRESULT QUIL_I2CWriteWord2(unsigned char address, unsigned char b, unsigned short w);
    HRESULT QUIL_I2CWriteDWord(unsigned char address, unsigned short w1, unsigned short w2);
    HRESULT QUIL_I2CWriteDWord2(unsigned char address, unsigned char b, unsigned short w1, unsigned short w2);
    HRESULT QUIL_I2CRead(unsigned char address, unsigned char* value);
    HRESULT QUIL_I2CRead(unsigned char address, unsigned char* writeBuffer, int writeCount, unsigned char* readBuffer,
                         int readCount);

    // Tuner and FM.
    HRESULT QUIL_SetTVTuner(int divider, int control, int offset);
    HRESULT QUIL_GetTVTunerStatusByte(unsigned char* status);
    HRESULT QUIL_SetFMTuning(int frequency, int offset);  // frequency in 100 kHz
    HRESULT QUIL_IsFMTuned(int* tuned);
    HRESULT QUIL_IsFMStereo(int* stereo);

    // Video decoder input and status.
    HRESULT QUIL_SetVideoSource(VideoSource source);
    HRESULT QUIL_GetVideoSource(VideoSource* source);
    HRESULT QUIL_GetDecoderStatusByte(unsigned char* status);

    // Sound processor.
    HRESULT QUIL_SetSoundSource(SoundSource source);
    HRESULT QUIL_GetSoundSource(SoundSource* source);
    HRESULT QUIL_SetSoundVolume(unsigned int volume);  // 0-63
    HRESULT QUIL_SetSoundBass(int decibels);           // even, -14..+14
    HRESULT QUIL_SetSoundTreble(int decibels);         // even, -14..+14
    HRESULT QUIL_SoundInit();

    // Stereo decoder and probes.
    int QUIL_SetSoundSeparationValue(int value);  // 1 accepted, 0 rejected
    int QUIL_IsA2();
    int QUIL_IsNICAM();
    int QUIL_IsNewNICAM();
    int QUIL_GetStereoModule();
    HRESULT InitMSP3410D(int mode);
    HRESULT InitMSP3415D(int mode);

    // Board EEPROM.
    HRESULT QUIL_ReadEEPROM(unsigned char offset, unsigned char* value);
    HRESULT QUIL_WriteEEPROM(unsigned char offset, unsigned char value);
    HRESULT QUIL_ReadEEPROMByte1(EEPROM_BYTE1* byte1);
    HRESULT QUIL_ReadEEPROMByte2(EEPROM_BYTE2* byte2);
    HRESULT QUIL_WriteEEPROMByte1(EEPROM_BYTE1 byte1);
    HRESULT QUIL_WriteEEPROMByte2(EEPROM_BYTE2 byte2);
    HRESULT QUIL_ReadEEPROM51Code(unsigned short* code);
    HRESULT QUIL_WriteEEPROM51Code(unsigned short code);
    HRESULT QUIL_WriteVendorAndProductID(unsigned short vendor, unsigned short product);

    // Board facts, from the EEPROM and from MORVIX99.INI.
    int QUIL_IsKorvane();
    int QUIL_GetTunerBrand();
    int QUIL_GetTunerType();
    int QUIL_GetTunerSystem();
    int QUIL_GetTunerStyle();
    int QUIL_GetSoundType();
    int QUIL_GetSoundPath();
    int QUIL_HWInit();

private:
    int HasTDA9840();
    int HasMSP3410D();
    int HasMSP3415D();

    // Sends one request record as both instance and property data; fails at
    // once while the service is gone.
    HRESULT SendRequest(const GUID& propSet, DWORD id, void* record, DWORD size);
    HRESULT SendRequestToService(const GUID& propSet, DWORD id, void* record, DWORD size);
    // Writes count bytes (at most 5) formed by the byte-forming overloads.
    HRESULT WriteBytes(unsigned char address, const unsigned char* bytes, int count);
    // Reads the MSP version word with the probe request; false when unread.
    bool ReadMspVersion(unsigned char address, unsigned char version[2]);
    // After an EEPROM write: waits out the write cycle and reads the bytes
    // back; E_FAIL when they did not land.
    HRESULT VerifyEepromWrite(unsigned char offset, const unsigned char* bytes, int count);

    IBaseFilter* m_pFilter = nullptr;
    IKsPropertySet* m_pKsPropertySet = nullptr;
    unsigned char m_bTunerAddr = 0xC2;
    unsigned char m_bAudioAddr = 0x88;
    unsigned char m_bEepromAddr = 0xA0;
    unsigned char m_bDecoderAddr = 0x48;
    unsigned char m_bTDA9840Addr = 0x84;
    unsigned char m_bMSP3410DAddr = 0x88;
    unsigned char m_bMSP3415DAddr = 0x88;
    // Last volume command this object sent to the sound processor, or -1;
    // the probes share its address and put it back after their commands.
    int m_nSoundVolume = -1;
    std::atomic<bool> m_bServiceGone{false};

    static int gTunerBrand;
    static int gTunerSystem;
    static unsigned char gByte65;
    static unsigned char gByte66;
    static int TDA9840Found;
    static int MSP3410DFound;
    static int MSP3415DFound;
};
