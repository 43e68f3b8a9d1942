#include "platform/profile.h"

#include "platform/atomic_file.h"
#include "platform/msgbox.h"
#include "platform/ini_text.h"
#include "platform/paths.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <vector>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace {

// Reading reuses one buffer per thread: no allocation once it has grown.
std::string& ReadBuffer()
{
    thread_local std::string buffer;
    return buffer;
}

// Settings files saved by other editors may carry a byte-order mark: UTF-8,
// or UTF-16 in either byte order. The text is parsed as UTF-8 and written
// back in the encoding it came in, so a file never mixes two encodings.
enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

void AppendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 after its mark to UTF-8; false for an odd length or a broken
// surrogate pair, which no editor writes.
bool Utf16ToUtf8(std::string_view in, bool bigEndian, std::string& out)
{
    if (in.size() % 2 != 0) return false;
    out.clear();
    out.reserve(in.size());
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<std::uint8_t>(in[i]);
        const auto b = static_cast<std::uint8_t>(in[i + 1]);
        return static_cast<std::uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (std::size_t i = 0; i < in.size(); i += 2) {
        std::uint32_t c = unit(i);
        if (c >= 0xDC00 && c <= 0xDFFF) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 2 >= in.size()) return false;
            const std::uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        AppendUtf8(out, c);
    }
    return true;
}

// UTF-8 to UTF-16; bytes that are not UTF-8 pass as Latin-1 characters, so
// nothing the caller wrote is lost.
std::string Utf8ToUtf16(std::string_view in, bool bigEndian)
{
    std::string out;
    out.reserve(in.size() * 2 + 2);
    auto put = [&](std::uint32_t u) {
        const auto hi = static_cast<char>(u >> 8);
        const auto lo = static_cast<char>(u & 0xFF);
        if (bigEndian) {
            out += hi;
            out += lo;
        } else {
            out += lo;
            out += hi;
        }
    };
    put(0xFEFF);
    for (std::size_t i = 0; i < in.size();) {
        const auto b = static_cast<std::uint8_t>(in[i]);
        int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        std::uint32_t c = extra == 3 ? b & 0x07u : extra == 2 ? b & 0x0Fu : extra == 1 ? b & 0x1Fu : b;
        bool valid = b < 0x80 || extra > 0;
        for (int k = 1; valid && k <= extra; ++k) {
            if (i + k >= in.size() || (static_cast<std::uint8_t>(in[i + k]) & 0xC0) != 0x80)
                valid = false;
            else
                c = (c << 6) | (static_cast<std::uint8_t>(in[i + k]) & 0x3Fu);
        }
        if (!valid || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            c = b;
            extra = 0;
        }
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// The file's text as UTF-8 without a mark. Damaged covers a file too large
// or unreadable, UTF-16 that does not decode, and bytes that are not text in
// any encoding known here (UTF-16 without its mark, UTF-32, random bytes):
// such a file is not used, and never written, so it stays as it was; an
// edit of what could be read of it would mix two encodings or bury the
// damage under fresh lines.
quil::FileRead LoadProfileText(const std::filesystem::path& path, std::string& text, Encoding& encoding)
{
    encoding = Encoding::Utf8;
    const quil::FileRead read = quil::ReadFileChecked(path, quil::kMaxDataFileSize, text);
    if (read != quil::FileRead::Ok) return read;
    if (text.starts_with(kUtf8Bom)) {
        encoding = Encoding::Utf8Bom;
        text.erase(0, kUtf8Bom.size());
    } else if (text.size() >= 2 && (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))) {
        encoding = text[0] == '\xFE' ? Encoding::Utf16Be : Encoding::Utf16Le;
        std::string utf8;
        if (!Utf16ToUtf8(std::string_view(text).substr(2), encoding == Encoding::Utf16Be, utf8)) {
            text.clear();
            return quil::FileRead::Damaged;
        }
        text = std::move(utf8);
    }
    if (!quil::ini::IsPlainText(text)) {
        text.clear();
        return quil::FileRead::Damaged;
    }
    return quil::FileRead::Ok;
}

std::string StoreProfileText(std::string_view text, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8Bom: return std::string(kUtf8Bom) + std::string(text);
    case Encoding::Utf16Le: return Utf8ToUtf16(text, false);
    case Encoding::Utf16Be: return Utf8ToUtf16(text, true);
    case Encoding::Utf8: break;
    }
    return std::string(text);
}

