/*
 * Stores typed values under hierarchical keys, keeping nothing in memory between calls but the
 * path of the file. A read goes through Read, which loads and parses the file into a Tree that
 * lives for that call; a change goes through Update, which loads, changes and writes back under
 * one lock. keystore::Parse and keystore::Serialize convert between the Tree and its text. Lookups
 * use lower-case names, with path levels joined by '\', while the tree also keeps the spelling
 * first written. An empty path turns the store off: reads find nothing and changes return false.
 */
#include "platform/keystore.h"

#include "platform/atomic_file.h"
#include "platform/keystore_file.h"
#include "platform/paths.h"

#include <cstdio>
#include <ctime>
#include <functional>

namespace quil {
namespace fs = std::filesystem;
using keystore::Tree;

namespace {

// Reads the store; a damaged file moves aside (so what it held can still be
// looked at) and the store goes on empty. Called with the file locked.
Tree Load(const fs::path& file)
{
    std::string text;
    const FileRead read = ReadFileChecked(file, kMaxDataFileSize, text);
    // A missing file is the normal first start, not damage, so there is no warning.
    if (read == FileRead::Missing) return {};
    if (read == FileRead::Ok) {
        if (auto tree = keystore::Parse(text)) return std::move(*tree);
    }
    // Reached on any other read result, or when Parse refuses the text. Moving the file first
    // keeps the next write from replacing it.
    const fs::path aside = MoveDamagedFileAside(file);
    std::fprintf(stderr, "quiltv: key store %s is damaged; moved to %s, starting empty\n", file.c_str(),
                 aside.empty() ? "(could not move)" : aside.c_str());
    return {};
}

Tree Read(const fs::path& file)
{
    if (file.empty()) return {};
    FileLock lock(file);
    return Load(file);
}

// One locked read-change-write. `change` answers whether anything changed.
bool Update(const fs::path& file, const std::function<bool(Tree&)>& change)
{
    if (file.empty()) return false;
    FileLock lock(file);
    if (!lock.Locked()) return false;
    // Loaded after the lock is taken, so a change another process wrote just before is kept, not
    // overwritten with older data.
    Tree tree = Load(file);
    // With nothing to change, the file is not rewritten; false covers this case as well as a
    // failed lock or write.
    if (!change(tree)) return false;
    return WriteFileAtomically(file, keystore::Serialize(tree));
}

// The result points into tree, so callers keep their Tree in a local and copy the data out before
// it goes.
const keystore::Value* FindValue(const Tree& tree, std::string_view keyPath, std::string_view name, KeyValueType type)
{
    const keystore::Key* key = keystore::Find(tree, keyPath);
    if (!key) return nullptr;
    auto it = key->values.find(keystore::Lower(name));
    if (it == key->values.end() || it->second.type != type) return nullptr;
    return &it->second;
}

bool SetValue(const fs::path& file, std::string_view keyPath, std::string_view name, KeyValueType type,
              std::string data)
{
    return Update(file, [&](Tree& tree) {
        keystore::Key& key = keystore::Ensure(tree, keyPath);
        keystore::Value& v = key.values[keystore::Lower(name)];
        // The name is set only on a new entry, so the first spelling stays while type and data are
        // replaced, even a string by a DWORD.
        if (v.name.empty()) v.name = std::string(name);
        v.type = type;
        v.data = std::move(data);
        return true;
    });
}

// In a data folder another user can change, the store is neither read nor
// written (empty path): the saved settings start from their defaults.
fs::path HiveFile(std::string_view hive)
{
    // Checked once, when the store is constructed, as m_file keeps the result.
    if (const std::string problem = DataDirectoryProblem(); !problem.empty()) {
        std::fprintf(stderr, "quiltv: the key store is not used: %s\n", problem.c_str());
        return {};
    }
    return WindowsDirectory() / (std::string(hive) + ".keys");
}

}  // namespace

KeyStore::KeyStore() : m_file(HiveFile("MACHINE")) {}

KeyStore::KeyStore(std::string_view hive) : m_file(HiveFile(hive)) {}

KeyStore::KeyStore(const fs::path& file) : m_file(file) {}

bool KeyStore::SetDword(std::string_view keyPath, std::string_view valueName, DWORD value)
{
    std::string bytes(4, '\0');
    // Low byte first, whatever the host: 0x01020304 is stored as 04 03 02 01. GetDword reverses
    // it.
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return SetValue(m_file, keyPath, valueName, KeyValueType::Dword, std::move(bytes));
}

bool KeyStore::SetString(std::string_view keyPath, std::string_view valueName, std::string_view value)
{
    return SetValue(m_file, keyPath, valueName, KeyValueType::String, std::string(value));
}

bool KeyStore::SetBinary(std::string_view keyPath, std::string_view valueName, const std::vector<BYTE>& value)
{
    return SetValue(m_file, keyPath, valueName, KeyValueType::Binary, std::string(value.begin(), value.end()));
}

std::optional<DWORD> KeyStore::GetDword(std::string_view keyPath, std::string_view valueName) const
{
    Tree tree = Read(m_file);
    const keystore::Value* v = FindValue(tree, keyPath, valueName, KeyValueType::Dword);
    if (!v) return std::nullopt;
    DWORD out = 0;
    // The unsigned char cast keeps a byte such as 0xFF from sign-extending into the higher bytes.
    for (std::size_t i = 0; i < 4 && i < v->data.size(); ++i)
        out |= DWORD{static_cast<unsigned char>(v->data[i])} << (8 * i);
    return out;
}

std::optional<std::string> KeyStore::GetString(std::string_view keyPath, std::string_view valueName) const
{
    Tree tree = Read(m_file);
    const keystore::Value* v = FindValue(tree, keyPath, valueName, KeyValueType::String);
    if (!v) return std::nullopt;
    return v->data;
}

std::optional<std::vector<BYTE>> KeyStore::GetBinary(std::string_view keyPath, std::string_view valueName) const
{
    Tree tree = Read(m_file);
    const keystore::Value* v = FindValue(tree, keyPath, valueName, KeyValueType::Binary);
    if (!v) return std::nullopt;
    return std::vector<BYTE>(v->data.begin(), v->data.end());
}

bool KeyStore::GetDword(std::string_view keyPath, std::string_view valueName, DWORD& out) const
{
    auto v = GetDword(keyPath, valueName);
    if (v) out = *v;
    return v.has_value();
}

bool KeyStore::GetString(std::string_view keyPath, std::string_view valueName, std::string& out) const
{
    auto v = GetString(keyPath, valueName);
    if (v) out = std::move(*v);
    return v.has_value();
}

bool KeyStore::GetBinary(std::string_view keyPath, std::string_view valueName, std::vector<BYTE>& out) const
{
    auto v = GetBinary(keyPath, valueName);
    if (v) out = std::move(*v);
    return v.has_value();
}

bool KeyStore::CreateKey(std::string_view keyPath)
{
    // Spares a rewrite when the key is there. If another process creates it after this check,
    // Ensure finds it and leaves it as it is.
    if (KeyExists(keyPath)) return true;
    return Update(m_file, [&](Tree& tree) {
        keystore::Ensure(tree, keyPath);
        return true;
    });
}

bool KeyStore::KeyExists(std::string_view keyPath) const
{
    Tree tree = Read(m_file);
    return keystore::Find(tree, keyPath) != nullptr;
}

bool KeyStore::DeleteKey(std::string_view keyPath)
{
    // Brings different ways of writing a path to the one form the tree is indexed by:
    // "Soft//Quil\" becomes "soft\quil".
    std::string lower = keystore::Lower(keystore::JoinPath(keystore::SplitPath(keyPath)));
    if (lower.empty()) return false;  // the hive's root stays
    return Update(m_file, [&](Tree& tree) {
        auto it = tree.keys.find(lower);
        if (it == tree.keys.end()) return false;
        tree.keys.erase(it);
        std::string below = lower + "\\";
        // The search starts at "a\" rather than right after "a", since "a-b" sorts between them
        // ('-' is below '\'). The separator in the prefix also keeps "ab" from being deleted with
        // "a".
        it = tree.keys.lower_bound(below);
        while (it != tree.keys.end() && it->first.compare(0, below.size(), below) == 0) it = tree.keys.erase(it);
        return true;
    });
}

bool KeyStore::DeleteValue(std::string_view keyPath, std::string_view valueName)
{
    return Update(m_file, [&](Tree& tree) {
        auto it = tree.keys.find(keystore::Lower(keystore::JoinPath(keystore::SplitPath(keyPath))));
        // The key itself stays even when its last value goes.
        return it != tree.keys.end() && it->second.values.erase(keystore::Lower(valueName)) > 0;
    });
}

std::optional<KeyValueType> KeyStore::ValueType(std::string_view keyPath, std::string_view valueName) const
{
    Tree tree = Read(m_file);
    const keystore::Key* key = keystore::Find(tree, keyPath);
    if (!key) return std::nullopt;
    auto it = key->values.find(keystore::Lower(valueName));
    if (it == key->values.end()) return std::nullopt;
    return it->second.type;
}

std::vector<std::string> KeyStore::SubKeys(std::string_view keyPath) const
{
    Tree tree = Read(m_file);
    std::string lower = keystore::Lower(keystore::JoinPath(keystore::SplitPath(keyPath)));
    // The root has an empty prefix, so its children are the paths without a separator.
    std::string prefix = lower.empty() ? "" : lower + "\\";
    std::vector<std::string> out;
    if (!tree.keys.count(lower)) return out;
    for (const auto& [path, key] : tree.keys) {
        if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
        // A further separator means a deeper level: for "a", "a\b" is listed and "a\b\c" is not.
        if (path.find('\\', prefix.size()) != std::string::npos) continue;
        // Lower-casing keeps the length, so an offset in the lower-case path also fits the stored
        // spelling.
        out.push_back(key.path.substr(prefix.size()));
    }
    return out;
}

std::vector<std::string> KeyStore::ValueNames(std::string_view keyPath) const
{
    Tree tree = Read(m_file);
    std::vector<std::string> out;
    if (const keystore::Key* key = keystore::Find(tree, keyPath))
        for (const auto& [lower, value] : key->values) out.push_back(value.name);
    return out;
}

}  // namespace quil
