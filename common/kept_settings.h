// Keys of a settings file that a program sets for a while on the person's
// behalf (a scheduled job's recording settings) and puts back afterwards.
// Each program puts back exactly the keys it wrote; a key the person changed
// in the meantime keeps the person's change.
#pragma once

#include <optional>
#include <string>
#include <vector>

class KeptSettings {
public:
    // Reads the keys' values as they stand now: the person's.
    KeptSettings(std::string file, std::string section, std::vector<std::string> keys);

    // The temporary values have been written; reads them.
    void Overwritten();
    // Puts back each key that still holds its temporary value: the person's
    // value, or no key where there was none. Gives the keys put back.
    std::vector<std::string> Restore();

private:
    using Values = std::vector<std::optional<std::string>>;
    Values Read() const;

    std::string m_file;
    std::string m_section;
    std::vector<std::string> m_keys;
    Values m_kept;
    Values m_temporary;
};
