// A fixed ring of frames waiting between two threads, so a steady stream
// allocates nothing per frame. When it is full the owner takes the oldest
// out (to let it go, counted as dropped) before the new one goes in; the
// owner locks.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

namespace quil::svc {

template <class Frame, std::size_t Depth>
class FrameRing {
public:
    bool Empty() const { return m_count == 0; }
    bool Full() const { return m_count == Depth; }

    // The ring must not be full.
    void Push(Frame frame)
    {
        m_frames[(m_first + m_count) % Depth] = std::move(frame);
        ++m_count;
    }

    // The oldest frame, now the caller's; the ring must not be empty.
    Frame Pop()
    {
        Frame frame = std::exchange(m_frames[m_first], Frame{});
        m_first = (m_first + 1) % Depth;
        --m_count;
        return frame;
    }

private:
    std::array<Frame, Depth> m_frames{};
    std::size_t m_first = 0;
    std::size_t m_count = 0;
};

}  // namespace quil::svc
