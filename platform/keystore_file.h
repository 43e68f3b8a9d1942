// The key store's in-memory tree and its text file form, apart from file
// access so the format is tested on its own.
#pragma once

#include "platform/keystore.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quil::keystore {

struct Value {
    std::string name;
    KeyValueType type = KeyValueType::String;
    std::string data;  // DWORD: 4 bytes little-endian; string and binary: the bytes
};

struct Key {
    std::string path;                     // as first written, levels joined by '\'
    std::map<std::string, Value> values;  // by lower-case name
};

// Keys by lower-case normalised path; every level of a key has an entry.
struct Tree {
    std::map<std::string, Key> keys;
};

// "A\\b/C\\" -> {"A", "b", "C"}: levels without empty parts.
std::vector<std::string_view> SplitPath(std::string_view path);
std::string JoinPath(const std::vector<std::string_view>& levels);
std::string Lower(std::string_view s);

// Creates the key and every missing level above it; returns it.
Key& Ensure(Tree& tree, std::string_view path);
const Key* Find(const Tree& tree, std::string_view path);

std::string Serialize(const Tree& tree);
// Empty when the text is not a well-formed store.
std::optional<Tree> Parse(std::string_view text);

}  // namespace quil::keystore
