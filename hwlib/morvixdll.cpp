// Construction of the hardware object and the two request shapes every
// operation is built from.
#include "hwlib/morvixdll.h"

#include "common/propsets.h"
#include "platform/clock.h"
#include "platform/msgbox.h"

#include <cstring>

// These statics are shared by all objects of the class. The brand and system hold these defaults
// until QUIL_HWInit replaces them.
int CMorvixdll::gTunerBrand = 2;
int CMorvixdll::gTunerSystem = 1;
// 0xFF stands for "not cached" and makes the tuner type and sound path queries read the EEPROM.
unsigned char CMorvixdll::gByte65 = 0xFF;
unsigned char CMorvixdll::gByte66 = 0xFF;
int CMorvixdll::TDA9840Found = 0;
int CMorvixdll::MSP3410DFound = 0;
int CMorvixdll::MSP3415DFound = 0;

namespace {

constexpr DWORD kMillisecondsPerDelayUnit = 16;

void ShowError(const char* text) { MessageBox(nullptr, text, "Error", MB_OK); }

struct RequiredProperty {
    const GUID* set;
    DWORD id;
    const char* missingText;
};

// Checked in this order; the first one missing names the failure.
const RequiredProperty kRequiredProperties[] = {
    {&PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_READ, "I2c read property not found"},
    {&PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_WRITE, "I2c write property not found"},
    {&PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_READ, "HV3310reg read property not found"},
    {&PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_WRITE, "HV3310reg write property not found"},
};

// Checked before each copy into a request record, so that a count can never run past the transfer
// limit.
bool FitsTransfer(int count) { return count >= 0 && static_cast<std::size_t>(count) <= I2C_MAX_TRANSFER; }

}  // namespace

// Failures are shown in a message box and not thrown, so the object exists either way. An object
// that has lost its interface answers each request with E_FAIL.
CMorvixdll::CMorvixdll(IBaseFilter* pFilter)
{
    if (pFilter == nullptr) {
        ShowError("Invalid IBaseFilter");
        return;
    }
    m_pFilter = pFilter;

    void* object = nullptr;
    if (FAILED(m_pFilter->QueryInterface(IID_IKsPropertySet, &object)) || object == nullptr) {
        ShowError("I2c interface not found");
        return;
    }
    // QueryInterface hands over a reference, which this object now owns and the destructor
    // releases.
    m_pKsPropertySet = static_cast<IKsPropertySet*>(object);

    for (const RequiredProperty& required : kRequiredProperties) {
        DWORD support = 0;
        // Only S_OK counts as present. The support flags are required by the call but are not
        // looked at.
        if (m_pKsPropertySet->QuerySupported(*required.set, required.id, &support) != S_OK) {
            ShowError(required.missingText);
            // Without the whole interface no operation may reach the bus.
            m_pKsPropertySet->Release();
            m_pKsPropertySet = nullptr;
            return;
        }
    }
}

CMorvixdll::~CMorvixdll()
{
    if (m_pKsPropertySet != nullptr) m_pKsPropertySet->Release();
}

CMorvixdll& CMorvixdll::operator=(const CMorvixdll& other)
{
    if (this == &other) return *this;
    // The new interface is referenced before the old one is released. If both objects share one
    // interface, the other order could drop its last reference while it is still needed.
    if (other.m_pKsPropertySet != nullptr) other.m_pKsPropertySet->AddRef();
    if (m_pKsPropertySet != nullptr) m_pKsPropertySet->Release();
    m_pFilter = other.m_pFilter;
    m_pKsPropertySet = other.m_pKsPropertySet;
    m_bTunerAddr = other.m_bTunerAddr;
    m_bAudioAddr = other.m_bAudioAddr;
    m_bEepromAddr = other.m_bEepromAddr;
    m_bDecoderAddr = other.m_bDecoderAddr;
    m_bTDA9840Addr = other.m_bTDA9840Addr;
    m_bMSP3410DAddr = other.m_bMSP3410DAddr;
    m_bMSP3415DAddr = other.m_bMSP3415DAddr;
    m_nSoundVolume = other.m_nSoundVolume;
    // The flag is read with load() because an atomic cannot be copied directly.
    m_bServiceGone = other.m_bServiceGone.load();
    return *this;
}

void CMorvixdll::QUIL_Delay(int units)
{
    // A negative count would turn into a huge wait once cast to the unsigned DWORD. Three units
    // wait 48 ms.
    if (units <= 0) return;
    quil::CurrentClock().SleepMs(static_cast<DWORD>(units) * kMillisecondsPerDelayUnit);
}

// The gate for ordinary register and I2C operations: while m_bServiceGone is set they fail here
// without reaching the driver.
HRESULT CMorvixdll::SendRequest(const GUID& propSet, DWORD id, void* record, DWORD size)
{
    if (m_bServiceGone) return E_FAIL;
    return SendRequestToService(propSet, id, record, size);
}

HRESULT CMorvixdll::SendRequestToService(const GUID& propSet, DWORD id, void* record, DWORD size)
{
    if (m_pKsPropertySet == nullptr) return E_FAIL;
    // The same record is passed as instance data and as property data, so the driver's answer
    // comes back in it. That is why reads go through Set as well.
    return m_pKsPropertySet->Set(propSet, id, record, size, record, size);
}

// Reads a register past the m_bServiceGone gate, since a gated probe could never find out that the
// service is back. A successful read clears the flag and lets ordinary requests through again; a
// failed one leaves both the flag and *value alone.
HRESULT CMorvixdll::ProbeService(unsigned short reg, unsigned short* value)
{
    if (value == nullptr) return E_POINTER;
    HV3310_REG_REQUEST request;
    request.reg = reg;
    HRESULT hr = SendRequestToService(PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_READ, &request, sizeof request);
    if (FAILED(hr)) return hr;
    *value = request.value;
    m_bServiceGone = false;
    return hr;
}

