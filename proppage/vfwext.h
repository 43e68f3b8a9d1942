// The interface between the video-source page library (Dalvip) and the
// program that shows its page: the one export and the two callbacks it is
// handed. Property requests cross it by value in a fixed 40-byte record.
#pragma once

#include "common/propsets.h"
#include "platform/types.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class QWidget;

namespace quil::proppage {

using PageParam = std::intptr_t;

inline constexpr DWORD IOCTL_KS_PROPERTY = 0x2F0003;

// Flags for the device-control callback.
inline constexpr DWORD DEVICE_IO_TO_DEVICE = 0x1;
// Asks whether the device changed since the page was created; no request.
inline constexpr DWORD DEVICE_IO_QUERY_CHANGED = 0x100;

// Status a device-control callback answers.
inline constexpr DWORD DEVICE_IO_OK = 0;
inline constexpr DWORD DEVICE_IO_PENDING = 997;
inline constexpr DWORD DEVICE_IO_FAILED = 31;

// The property request: header, the value, further data; the same record
// goes in and comes back.
struct KsPropertyRequest {
    KSPROPERTY Property;
    std::uint32_t Value = 0;
    std::uint32_t Data[3] = {};
};
static_assert(sizeof(KsPropertyRequest) == 40);

// One device-control call. The caller and the device share it, so a device
// that finishes after the caller gave up writes into a live record.
class DeviceIoOperation {
public:
    explicit DeviceIoOperation(const KsPropertyRequest& request) : m_request(request) {}

    // The device's view: read and answer the request, then complete.
    KsPropertyRequest& Request() { return m_request; }
    void Complete(bool ok, DWORD bytesReturned)
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_ok = ok;
        m_returned = bytesReturned;
        m_cv.notify_all();
    }

    // The caller's view: true when the device completed it successfully in
    // time; the request and byte count are then the answer.
    bool WaitFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait_for(lock, timeout, [this] { return m_done; });
        return m_done && m_ok;
    }
    DWORD BytesReturned()
    {
        std::lock_guard lock(m_mutex);
        return m_returned;
    }

private:
    KsPropertyRequest m_request;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    bool m_ok = false;
    DWORD m_returned = 0;
};

// The device-control callback. With IOCTL_KS_PROPERTY it carries out the
// operation: it either completes it and answers DEVICE_IO_OK (or a failure
// code), or answers DEVICE_IO_PENDING and completes it later from any
// thread. With DEVICE_IO_QUERY_CHANGED the operation is null and a non-zero
// answer means the device changed.
using DeviceIoControlCallback = DWORD (*)(PageParam param, DWORD flags, DWORD ioControlCode,
                                          std::shared_ptr<DeviceIoOperation> operation);

// The add-page callback: true when the host took the page (and owns it).
using AddPageCallback = bool (*)(QWidget* page, PageParam param);

// Answers of the export.
inline constexpr DWORD VFW_HIDE_CAMERACONTROL_PAGE = 0x80000000;
inline constexpr DWORD VFW_OEM_ADD_PAGE = 0x00000004;

// Name of the export for dlsym.
inline constexpr const char* kExtensionSymbol = "VFWWDMExtension";
using ExtensionEntry = DWORD (*)(DeviceIoControlCallback, AddPageCallback, PageParam);

// Method a host invokes on the page (QMetaObject::invokeMethod) when the
// user applies the dialog.
inline constexpr const char* kApplyMethod = "apply";

}  // namespace quil::proppage

// The export: creates the "Video Source" page and offers it to the host.
extern "C" DWORD VFWWDMExtension(quil::proppage::DeviceIoControlCallback deviceIo,
                                 quil::proppage::AddPageCallback addPage, quil::proppage::PageParam param);
