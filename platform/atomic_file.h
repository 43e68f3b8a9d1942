// File access shared by the settings file and the key store: whole-file
// reads, atomic replacement, and an advisory lock that serialises writers of
// one file across processes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quil {

// Reads the whole file into `out` (reusing its storage). False when the file
// is missing, unreadable or not a regular file.
bool ReadWholeFile(const std::filesystem::path& path, std::string& out);

// Writes `data` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`: a reader sees the old or the new content, never a
// mix, and a crash leaves the old file intact.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data);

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

} // namespace quil
