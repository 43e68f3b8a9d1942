// The check a skin file passes before Qt maps it. Qt's binary resource
// format ("qres", version 1 to 3, then the offsets of the node tree, the
// data and the names) is trusted by Qt as it stands: only the header is
// checked when it is registered, and a wrong offset or child range inside
// the tree later crashes or spins the lookup that follows it. So every node
// the lookup can reach is checked here first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quil {

// Nothing a skin needs comes near this, before or after decompression.
inline constexpr std::uint64_t kMaxSkinResourceSize = 64u * 1024u * 1024u;

// True when `bytes` is a whole resource file: a known version, a tree whose
// root is a folder, every node reached once only (no node shared, no cycle)
// by a walk bounded by the number of nodes the file can hold, every child
// range, name and data block inside the file, known node flags, and every
// compressed block declaring a size of at most kMaxSkinResourceSize.
bool IsWholeResourceFile(std::string_view bytes);

}  // namespace quil