bool ReadProfile(const char* fileName, std::string& text)
{
    if (!fileName || !*fileName) return false;
    Encoding encoding;
    return LoadProfileText(quil::ProfilePath(fileName), text, encoding) == quil::FileRead::Ok;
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

void ReportSettingsNotSaved(const std::filesystem::path& path, int error)
{
    quil::ReportFailedSave(path, error, "settings", "Changes such as the channel and the volume are lost");
}

bool HasAny(const char* s, const char* forbidden) { return s && std::strpbrk(s, forbidden) != nullptr; }

// A control character written into the file would make the whole file read
// as damaged afterwards.
bool IsText(const char* s) { return !s || quil::ini::IsPlainText(s); }

// One write of a batch: a null key deletes the section, a null value the key.
struct PendingWrite {
    std::filesystem::path path;
    std::string section;
    std::optional<std::string> key;
    std::optional<std::string> value;
};

// The writes of the batch open on this thread (quil::ProfileWriteBatch).
std::vector<PendingWrite>*& ThreadBatch()
{
    thread_local std::vector<PendingWrite>* batch = nullptr;
    return batch;
}

// What the batch open on this thread says about a key, when it says
// anything: the last write of that key or of its section wins.
std::optional<std::optional<std::string>> PendingValue(const char* fileName, std::string_view section,
                                                       std::string_view key)
{
    std::vector<PendingWrite>* batch = ThreadBatch();
    if (!batch || batch->empty() || !fileName || !*fileName) return std::nullopt;
    const std::filesystem::path path = quil::ProfilePath(fileName);
    for (auto it = batch->rbegin(); it != batch->rend(); ++it) {
        if (it->path != path || !quil::ini::EqualsNoCase(it->section, section)) continue;
        if (!it->key) return std::optional<std::string>{};
        if (!quil::ini::EqualsNoCase(*it->key, key)) continue;
        if (!it->value) return std::optional<std::string>{};
        // Read back as the file would give it: blanks and quotes removed.
        const std::string line = "k=" + *it->value;
        quil::ini::LineScanner scanner(line);
        quil::ini::Line parsed;
        scanner.Next(parsed);
        return std::optional<std::string>{std::string(parsed.value)};
    }
    return std::nullopt;
}

bool HasPendingWrites(const char* fileName)
{
    std::vector<PendingWrite>* batch = ThreadBatch();
    if (!batch || batch->empty() || !fileName || !*fileName) return false;
    const std::filesystem::path path = quil::ProfilePath(fileName);
    return std::any_of(batch->begin(), batch->end(), [&](const PendingWrite& w) { return w.path == path; });
}

// The file's text with the batch's writes to it applied, for the readers
// that list names while a batch is open.
void ApplyPendingWrites(const char* fileName, std::string& text)
{
    const std::filesystem::path path = quil::ProfilePath(fileName);
    for (const PendingWrite& w : *ThreadBatch()) {
        if (w.path != path) continue;
        std::optional<std::string> edited =
            quil::ini::Edit(text, w.section, w.key ? w.key->c_str() : nullptr, w.value ? w.value->c_str() : nullptr);
        if (edited) text = std::move(*edited);
    }
}

// Writes the edits to one file under its lock: one read, the edits in
// memory, one atomic write.
BOOL StoreEdits(const std::filesystem::path& path, std::span<const PendingWrite* const> writes)
{
    quil::FileLock lock(path);
    if (!lock.Locked()) {
        ReportSettingsNotSaved(path, errno);
        return FALSE;
    }
    std::string text;
    Encoding encoding;
    // A damaged file is refused whole: writing an edit of what could be read
    // would replace it with a cut or mixed-up copy.
    if (LoadProfileText(path, text, encoding) == quil::FileRead::Damaged) {
        errno = EIO;
        return FALSE;
    }
    bool changed = false;
    for (const PendingWrite* w : writes) {
        std::optional<std::string> edited = quil::ini::Edit(text, w->section, w->key ? w->key->c_str() : nullptr,
                                                            w->value ? w->value->c_str() : nullptr);
        if (!edited) continue;
        text = std::move(*edited);
        changed = true;
    }
    if (!changed) return TRUE;
    bool written = false;
    if (encoding == Encoding::Utf8 || encoding == Encoding::Utf8Bom) {
        // Straight from the edited text: no copy of a large file.
        const std::string_view pieces[] = {encoding == Encoding::Utf8Bom ? kUtf8Bom : std::string_view(), text};
        written = quil::WriteFileAtomically(path, pieces);
    } else {
        written = quil::WriteFileAtomically(path, StoreProfileText(text, encoding));
    }
    if (written) return TRUE;
    ReportSettingsNotSaved(path, errno);
    return FALSE;
}

}  // namespace

