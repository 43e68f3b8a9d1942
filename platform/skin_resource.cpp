#include "platform/skin_resource.h"

#include <vector>

namespace quil {
namespace {

// Node flags as Qt writes them.
constexpr std::uint16_t kCompressedZlib = 0x01;
constexpr std::uint16_t kDirectory = 0x02;
constexpr std::uint16_t kCompressedZstd = 0x04;

class Reader {
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

    std::uint64_t size() const { return m_bytes.size(); }
    // Whether [at, at + length) lies inside the file; 64-bit sums of 32-bit
    // fields cannot wrap.
    bool Holds(std::uint64_t at, std::uint64_t length) const { return at <= size() && length <= size() - at; }
    std::uint32_t Be(std::uint64_t at, int width) const
    {
        std::uint32_t v = 0;
        for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(m_bytes[at + i]);
        return v;
    }
    std::uint64_t Le(std::uint64_t at, int width) const
    {
        std::uint64_t v = 0;
        for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(m_bytes[at + i]);
        return v;
    }
    unsigned char Byte(std::uint64_t at) const { return static_cast<unsigned char>(m_bytes[at]); }

private:
    std::string_view m_bytes;
};

// A zstd frame (RFC 8878) that states its content size; Qt sizes its output
// buffer from that field, so a frame without it, or one claiming more than a
// skin can hold, is refused.
bool ZstdSizeWithinLimit(const Reader& r, std::uint64_t at, std::uint64_t length)
{
    if (length < 6 || r.Le(at, 4) != 0xFD2FB528u) return false;
    const unsigned char descriptor = r.Byte(at + 4);
    if (descriptor & 0x08) return false;  // reserved bit
    const int fcsFlag = descriptor >> 6;
    const bool singleSegment = (descriptor & 0x20) != 0;
    static constexpr int kDictIdSize[] = {0, 1, 2, 4};
    static constexpr int kFcsSize[] = {0, 2, 4, 8};
    const int fcsSize = fcsFlag == 0 ? (singleSegment ? 1 : 0) : kFcsSize[fcsFlag];
    if (fcsSize == 0) return false;
    const std::uint64_t fcsAt = at + 5 + (singleSegment ? 0 : 1) + kDictIdSize[descriptor & 0x03];
    if (fcsAt + fcsSize > at + length) return false;
    std::uint64_t contentSize = r.Le(fcsAt, fcsSize);
    if (fcsSize == 2) contentSize += 256;
    return contentSize <= kMaxSkinResourceSize;
}

bool DataBlockIsWhole(const Reader& r, std::uint64_t dataBase, std::uint32_t offset, std::uint16_t flags)
{
    const std::uint64_t at = dataBase + offset;
    if (!r.Holds(at, 4)) return false;
    const std::uint64_t length = r.Be(at, 4);
    if (!r.Holds(at + 4, length)) return false;
    if (flags & kCompressedZlib) return length > 4 && r.Be(at + 4, 4) <= kMaxSkinResourceSize;
    if (flags & kCompressedZstd) return ZstdSizeWithinLimit(r, at + 4, length);
    return true;
}

bool NameIsWhole(const Reader& r, std::uint64_t namesBase, std::uint32_t offset)
{
    const std::uint64_t at = namesBase + offset;
    // 16-bit length, 32-bit hash, then the UTF-16 characters.
    return r.Holds(at, 6) && r.Holds(at + 6, 2ull * r.Be(at, 2));
}

}  // namespace

bool IsWholeResourceFile(std::string_view bytes)
{
    const Reader r(bytes);
    if (r.size() > kMaxSkinResourceSize || r.size() < 20 || bytes.substr(0, 4) != "qres") return false;
    const std::uint32_t version = r.Be(4, 4);
    if (version < 1 || version > 3) return false;
    if (version >= 3 && r.size() < 24) return false;
    const std::uint64_t tree = r.Be(8, 4);
    const std::uint64_t data = r.Be(12, 4);
    const std::uint64_t names = r.Be(16, 4);
    if (tree >= r.size() || data >= r.size() || names >= r.size()) return false;

    // Version 1 nodes lack the 64-bit modification time.
    const std::uint64_t nodeSize = version == 1 ? 14 : 22;
    const std::uint64_t nodeCount = (r.size() - tree) / nodeSize;
    if (nodeCount == 0) return false;

    // Each node may be reached once: a node met again is a cycle or a shared
    // subtree, neither of which the resource compiler writes. That also
    // bounds the walk by nodeCount steps.
    std::vector<bool> reached(nodeCount, false);
    std::vector<std::uint32_t> pending{0};
    reached[0] = true;
    while (!pending.empty()) {
        const std::uint32_t node = pending.back();
        pending.pop_back();
        const std::uint64_t at = tree + node * nodeSize;
        const std::uint16_t flags = static_cast<std::uint16_t>(r.Be(at + 4, 2));
        if (flags & ~(kCompressedZlib | kDirectory | kCompressedZstd)) return false;
        // The root's name is never looked up.
        if (node != 0 && !NameIsWhole(r, names, r.Be(at, 4))) return false;
        if (node == 0 && !(flags & kDirectory)) return false;
        if (flags & kDirectory) {
            if (flags & (kCompressedZlib | kCompressedZstd)) return false;
            const std::uint64_t count = r.Be(at + 6, 4);
            const std::uint64_t first = r.Be(at + 10, 4);
            if (count > nodeCount || first > nodeCount - count) return false;
            for (std::uint64_t child = first; child < first + count; ++child) {
                if (reached[child]) return false;
                reached[child] = true;
                pending.push_back(static_cast<std::uint32_t>(child));
            }
        } else {
            if ((flags & kCompressedZlib) && (flags & kCompressedZstd)) return false;
            // Bytes 6..9 are the locale; the data offset follows.
            if (!DataBlockIsWhole(r, data, r.Be(at + 10, 4), flags)) return false;
        }
    }
    return true;
}

}  // namespace quil
