// A capture filter whose property interface records every request the
// hardware object sends and answers it from a test's responder.
#pragma once

#include "common/propsets.h"
#include "platform/com.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace hwtest {

// One request as it reached the property interface.
struct Transfer {
    GUID set{};
    DWORD id = 0;
    // Compares the two pointers, not the contents.
    bool sameRecord = false;  // instance data and property data are one record
    DWORD instanceLength = 0;
    DWORD dataLength = 0;
    // I2C requests.
    unsigned char address = 0;
    // A copy, so it can still be checked after the caller's request record is gone.
    std::vector<unsigned char> written;
    unsigned readCount = 0;
    // Register requests.
    unsigned short reg = 0;
    unsigned short value = 0;

    bool IsI2C() const { return set == PROPSETID_I2C_CUSTOM_PROP; }
    bool IsRegister() const { return set == PROPSETID_HV3310REG_CUSTOM_PROP; }
};

// What the device answers: the result, the bytes read or the register value.
struct Answer {
    HRESULT hr = S_OK;
    // Used only for a successful I2C read; regValue likewise only for a successful register read.
    std::vector<unsigned char> bytes;
    unsigned short regValue = 0;
};

// Stands in for the driver's property interface. Set logs the request, asks the responder and
// writes a read's answer back into the caller's record. The reference count is only a number for
// tests to check: Release never deletes, so the test owns the object and must keep it alive while
// it is in use.
class FakePropertySet final : public IKsPropertySet {
public:
    // Unless a test replaces it, requests succeed, with no bytes read and register value 0.
    std::function<Answer(const Transfer&)> respond = [](const Transfer&) { return Answer{}; };
    std::vector<Transfer> transfers;
    // Filled by the test; consulted by QuerySupported only, so Set still accepts these properties.
    std::set<std::pair<GUID, DWORD>> unsupported;
    int refs = 0;
    int queries = 0;

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (iid == IID_IKsPropertySet || iid == IID_IUnknown) {
            *object = static_cast<IKsPropertySet*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override { return static_cast<ULONG>(--refs); }

    HRESULT Set(const GUID& propSet, DWORD id, void* instanceData, DWORD instanceLength, void* propertyData,
                DWORD dataLength) override
    {
        Transfer t;
        t.set = propSet;
        t.id = id;
        t.sameRecord = instanceData == propertyData;
        t.instanceLength = instanceLength;
        t.dataLength = dataLength;
        // The record is decoded only if its size matches. Otherwise the transfer is still logged,
        // with address, counts and register left at their defaults.
        if (t.IsI2C() && dataLength == sizeof(I2C_REQUEST)) {
            auto* request = static_cast<I2C_REQUEST*>(propertyData);
            t.address = request->address;
            t.written.assign(request->writeData, request->writeData + request->writeCount);
            t.readCount = request->readCount;
        } else if (t.IsRegister() && dataLength == sizeof(HV3310_REG_REQUEST)) {
            auto* request = static_cast<HV3310_REG_REQUEST*>(propertyData);
            t.reg = request->reg;
            t.value = request->value;
        }
        // Logged before the responder runs, so a responder looking at transfers finds the current
        // request as the last entry, and failed requests are kept too.
        transfers.push_back(t);
        Answer answer = respond(t);
        // On a failed result the caller's record stays untouched.
        if (SUCCEEDED(answer.hr)) {
            // Reads arrive through Set as well; their result goes back in the same record that
            // carried the request.
            if (t.IsI2C() && id == I2C_PROPERTY_READ) {
                auto* request = static_cast<I2C_REQUEST*>(propertyData);
                // Capped at the record's buffer, not at readCount. A shorter answer leaves the
                // rest as it was: 2 bytes for a read of 6 leave the last 4 unchanged.
                std::size_t n = std::min<std::size_t>(answer.bytes.size(), I2C_MAX_TRANSFER);
                if (n > 0) std::memcpy(request->readData, answer.bytes.data(), n);
            } else if (t.IsRegister() && id == HV3310_REG_READ) {
                static_cast<HV3310_REG_REQUEST*>(propertyData)->value = answer.regValue;
            }
        }
        return answer.hr;
    }

    HRESULT Get(const GUID&, DWORD, void*, DWORD, void*, DWORD, DWORD*) override { return E_NOTIMPL; }

    HRESULT QuerySupported(const GUID& propSet, DWORD id, DWORD* typeSupport) override
    {
        // Counts refused queries too, so a test can tell whether support is asked for again.
        ++queries;
        if (unsupported.count({propSet, id}) != 0) return E_PROP_ID_UNSUPPORTED;
        if (typeSupport) *typeSupport = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
        return S_OK;
    }
};

class FakeFilter final : public IBaseFilter {
public:
    explicit FakeFilter(FakePropertySet* properties) : m_properties(properties) {}
    int refs = 0;

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        // The reference taken here is counted in the property set's refs, not the filter's. Built
        // with a null pointer, the filter acts as one that has no property interface.
        if (iid == IID_IKsPropertySet && m_properties != nullptr) {
            return m_properties->QueryInterface(iid, object);
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override { return static_cast<ULONG>(--refs); }

private:
    // Not owned; it must outlive the filter's use.
    FakePropertySet* m_properties;
};

}  // namespace hwtest
