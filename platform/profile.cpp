#include "platform/profile.h"

#include "platform/atomic_file.h"
#include "platform/ini_text.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// Reading reuses one buffer per thread: no allocation once it has grown.
std::string& ReadBuffer()
{
    thread_local std::string buffer;
    return buffer;
}

bool ReadProfile(const char* fileName, std::string& text)
{
    if (!fileName || !*fileName) return false;
    return quil::ReadWholeFile(quil::ProfilePath(fileName), text);
}

std::string_view DefaultText(const char* defaultValue)
{
    std::string_view d = defaultValue ? defaultValue : "";
    while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.remove_suffix(1);
    return d;
}

DWORD CopyTruncated(std::string_view value, char* out, DWORD outSize)
{
    std::size_t n = std::min<std::size_t>(value.size(), outSize - 1);
    if (n > 0) std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return static_cast<DWORD>(n);
}

// Fills `out` with NUL-terminated names and a final NUL; when they do not
// fit, the last one is cut and the result is outSize - 2.
class NameListWriter {
public:
    NameListWriter(char* out, DWORD outSize) : m_out(out), m_size(outSize) {}

    void Add(std::string_view name)
    {
        if (m_full || name.empty()) return;
        if (m_used + name.size() + 2 > m_size) {
            std::size_t room = m_size >= m_used + 2 ? m_size - m_used - 2 : 0;
            std::memcpy(m_out + m_used, name.data(), room);
            m_used += room;
            m_full = true;
            return;
        }
        std::memcpy(m_out + m_used, name.data(), name.size());
        m_used += name.size();
        m_out[m_used++] = '\0';
    }

    DWORD Finish()
    {
        if (m_size < 2) {
            if (m_size == 1) m_out[0] = '\0';
            return 0;
        }
        if (m_full) {
            m_out[m_used] = '\0';
            m_out[m_used + 1] = '\0';
            return static_cast<DWORD>(m_size - 2);
        }
        m_out[m_used] = '\0';
        if (m_used + 1 < m_size) m_out[m_used + 1] = '\0';
        return static_cast<DWORD>(m_used);
    }

private:
    char* m_out;
    std::size_t m_size;
    std::size_t m_used = 0;
    bool m_full = false;
};

DWORD ListNames(std::string_view text, const char* section, char* out, DWORD outSize)
{
    NameListWriter writer(out, outSize);
    quil::ini::LineScanner scanner(text);
    quil::ini::Line line;
    bool inSection = false;
    bool sectionDone = false;
    while (scanner.Next(line)) {
        if (line.kind == quil::ini::LineKind::Section) {
            if (!section) {
                writer.Add(line.name);
                continue;
            }
            if (inSection) sectionDone = true;
            inSection = !sectionDone && quil::ini::EqualsNoCase(line.name, section);
        } else if (section && inSection && line.kind == quil::ini::LineKind::Key) {
            writer.Add(line.name);
        }
    }
    return writer.Finish();
}

bool HasAny(const char* s, const char* forbidden) { return s && std::strpbrk(s, forbidden) != nullptr; }

} // namespace

namespace quil {
std::filesystem::path ProfilePath(std::string_view fileName)
{
    std::filesystem::path p = FromWindowsPath(fileName);
    if (!p.has_parent_path()) return WindowsDirectory() / p;
    return p;
}
} // namespace quil

DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                              DWORD outSize, const char* fileName)
{
    if (!out || outSize == 0) return 0;
    std::string& text = ReadBuffer();
    bool haveFile = ReadProfile(fileName, text);
    if (!section || !key) {
        if (!haveFile) text.clear();
        return ListNames(text, section, out, outSize);
    }
    std::optional<std::string_view> value;
    if (haveFile) value = quil::ini::FindValue(text, section, key);
    return CopyTruncated(value ? *value : DefaultText(defaultValue), out, outSize);
}

UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* fileName)
{
    if (!section || !key) return static_cast<UINT>(defaultValue);
    std::string& text = ReadBuffer();
    if (!ReadProfile(fileName, text)) return static_cast<UINT>(defaultValue);
    std::optional<std::string_view> value = quil::ini::FindValue(text, section, key);
    if (!value || value->empty()) return static_cast<UINT>(defaultValue);

    std::string_view v = *value;
    std::size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    long long n = 0;
    // Too many digits saturate rather than wrap into an unrelated number.
    constexpr long long limit = std::numeric_limits<UINT>::max();
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) n = std::min(limit, n * 10 + (v[i] - '0'));
    return static_cast<UINT>(negative ? -n : n);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName)
{
    // With everything null the caller asks to flush a cache; there is none.
    if (!section || !fileName || !*fileName) return FALSE;
    // A line break in a name or value would plant other keys or sections in
    // the file; a '=' in a key or ']' in a section name would not read back.
    if (HasAny(section, "\r\n]") || HasAny(key, "\r\n=") || HasAny(value, "\r\n")) {
        errno = EINVAL;
        return FALSE;
    }
    if (!*section || (key && !*key)) {
        errno = EINVAL;
        return FALSE;
    }
    std::filesystem::path path = quil::ProfilePath(fileName);
    quil::FileLock lock(path);
    if (!lock.Locked()) return FALSE;
    std::string text;
    quil::ReadWholeFile(path, text);
    std::optional<std::string> edited = quil::ini::Edit(text, section, key, value);
    if (!edited) return TRUE;
    return quil::WriteFileAtomically(path, *edited) ? TRUE : FALSE;
}

std::string GetProfileStringValue(std::string_view section, std::string_view key, std::string_view defaultValue,
                                  std::string_view fileName)
{
    std::string& text = ReadBuffer();
    std::string file(fileName);
    if (ReadProfile(file.c_str(), text)) {
        if (auto value = quil::ini::FindValue(text, section, key)) return std::string(*value);
    }
    std::string d(defaultValue);
    return std::string(DefaultText(d.c_str()));
}
