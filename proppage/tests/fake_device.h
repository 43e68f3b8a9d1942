// A device behind the device-control callback: records every request and
// answers from a table of property values.
#pragma once

#include "platform/guid.h"
#include "proppage/vfwext.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quil::proppage::test {

struct SentRequest {
    GUID set;
    DWORD id;
    DWORD flags;
    // For a get this is what the caller sent, not the answer: the request is recorded before it is
    // answered.
    std::uint32_t value;
    bool operator==(const SentRequest&) const = default;
};

class FakeDevice {
public:
    // A get of a key that is not here fails, which is how a test makes one property unreadable. An
    // answered set adds or replaces its entry.
    std::map<std::pair<GUID, DWORD>, std::uint32_t> values;
    bool changed = false;
    bool failAll = false;
    bool pendForever = false;
    std::vector<SentRequest> sent;

    // The oldest request left pending, or null; safe from any thread.
    std::shared_ptr<DeviceIoOperation> TakePending()
    {
        // A pending request can arrive on one thread while the test takes it from another, so both
        // ends lock the list.
        std::lock_guard lock(m_mutex);
        if (m_pending.empty()) return nullptr;
        auto op = m_pending.front();
        m_pending.erase(m_pending.begin());
        return op;
    }

    PageParam Param() { return reinterpret_cast<PageParam>(this); }

    static DWORD Callback(PageParam param, DWORD flags, DWORD code, std::shared_ptr<DeviceIoOperation> op)
    {
        return reinterpret_cast<FakeDevice*>(param)->Control(flags, code, std::move(op));
    }

    std::vector<SentRequest> Sets() const
    {
        std::vector<SentRequest> out;
        for (const auto& r : sent)
            if (r.flags == KSPROPERTY_TYPE_SET) out.push_back(r);
        return out;
    }

private:
    DWORD Control(DWORD flags, DWORD code, std::shared_ptr<DeviceIoOperation> op)
    {
        // Comes before the recording and before failAll, so change queries do not appear in sent
        // and still get their answer while property requests fail.
        if (flags == DEVICE_IO_QUERY_CHANGED) return changed ? 1 : 0;
        if (flags != DEVICE_IO_TO_DEVICE || code != IOCTL_KS_PROPERTY || !op) return DEVICE_IO_FAILED;
        auto& r = op->Request();
        sent.push_back({r.Property.Set, r.Property.Id, r.Property.Flags, r.Value});
        // Takes precedence over failAll. The stored shared pointer keeps the record alive after
        // the caller's wait runs out.
        if (pendForever) {
            std::lock_guard lock(m_mutex);
            m_pending.push_back(op);
            return DEVICE_IO_PENDING;
        }
        if (failAll) return DEVICE_IO_FAILED;
        auto key = std::make_pair(r.Property.Set, r.Property.Id);
        if (r.Property.Flags == KSPROPERTY_TYPE_SET) {
            values[key] = r.Value;
        } else {
            auto it = values.find(key);
            if (it == values.end()) return DEVICE_IO_FAILED;
            r.Value = it->second;
        }
        // Completed only once the value is in place, so whoever sees it done finds the answer. The
        // byte count is the whole 40-byte record.
        op->Complete(true, sizeof r);
        return DEVICE_IO_OK;
    }

    std::mutex m_mutex;
    std::vector<std::shared_ptr<DeviceIoOperation>> m_pending;
};

}  // namespace quil::proppage::test
