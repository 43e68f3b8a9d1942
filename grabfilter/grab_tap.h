// One input stream's grab tap: while it is on, every sample that passes is
// copied into the client's buffer, its length stored where the client asked,
// and the client's callback called, all on the streaming thread.
#pragma once

#include "platform/types.h"

#include <atomic>
#include <cstddef>
#include <mutex>

using GrabCallback = void (*)();

class GrabTap {
public:
    GrabTap() = default;
    GrabTap(const GrabTap&) = delete;
    GrabTap& operator=(const GrabTap&) = delete;

    // The buffer comes with the number of bytes it holds; a sample larger
    // than that is refused rather than written past the client's memory.
    // Each setter waits for a copy in progress, so once it returns the old
    // buffer, length slot or callback is no longer used.
    void SetBuffer(void* buffer, std::size_t capacity);
    void SetLengthSlot(DWORD* length);
    void SetCallback(GrabCallback callback);

    // Turning the tap off also waits for a copy in progress: the client may
    // free or reuse its buffer as soon as this returns. A callback may turn
    // its own tap on or off.
    void SetOn(bool on);
    bool IsOn() const { return m_on.load(std::memory_order_acquire); }

    // Streaming thread. A refused sample (larger than the buffer) reports
    // its length but copies nothing and does not signal: the callback means
    // "the buffer holds a new sample".
    void Offer(const void* data, std::size_t length);

private:
    std::recursive_mutex m_mutex;
    std::atomic<bool> m_on{false};
    BYTE* m_buffer = nullptr;
    std::size_t m_capacity = 0;
    DWORD* m_length = nullptr;
    GrabCallback m_callback = nullptr;
};
