/*
 * Converts the key store's tree to text and back, and holds the path rules that parsing and
 * lookups share. Serialize writes a header, then a K line for a key followed by a D, S or B line
 * for each of its values; Parse attaches value lines to the last K line it read. Parse takes the
 * text whole or not at all: one malformed line makes it return nullopt. Keys sit in the tree under
 * their lower-case path, and Ensure sees to it that the parents of a key are there too.
 */
#include "platform/keystore_file.h"

#include <charconv>
#include <cstdint>

namespace quil::keystore {
namespace {

// Parse wants exactly this first line, so a CRLF copy or another number at its end is refused.
constexpr std::string_view kHeader = "quil-keystore 1";

char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names and data are written as ':' followed by the bytes, printable ASCII
// as is and everything else (and '%') as %XX; the ':' keeps empty tokens
// visible.
void AppendToken(std::string& out, std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back(':');
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        // Spaces and control bytes are escaped, so a token can't upset the splitting at spaces and
        // newlines: "a b%" becomes ":a%20b%25".
        if (c > 0x20 && c < 0x7F && c != '%') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> ReadToken(std::string_view token)
{
    if (token.empty() || token.front() != ':') return std::nullopt;
    std::string out;
    out.reserve(token.size());
    for (std::size_t i = 1; i < token.size(); ++i) {
        if (token[i] != '%') {
            out.push_back(token[i]);
            continue;
        }
        // Both digits must lie inside the token: ":%41" gives "A", ":%4" is refused.
        if (i + 2 >= token.size()) return std::nullopt;
        int hi = HexDigit(token[i + 1]);
        int lo = HexDigit(token[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

// Splits "T :a :b" into its space-separated fields.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    // The <= adds an empty last field when the line is empty or ends in a space. So f[0] in Parse
    // exists even for an empty line, and stray spaces change the field count Parse checks.
    while (pos <= line.size()) {
        std::size_t sp = line.find(' ', pos);
        if (sp == std::string_view::npos) sp = line.size();
        fields.push_back(line.substr(pos, sp - pos));
        pos = sp + 1;
    }
    return fields;
}

std::string DwordBytes(DWORD v)
{
    std::string s(4, '\0');
    // The same low-byte-first layout that KeyStore::SetDword makes: 258 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

DWORD DwordOf(std::string_view bytes)
{
    DWORD v = 0;
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) v |= DWORD{static_cast<unsigned char>(bytes[i])} << (8 * i);
    return v;
}

}  // namespace

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = LowerChar(c);
    return out;
}

std::vector<std::string_view> SplitPath(std::string_view path)
{
    std::vector<std::string_view> levels;
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t sep = path.find_first_of("\\/", pos);
        if (sep == std::string_view::npos) sep = path.size();
        // Empty levels are dropped, so "/a//b\" gives a and b. The views point into path, which
        // has to outlive them.
        if (sep > pos) levels.push_back(path.substr(pos, sep - pos));
        pos = sep + 1;
    }
    return levels;
}

std::string JoinPath(const std::vector<std::string_view>& levels)
{
    std::string out;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (i) out.push_back('\\');
        out.append(levels[i]);
    }
    return out;
}

Key& Ensure(Tree& tree, std::string_view path)
{
    std::vector<std::string_view> levels = SplitPath(path);
    Key* key = nullptr;
    // Starts with no levels, which is the root: "Soft/Quil" touches "", "Soft" and "Soft\Quil".
    // KeyStore::SubKeys would not list a branch whose parent was missing.
    for (std::size_t n = 0; n <= levels.size(); ++n) {
        std::vector<std::string_view> prefix(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(n));
        std::string joined = JoinPath(prefix);
        auto [it, added] = tree.keys.try_emplace(Lower(joined));
        // An existing key keeps the spelling it was first given.
        if (added) it->second.path = joined;
        key = &it->second;
    }
    return *key;
}

const Key* Find(const Tree& tree, std::string_view path)
{
    auto it = tree.keys.find(Lower(JoinPath(SplitPath(path))));
    return it == tree.keys.end() ? nullptr : &it->second;
}

std::string Serialize(const Tree& tree)
{
    std::string out(kHeader);
    out.push_back('\n');
    // Keys are sorted by path, so a parent comes before what lies below it. An empty tree gives
    // just the header, which Parse accepts.
    for (const auto& [lower, key] : tree.keys) {
        out.append("K ");
        AppendToken(out, key.path);
        out.push_back('\n');
        for (const auto& [lowerName, value] : key.values) {
            switch (value.type) {
            case KeyValueType::Dword:
                out.append("D ");
                AppendToken(out, value.name);
                out.append(" ").append(std::to_string(DwordOf(value.data)));
                break;
            case KeyValueType::String:
                out.append("S ");
                AppendToken(out, value.name);
                out.push_back(' ');
                AppendToken(out, value.data);
                break;
            case KeyValueType::Binary:
                out.append("B ");
                AppendToken(out, value.name);
                out.push_back(' ');
                AppendToken(out, value.data);
                break;
            }
            out.push_back('\n');
        }
    }
    return out;
}

std::optional<Tree> Parse(std::string_view text)
{
    std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos || text.substr(0, nl) != kHeader) return std::nullopt;
    Tree tree;
    Key* key = nullptr;
    std::size_t pos = nl + 1;
    while (pos < text.size()) {
        nl = text.find('\n', pos);
        // Every line the store writes ends in a newline: a missing one is a
        // cut-off file.
        if (nl == std::string_view::npos) return std::nullopt;
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        std::vector<std::string_view> f = Fields(line);
        if (f[0] == "K" && f.size() == 2) {
            auto path = ReadToken(f[1]);
            if (!path) return std::nullopt;
            // A repeated K line goes on filling the same key.
            key = &Ensure(tree, *path);
            continue;
        }
        if (!key || f.size() != 3) return std::nullopt;
        auto name = ReadToken(f[1]);
        if (!name) return std::nullopt;
        Value value;
        value.name = *name;
        if (f[0] == "D") {
            // 64 bits, so that 4294967296 is read and then refused by the limit, not cut to 32
            // bits. The end check refuses digits followed by other characters.
            std::uint64_t n = 0;
            auto [end, ec] = std::from_chars(f[2].data(), f[2].data() + f[2].size(), n);
            if (ec != std::errc() || end != f[2].data() + f[2].size() || n > 0xFFFFFFFFu) return std::nullopt;
            value.type = KeyValueType::Dword;
            value.data = DwordBytes(static_cast<DWORD>(n));
        } else if (f[0] == "S" || f[0] == "B") {
            auto data = ReadToken(f[2]);
            if (!data) return std::nullopt;
            value.type = f[0] == "S" ? KeyValueType::String : KeyValueType::Binary;
            value.data = std::move(*data);
        } else {
            return std::nullopt;
        }
        // The index is computed before the assignment runs, so value.name is still whole there.
        // For a repeated name the later line wins.
        key->values[Lower(value.name)] = std::move(value);
    }
    return tree;
}

}  // namespace quil::keystore