HRESULT CMorvixdll::QUIL_HV3310RegisterWrite(unsigned short reg, unsigned short value)
{
    HV3310_REG_REQUEST request;
    request.reg = reg;
    request.value = value;
    return SendRequest(PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_WRITE, &request, sizeof request);
}

HRESULT CMorvixdll::QUIL_HV3310RegisterRead(unsigned short reg, unsigned short* value)
{
    if (value == nullptr) return E_POINTER;
    HV3310_REG_REQUEST request;
    request.reg = reg;
    HRESULT hr = SendRequest(PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_READ, &request, sizeof request);
    // The caller's value changes only when the read succeeded.
    if (SUCCEEDED(hr)) *value = request.value;
    return hr;
}

// A count of zero is allowed, even with a null buffer, and still sends a request. The full record
// is sent whatever the count; writeCount tells how much of it is data.
HRESULT CMorvixdll::QUIL_I2CWrite(unsigned char address, unsigned char* buffer, int count)
{
    if (!FitsTransfer(count)) return E_INVALIDARG;
    if (buffer == nullptr && count > 0) return E_POINTER;
    I2C_REQUEST request;
    request.address = address;
    request.writeCount = static_cast<std::uint32_t>(count);
    if (count > 0) std::memcpy(request.writeData, buffer, static_cast<std::size_t>(count));
    return SendRequest(PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_WRITE, &request, sizeof request);
}

// Performs an optional write followed by a read in one request, which is how a sub-address is set
// before its data is fetched. The read buffer is filled only on success, and callers such as
// ReadBoardByte1 rely on keeping their old value after a failure.
HRESULT CMorvixdll::QUIL_I2CRead(unsigned char address, unsigned char* writeBuffer, int writeCount,
                                 unsigned char* readBuffer, int readCount)
{
    if (!FitsTransfer(writeCount) || !FitsTransfer(readCount)) return E_INVALIDARG;
    if ((writeBuffer == nullptr && writeCount > 0) || (readBuffer == nullptr && readCount > 0)) {
        return E_POINTER;
    }
    I2C_REQUEST request;
    request.address = address;
    request.writeCount = static_cast<std::uint32_t>(writeCount);
    request.readCount = static_cast<std::uint32_t>(readCount);
    if (writeCount > 0) std::memcpy(request.writeData, writeBuffer, static_cast<std::size_t>(writeCount));
    HRESULT hr = SendRequest(PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_READ, &request, sizeof request);
    if (SUCCEEDED(hr) && readCount > 0) {
        std::memcpy(readBuffer, request.readData, static_cast<std::size_t>(readCount));
    }
    return hr;
}

// Reads a single byte without sending a sub-address first.
HRESULT CMorvixdll::QUIL_I2CRead(unsigned char address, unsigned char* value)
{
    return QUIL_I2CRead(address, nullptr, 0, value, 1);
}

// Copies the bytes because QUIL_I2CWrite takes a pointer to non-const data. The count must be 1 to
// 5, and the buffer is sized for the longest caller, QUIL_I2CWriteDWord2.
HRESULT CMorvixdll::WriteBytes(unsigned char address, const unsigned char* bytes, int count)
{
    unsigned char buffer[5];
    std::memcpy(buffer, bytes, static_cast<std::size_t>(count));
    return QUIL_I2CWrite(address, buffer, count);
}

HRESULT CMorvixdll::QUIL_I2CWrite(unsigned char address, unsigned char value)
{
    const unsigned char bytes[] = {value};
    return WriteBytes(address, bytes, 1);
}

HRESULT CMorvixdll::QUIL_I2CWrite2(unsigned char address, unsigned char b1, unsigned char b2)
{
    const unsigned char bytes[] = {b1, b2};
    return WriteBytes(address, bytes, 2);
}

// Words go out high byte first whatever the machine's own byte order: 0x0325 is sent as 0x03,
// 0x25.
HRESULT CMorvixdll::QUIL_I2CWriteWord(unsigned char address, unsigned short w)
{
    const unsigned char bytes[] = {static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w)};
    return WriteBytes(address, bytes, 2);
}

// The leading byte serves as the EEPROM offset in the callers here: writing code 0x1234 sends
// 0x43, 0x12, 0x34.
HRESULT CMorvixdll::QUIL_I2CWriteWord2(unsigned char address, unsigned char b, unsigned short w)
{
    const unsigned char bytes[] = {b, static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w)};
    return WriteBytes(address, bytes, 3);
}

// The tuner calls use this with the divider first: an FM divider of 0x08A6 sends 0x08, 0xA6, 0x88,
// 0xA5.
HRESULT CMorvixdll::QUIL_I2CWriteDWord(unsigned char address, unsigned short w1, unsigned short w2)
{
    const unsigned char bytes[] = {static_cast<unsigned char>(w1 >> 8), static_cast<unsigned char>(w1),
                                   static_cast<unsigned char>(w2 >> 8), static_cast<unsigned char>(w2)};
    return WriteBytes(address, bytes, 4);
}

// Sends one leading byte and then both words, filling the buffer in WriteBytes completely. A
// longer form would need that buffer enlarged.
HRESULT CMorvixdll::QUIL_I2CWriteDWord2(unsigned char address, unsigned char b, unsigned short w1, unsigned short w2)
{
    const unsigned char bytes[] = {b, static_cast<unsigned char>(w1 >> 8), static_cast<unsigned char>(w1),
                                   static_cast<unsigned char>(w2 >> 8), static_cast<unsigned char>(w2)};
    return WriteBytes(address, bytes, 5);
}
