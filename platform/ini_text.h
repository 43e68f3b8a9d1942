// Line scanner and editor for INI text. Pure functions over a buffer, so the
// profile functions and their tests share one parser with no file access.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quil::ini {

enum class LineKind { Blank, Comment, Section, Key };

struct Line {
    LineKind kind = LineKind::Blank;
    std::size_t begin = 0;   // offset of the first character of the line
    std::size_t end = 0;     // offset just past the line's newline (or the text's end)
    std::string_view name;   // section or key name, blanks trimmed
    std::string_view value;  // key value, blanks and one pair of quotes removed
    bool hasNewline = false;
};

// Walks the text line by line; tolerant of CRLF, a missing final newline, NUL
// bytes and binary junk (junk simply becomes lines no caller asks for).
class LineScanner {
public:
    explicit LineScanner(std::string_view text) : m_text(text) {}
    bool Next(Line& line);

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

bool EqualsNoCase(std::string_view a, std::string_view b);

// Whether the bytes can be settings text: nothing but what a text editor
// writes, so no NUL and no control character other than tab and the line
// breaks. Bytes above 0x7F pass (UTF-8, or the older single-byte code pages
// of files written elsewhere). Text in an encoding the reader does not know
// (UTF-16 without its mark, UTF-32) or random bytes fail it; so do names and
// values a writer must refuse, since the file they went into would no
// longer read as text.
bool IsPlainText(std::string_view text);

// The value of the first matching key in the first matching section.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view section, std::string_view key);

// Sets (value given), deletes a key (value null) or a section (key null).
// Returns nullopt when the text stays as it is.
std::optional<std::string> Edit(std::string_view text, std::string_view section, const char* key, const char* value);

}  // namespace quil::ini
