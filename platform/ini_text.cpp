/*
 * Reads and edits INI text held in memory, one line at a time, without touching a file.
 * LineScanner::Next classifies a line and cuts out its name and value; FindValue and Edit first
 * look at the raw bytes and hand it only the lines that can matter. Both take the first matching
 * section and the first matching key in it, so an edit lands on the entry a read returns. Scanned
 * names and values are views into the caller's buffer, which has to outlive them, while Edit
 * builds a new string.
 */
#include "platform/ini_text.h"

#include <cstring>

namespace quil::ini {
namespace {

// '\r' counts as blank, so trimming also takes the CR off a CRLF line; '\n' is left out because
// lines are split on it first.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Only A to Z change, whatever the locale, so the bytes of non-ASCII letters have to match
// exactly.
constexpr char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view Trim(std::string_view s)
{
    std::size_t b = 0;
    while (b < s.size() && IsBlank(s[b])) ++b;
    std::size_t e = s.size();
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// A NUL byte in a damaged file ends the name or value it sits in, as it
// would for any caller that reads the result as a C string.
std::string_view CutAtNul(std::string_view s)
{
    const void* nul = std::memchr(s.data(), '\0', s.size());
    if (!nul) return s;
    return s.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - s.data()));
}

std::string_view Unquote(std::string_view v)
{
    // At least two characters, so a lone quote is not taken for both ends; mixed quotes as in "a'
    // stay.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::string_view LineEnding(std::string_view text)
{
    std::size_t nl = text.find('\n');
    // The first newline decides for the whole text; with none, "\n" is used.
    if (nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r') return "\r\n";
    return "\n";
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool IsPlainText(std::string_view text)
{
    for (const char ch : text) {
        // Unsigned, since a signed char above 0x7F would be negative and be taken for a control
        // character.
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return false;
    }
    return true;
}

bool LineScanner::Next(Line& line)
{
    if (m_pos >= m_text.size()) return false;
    const char* start = m_text.data() + m_pos;
    std::size_t left = m_text.size() - m_pos;
    const void* nl = std::memchr(start, '\n', left);
    std::size_t len = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : left;
    line.begin = m_pos;
    line.hasNewline = nl != nullptr;
    // end counts the newline, so the next call starts on the following line: "a=1\n" is one line
    // from 0 to 4, and no empty line follows it.
    line.end = m_pos + len + (nl ? 1 : 0);
    m_pos = line.end;

    std::string_view body(start, len);
    std::size_t i = 0;
    while (i < body.size() && IsBlank(body[i])) ++i;
    body.remove_prefix(i);
    line.name = {};
    line.value = {};
    if (body.empty()) {
        line.kind = LineKind::Blank;
    } else if (body.front() == ';') {
        line.kind = LineKind::Comment;
    } else if (body.front() == '[') {
        line.kind = LineKind::Section;
        body.remove_prefix(1);
        // Without a ']' find gives npos and the rest of the line is the name: "[Main" reads as
        // Main.
        std::size_t close = body.find(']');
        line.name = CutAtNul(Trim(body.substr(0, close)));
    } else {
        line.kind = LineKind::Key;
        std::size_t eq = body.find('=');
        line.name = CutAtNul(Trim(body.substr(0, eq)));
        // The first '=' splits, so "a=b=c" has the value "b=c". Cutting at the NUL comes before
        // trimming, and trimming before unquoting, so blanks inside the quotes stay.
        if (eq != std::string_view::npos) line.value = Unquote(Trim(CutAtNul(body.substr(eq + 1))));
    }
    return true;
}

std::optional<std::string_view> FindValue(std::string_view text, std::string_view section, std::string_view key)
{
    // Reads are the hot path (every call re-reads the file): lines outside
    // the wanted section are only looked at for a '[', and only the wanted
    // section's lines are parsed in full.
    const char* p = text.data();
    const char* end = p + text.size();
    bool inSection = false;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* lineEnd = nl ? nl : end;
        const char* q = p;
        while (q < lineEnd && IsBlank(*q)) ++q;
        if (q < lineEnd && *q == '[') {
            // First matching section wins: a later duplicate is never read.
            if (inSection) return std::nullopt;
            LineScanner scanner(std::string_view(p, static_cast<std::size_t>(lineEnd - p)));
            Line line;
            scanner.Next(line);
            inSection = EqualsNoCase(line.name, section);
        } else if (inSection && q < lineEnd && *q != ';') {
            LineScanner scanner(std::string_view(p, static_cast<std::size_t>(lineEnd - p)));
            Line line;
            scanner.Next(line);
            // Returning at once makes the first of duplicate keys win.
            if (EqualsNoCase(line.name, key)) return line.value;
        }
        p = nl ? nl + 1 : end;
    }
    return std::nullopt;
}

std::optional<std::string> Edit(std::string_view text, std::string_view section, const char* key, const char* value)
{
    struct Span {
        std::size_t begin = 0, end = 0;
        bool found = false;
    };
    Span sectionSpan;          // header to the next header
    std::size_t insertAt = 0;  // just past the section's last non-blank line
    Span keySpan;
    std::string_view keyName;
    bool keyLineHasNewline = false;

    Line line;
    bool inSection = false;
    // Lines outside the wanted section are only looked at for a '[': a
    // large file is scanned at memchr speed, as FindValue does.
    for (std::size_t pos = 0, next = 0; pos < text.size(); pos = next) {
        const char* start = text.data() + pos;
        const void* nl = std::memchr(start, '\n', text.size() - pos);
        const std::size_t len = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : text.size() - pos;
        next = pos + len + (nl ? 1 : 0);
        std::size_t first = 0;
        while (first < len && IsBlank(start[first])) ++first;
        if (!inSection && (first == len || start[first] != '[')) continue;
        // The slice keeps its newline so that hasNewline and end come out right; its offsets start
        // at 0 and are moved by pos below.
        LineScanner one(text.substr(pos, next - pos));
        one.Next(line);
        line.begin += pos;
        line.end += pos;
        if (line.kind == LineKind::Section) {
            if (inSection) {
                sectionSpan.end = line.begin;
                inSection = false;
                break;
            }
            if (EqualsNoCase(line.name, section)) {
                inSection = true;
                // The section runs to the text's end unless a later header cuts it short.
                sectionSpan = {line.begin, text.size(), true};
                insertAt = line.end;
            }
            continue;
        }
        if (!inSection) continue;
        // Comments move the insertion point and blank lines don't: adding B=2 to
        // "[S]\nA=1\n\n[T]\n" uses offset 8, so the blank line before [T] stays there.
        if (line.kind != LineKind::Blank) insertAt = line.end;
        if (key && !keySpan.found && line.kind == LineKind::Key && EqualsNoCase(line.name, key)) {
            keySpan = {line.begin, line.end, true};
            keyName = line.name;
            keyLineHasNewline = line.hasNewline;
        }
    }

    const std::string_view eol = LineEnding(text);
    std::string out;
    // One allocation however large the file: a copy that grew by doubling
    // would hold twice the file at its peak.
    out.reserve(text.size() + section.size() + (key ? std::strlen(key) : 0) + (value ? std::strlen(value) : 0) + 16);
    if (!key) {
        if (!sectionSpan.found) return std::nullopt;
        // The section goes with its comments and blank lines, up to the next header.
        out.append(text.substr(0, sectionSpan.begin));
        out.append(text.substr(sectionSpan.end));
        return out;
    }
    if (!value) {
        if (!keySpan.found) return std::nullopt;
        out.append(text.substr(0, keySpan.begin));
        out.append(text.substr(keySpan.end));
        return out;
    }
    if (keySpan.found) {
        // The stored spelling of the key name stays; only its value changes.
        out.append(text.substr(0, keySpan.begin));
        // Indentation, blanks around '=' and old quotes go: " Name = old" becomes "Name=new".
        out.append(keyName).append("=").append(value);
        if (keyLineHasNewline) out.append(eol);
        out.append(text.substr(keySpan.end));
        return out;
    }
    if (sectionSpan.found) {
        out.append(text.substr(0, insertAt));
        // The section's last line may end the text without a newline; without this the new key
        // would join it, as in "A=1B=2".
        if (insertAt > 0 && text[insertAt - 1] != '\n') out.append(eol);
        out.append(key).append("=").append(value).append(eol);
        out.append(text.substr(insertAt));
        return out;
    }
    out.append(text);
    // A blank line sets the new section off; empty text starts with the header itself.
    if (!out.empty()) {
        if (out.back() != '\n') out.append(eol);
        out.append(eol);
    }
    out.append("[").append(section).append("]").append(eol);
    out.append(key).append("=").append(value).append(eol);
    return out;
}

}  // namespace quil::ini
