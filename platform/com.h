// The small object model the hardware library and the frame-grab filter's
// clients are written against: reference-counted interfaces found by IID.
#pragma once

#include "platform/guid.h"
#include "platform/types.h"

#include <atomic>
#include <utility>

class IUnknown {
public:
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// The capture source object a program finds for the box.
class IBaseFilter : public IUnknown {
protected:
    ~IBaseFilter() = default;
};

inline constexpr DWORD KSPROPERTY_SUPPORT_GET = 1;
inline constexpr DWORD KSPROPERTY_SUPPORT_SET = 2;

// Property requests on the capture device. Set's property data is in/out:
// requests that read (such as the I2C and register reads) answer into it, so
// the record travels by value both ways, in process or through the device
// service.
class IKsPropertySet : public IUnknown {
public:
    virtual HRESULT Set(const GUID& propSet, DWORD id, void* instanceData, DWORD instanceLength, void* propertyData,
                        DWORD dataLength) = 0;
    virtual HRESULT Get(const GUID& propSet, DWORD id, void* instanceData, DWORD instanceLength, void* propertyData,
                        DWORD dataLength, DWORD* bytesReturned) = 0;
    virtual HRESULT QuerySupported(const GUID& propSet, DWORD id, DWORD* typeSupport) = 0;

protected:
    ~IKsPropertySet() = default;
};

inline constexpr IID IID_IUnknown = GuidFromString("00000000-0000-0000-C000-000000000046");
inline constexpr IID IID_IBaseFilter = GuidFromString("56A86895-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IKsPropertySet = GuidFromString("31EFAC30-515C-11D0-A9AA-00AA0061BE93");

// Reference count for implementations; the object deletes itself at zero.
template <class Interface>
class RefCounted : public Interface {
public:
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~RefCounted() = default;

private:
    std::atomic<ULONG> m_refs{1};
};

// Base of property-interface implementations: answers for IUnknown and
// IKsPropertySet.
class KsPropertySetBase : public RefCounted<IKsPropertySet> {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IKsPropertySet) {
            AddRef();
            *object = static_cast<IKsPropertySet*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
};

// A capture filter whose only service is its property interface: each query
// for IKsPropertySet hands out a new PropertySetImpl (constructed from the
// shared state, reference 1) that reaches the device the state names.
template <class PropertySetImpl, class Shared>
class PropertySetFilter : public RefCounted<IBaseFilter> {
public:
    explicit PropertySetFilter(Shared shared) : m_shared(std::move(shared)) {}

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IBaseFilter) {
            AddRef();
            *object = static_cast<IBaseFilter*>(this);
            return S_OK;
        }
        if (iid == IID_IKsPropertySet) {
            *object = static_cast<IKsPropertySet*>(new PropertySetImpl(m_shared));
            return S_OK;
        }
        return E_NOINTERFACE;
    }

private:
    Shared m_shared;
};
