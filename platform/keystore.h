// Registry stand-in: hierarchical keys holding typed values (DWORD, string,
// binary), one file per hive in the data folder. Every call reads the file
// and every change rewrites it atomically under a lock, so several processes
// (and a restarted one) see the same keys. A damaged file is set aside with
// a warning and the store starts empty.
#pragma once

#include "platform/types.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

enum class KeyValueType { Dword, String, Binary };

class KeyStore {
public:
    // The hive "MACHINE": WindowsDirectory()/MACHINE.keys.
    KeyStore();
    // A named hive ("MACHINE", "USER"): WindowsDirectory()/<hive>.keys.
    explicit KeyStore(std::string_view hive);
    explicit KeyStore(const char* hive) : KeyStore(std::string_view(hive)) {}
    // A store in a file of the caller's choosing.
    explicit KeyStore(const std::filesystem::path& file);

    const std::filesystem::path& File() const { return m_file; }

    // Key paths use '\' (or '/') between levels and match regardless of case,
    // as do value names. Setting a value creates every missing level.
    bool SetDword(std::string_view keyPath, std::string_view valueName, DWORD value);
    bool SetString(std::string_view keyPath, std::string_view valueName, std::string_view value);
    bool SetBinary(std::string_view keyPath, std::string_view valueName, const std::vector<BYTE>& value);

    // Empty when the key or value is missing or holds another type.
    std::optional<DWORD> GetDword(std::string_view keyPath, std::string_view valueName) const;
    std::optional<std::string> GetString(std::string_view keyPath, std::string_view valueName) const;
    std::optional<std::vector<BYTE>> GetBinary(std::string_view keyPath, std::string_view valueName) const;

    // The same reads in the out-argument form: `out` is untouched on failure.
    bool GetDword(std::string_view keyPath, std::string_view valueName, DWORD& out) const;
    bool GetString(std::string_view keyPath, std::string_view valueName, std::string& out) const;
    bool GetBinary(std::string_view keyPath, std::string_view valueName, std::vector<BYTE>& out) const;

    bool CreateKey(std::string_view keyPath);
    bool KeyExists(std::string_view keyPath) const;
    // Removes the key with its values and every key below it.
    bool DeleteKey(std::string_view keyPath);
    bool DeleteValue(std::string_view keyPath, std::string_view valueName);
    std::optional<KeyValueType> ValueType(std::string_view keyPath, std::string_view valueName) const;
    // Names as first written.
    std::vector<std::string> SubKeys(std::string_view keyPath) const;
    std::vector<std::string> ValueNames(std::string_view keyPath) const;

private:
    std::filesystem::path m_file;
};

}  // namespace quil
