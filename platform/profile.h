// Private-profile (INI file) functions with the Windows semantics the
// programs were written for. Nothing is cached: every call reads the file,
// so a value another program wrote a moment ago is seen. Writers lock the
// file, so programs writing the same file at once lose no update.
#pragma once

#include "platform/atomic_file.h"
#include "platform/types.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// Copies the value of `key` in `section` to `out` (at most outSize-1
// characters plus a terminator) and returns the length copied. Section and
// key names match regardless of case; the first match wins; blanks around
// the value and one pair of surrounding quotes are removed. A missing file,
// section or key gives `defaultValue` (trailing blanks removed; null means
// ""). A null key lists the section's key names, a null section lists the
// section names, each NUL-terminated with a final extra NUL.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out, DWORD outSize,
                              const char* fileName);

// The value read as an integer: leading blanks, an optional sign, then
// digits up to the first non-digit; a value with no digits is 0. A missing
// (or empty) value gives `defaultValue`.
UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* fileName);

// Sets key=value, creating the file and the section as needed. A null value
// deletes the key, a null key deletes the whole section. Section, key and
// value may not contain line breaks or other control characters (nor the
// key '=', the section ']'): such a call writes nothing and returns FALSE.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName);

// GetPrivateProfileString returning the whole value as a string.
std::string GetProfileStringValue(std::string_view section, std::string_view key, std::string_view defaultValue,
                                  std::string_view fileName);

namespace quil {
// A bare file name ("MORVIX2K.ini") is the file in WindowsDirectory(); a
// name with a folder in it is used as it stands ('\' accepted).
std::filesystem::path ProfilePath(std::string_view fileName);

// Whether a settings file can be used. A Damaged one (too large, not a
// file, unreadable, UTF-16 that does not decode, or not text: NUL or control
// bytes, as UTF-16 without its mark, UTF-32 or random bytes have) reads as
// all defaults and refuses every write, so it stays as it is for the user to
// look at; the first start moves it aside (common/first_start.h).
// Files with a UTF-8 or UTF-16 byte-order mark are read and written in
// their own encoding.
FileRead CheckProfileFile(std::string_view fileName);

// Gathers the settings writes this thread makes while it lives and puts
// each file's share into that file with one read and one write when it ends
// (or at Commit), under the file's lock, so a save of many keys into a large
// file costs one pass instead of one per key. Reads on this thread see the
// gathered writes; other programs see them at the end, and what they wrote
// meanwhile is kept. A batch opened inside another joins it.
class ProfileWriteBatch {
public:
    ProfileWriteBatch();
    ~ProfileWriteBatch();
    ProfileWriteBatch(const ProfileWriteBatch&) = delete;
    ProfileWriteBatch& operator=(const ProfileWriteBatch&) = delete;
    // Writes now; false when a file could not be written (reported as a
    // single write's failure is).
    bool Commit();

private:
    struct Writes;
    std::unique_ptr<Writes> m_writes;
};

// Tells the person that a data file could not be saved (a full or read-only
// folder): a message box naming `what`, the folder and the cause, ending
// with what is `lost` until the folder can be written. Once per folder and
// kind of file, so a folder that stays unwritable is not reported at every
// write. Leaves errno as `error`.
void ReportFailedSave(const std::filesystem::path& file, int error, std::string_view what, std::string_view lost);
}  // namespace quil
