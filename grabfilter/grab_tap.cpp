/*
 * Client pointers are set on one thread and used by Offer on another; one mutex covers both, and
 * an atomic flag lets Offer leave early without locking.
 */
#include "grabfilter/grab_tap.h"

#include <algorithm>
#include <cstring>
#include <limits>

void GrabTap::SetBuffer(void* buffer, std::size_t capacity)
{
    std::lock_guard lock(m_mutex);
    m_buffer = static_cast<BYTE*>(buffer);
    m_capacity = capacity;
}

void GrabTap::SetLengthSlot(DWORD* length)
{
    std::lock_guard lock(m_mutex);
    m_length = length;
}

void GrabTap::SetCallback(GrabCallback callback)
{
    std::lock_guard lock(m_mutex);
    m_callback = callback;
}

void GrabTap::SetOn(bool on)
{
    m_on.store(on, std::memory_order_release);
    if (!on) {
        // A copy that started before the flag fell finishes before we return.
        std::lock_guard lock(m_mutex);
    }
}

void GrabTap::Offer(const void* data, std::size_t length)
{
    if (!IsOn()) return;
    std::lock_guard lock(m_mutex);
    // SetOn(false) may have finished while this thread waited for the mutex, and the client may
    // have freed its buffer since.
    if (!IsOn()) return;

    if (m_length) {
        constexpr std::size_t kMaxDword = std::numeric_limits<DWORD>::max();
        *m_length = static_cast<DWORD>(std::min(length, kMaxDword));
    }
    if (m_buffer) {
        if (length > m_capacity) return;
        if (length > 0) std::memcpy(m_buffer, data, length);
    }
    // Called with the mutex held; being recursive, it lets the callback call SetOn here without
    // deadlock.
    if (m_callback) m_callback();
}