namespace quil {
// A data folder that cannot be written would lose the channel, the volume
// and every other setting without a word; the user hears of it once per
// kind of file, at the first save that fails.
void ReportFailedSave(const std::filesystem::path& file, int error, std::string_view what, std::string_view lost)
{
    static std::mutex mutex;
    static std::set<std::pair<std::filesystem::path, std::string>> reported;
    {
        std::lock_guard<std::mutex> hold(mutex);
        if (!reported.emplace(file.parent_path(), std::string(what)).second) return;
    }
    const std::string text = "The " + std::string(what) + " cannot be saved in " + file.parent_path().string() + " (" +
                             std::strerror(error) + "). " + std::string(lost) + " until that folder can be written.";
    MessageBox(nullptr, text.c_str(), "QuilTV USB", MB_OK | MB_ICONEXCLAMATION);
    errno = error;
}

std::filesystem::path ProfilePath(std::string_view fileName)
{
    std::filesystem::path p = FromWindowsPath(fileName);
    if (!p.has_parent_path()) return WindowsDirectory() / p;
    return p;
}

FileRead CheckProfileFile(std::string_view fileName)
{
    std::string text;
    Encoding encoding;
    return LoadProfileText(ProfilePath(fileName), text, encoding);
}

struct ProfileWriteBatch::Writes {
    std::vector<PendingWrite> list;
};

ProfileWriteBatch::ProfileWriteBatch()
{
    // An inner batch joins the outer one, which writes everything.
    if (ThreadBatch()) return;
    m_writes = std::make_unique<Writes>();
    ThreadBatch() = &m_writes->list;
}

ProfileWriteBatch::~ProfileWriteBatch() { Commit(); }

bool ProfileWriteBatch::Commit()
{
    if (!m_writes) return true;
    ThreadBatch() = nullptr;
    const std::unique_ptr<Writes> owned = std::move(m_writes);
    const std::vector<PendingWrite>* writes = &owned->list;
    bool all = true;
    std::vector<std::filesystem::path> done;
    for (const PendingWrite& first : *writes) {
        if (std::find(done.begin(), done.end(), first.path) != done.end()) continue;
        done.push_back(first.path);
        std::vector<const PendingWrite*> mine;
        for (const PendingWrite& w : *writes)
            if (w.path == first.path) mine.push_back(&w);
        all = StoreEdits(first.path, mine) && all;
    }
    return all;
}
}  // namespace quil

DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out, DWORD outSize,
                              const char* fileName)
{
    if (!out || outSize == 0) return 0;
    if (section && key) {
        if (auto pending = PendingValue(fileName, section, key))
            return CopyTruncated(*pending ? **pending : DefaultText(defaultValue), out, outSize);
    }
    std::string& text = ReadBuffer();
    bool haveFile = ReadProfile(fileName, text);
    if (!section || !key) {
        if (!haveFile) text.clear();
        if (HasPendingWrites(fileName)) ApplyPendingWrites(fileName, text);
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
    std::optional<std::string_view> value;
    const auto pending = PendingValue(fileName, section, key);
    if (pending) {
        if (*pending) value = **pending;
    } else if (ReadProfile(fileName, text)) {
        value = quil::ini::FindValue(text, section, key);
    }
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
    if (HasAny(section, "\r\n]") || HasAny(key, "\r\n=") || HasAny(value, "\r\n") || !IsText(section) || !IsText(key) ||
        !IsText(value)) {
        errno = EINVAL;
        return FALSE;
    }
    if (!*section || (key && !*key)) {
        errno = EINVAL;
        return FALSE;
    }
    std::filesystem::path path = quil::ProfilePath(fileName);
    PendingWrite write{path, section, key ? std::optional<std::string>(key) : std::nullopt,
                       value ? std::optional<std::string>(value) : std::nullopt};
    if (std::vector<PendingWrite>* batch = ThreadBatch()) {
        batch->push_back(std::move(write));
        return TRUE;
    }
    const PendingWrite* one[] = {&write};
    return StoreEdits(path, one);
}

std::string GetProfileStringValue(std::string_view section, std::string_view key, std::string_view defaultValue,
                                  std::string_view fileName)
{
    std::string& text = ReadBuffer();
    std::string file(fileName);
    if (auto pending = PendingValue(file.c_str(), section, key)) {
        if (*pending) return std::move(**pending);
    } else if (ReadProfile(file.c_str(), text)) {
        if (auto value = quil::ini::FindValue(text, section, key)) return std::string(*value);
    }
    std::string d(defaultValue);
    return std::string(DefaultText(d.c_str()));
}
