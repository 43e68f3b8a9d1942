// File access shared by the settings file and the key store: whole-file
// reads, atomic replacement, and an advisory lock that serialises writers of
// one file across processes.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quil {

enum class FileRead { Ok, Missing, Damaged };

// Reads the whole file into `out` (reusing its storage) when it is a regular
// file of at most `maxSize` bytes. A file that is there but cannot be what
// its reader expects (a folder, unreadable, larger than its format can hold)
// is Damaged and nothing of it is read: `out` is left empty.
FileRead ReadFileChecked(const std::filesystem::path& path, std::size_t maxSize, std::string& out);

// Nothing this system keeps comes near this size.
inline constexpr std::size_t kMaxDataFileSize = 64u * 1024u * 1024u;

// ReadFileChecked up to kMaxDataFileSize; false unless the read was whole.
bool ReadWholeFile(const std::filesystem::path& path, std::string& out);

// Renames a damaged file (or whatever stands at its name) to
// "<name>.corrupt-<seconds>" beside it, so that what it held can still be
// looked at once something else takes its place. Returns the new name, or
// an empty path when it could not be moved.
std::filesystem::path MoveDamagedFileAside(const std::filesystem::path& path);

// Writes `data` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`: a reader sees the old or the new content, never a
// mix, and a crash leaves the old file intact.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data);
// The same for data that stands in several pieces, written one after another.
// On failure errno tells why.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::string_view> pieces);

// Whether a file name is one WriteFileAtomically gives its temporary files
// (".<name>.XXXXXX").
bool IsAtomicWriteTempName(std::string_view name);

// Removes from `folder` (not below it) the temporary files a save killed
// midway left behind: names of WriteFileAtomically's pattern, regular files
// of this user, at least `minimumAge` old, that no live writer holds. A
// save running now in another program keeps its file. Returns how many
// were removed.
int RemoveLeftoverTempFiles(const std::filesystem::path& folder,
                            std::chrono::seconds minimumAge = std::chrono::seconds(60));

// Exclusive advisory lock held for the object's lifetime. It locks a hidden
// companion file (".<name>.lock"), since the data file itself is replaced by
// rename and a lock on the old inode would not exclude the next writer.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace quil
