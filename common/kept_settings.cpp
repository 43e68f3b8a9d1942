/*
 * Compares the file with snapshots taken before and after the keys were overwritten, to tell
 * temporary values from later edits.
 */
#include "common/kept_settings.h"

#include "platform/profile.h"

namespace {

// No stored value can hold a control character, so this default marks a
// missing key.
constexpr char kMissing[] = "\x01";

}  // namespace

// Read() needs the three members declared ahead of m_kept; while both snapshots are equal,
// Restore() writes nothing.
KeptSettings::KeptSettings(std::string file, std::string section, std::vector<std::string> keys)
    : m_file(std::move(file)), m_section(std::move(section)), m_keys(std::move(keys)), m_kept(Read()),
      m_temporary(m_kept)
{
}

KeptSettings::Values KeptSettings::Read() const
{
    Values values;
    for (const std::string& key : m_keys) {
        std::string value = GetProfileStringValue(m_section, key, kMissing, m_file);
        values.push_back(value == kMissing ? std::nullopt : std::optional<std::string>(std::move(value)));
    }
    return values;
}

void KeptSettings::Overwritten() { m_temporary = Read(); }

std::vector<std::string> KeptSettings::Restore()
{
    std::vector<std::string> restored;
    const Values now = Read();
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        // With 2 kept and 5 temporary, a 5 found now goes back to 2, but a 7 stays.
        if (now[i] != m_temporary[i] || now[i] == m_kept[i]) continue;
        // A null value deletes the key.
        if (WritePrivateProfileString(m_section.c_str(), m_keys[i].c_str(), m_kept[i] ? m_kept[i]->c_str() : nullptr,
                                      m_file.c_str()))
            restored.push_back(m_keys[i]);
    }
    // Makes a repeated call write nothing until Overwritten() runs again.
    m_temporary = m_kept;
    return restored;
}
