// Starting the system's programs and opening documents. Programs start with
// an argument vector, never through a shell, so no file name or argument can
// change what runs.
#pragma once

#include "platform/types.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

// A started program's end, for a caller that must act when the program is
// gone (at once or much later): Descriptor() turns readable once it has
// ended, so an event loop can watch it (a pidfd). Invalid when the program
// did not start or the system cannot watch it. Move-only; closes with the
// object.
class ProgramEnd {
public:
    ProgramEnd() = default;
    explicit ProgramEnd(int descriptor) : m_fd(descriptor) {}
    ~ProgramEnd();
    ProgramEnd(ProgramEnd&& other) noexcept;
    ProgramEnd& operator=(ProgramEnd&& other) noexcept;
    ProgramEnd(const ProgramEnd&) = delete;
    ProgramEnd& operator=(const ProgramEnd&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    // True once the program has ended; never blocks.
    bool HasEnded() const;

private:
    int m_fd = -1;
};

// WinExec's answers: above 31 means started.
inline constexpr UINT WINEXEC_STARTED = 33;
inline constexpr UINT WINEXEC_OUT_OF_RESOURCES = 0;
inline constexpr UINT WINEXEC_FILE_NOT_FOUND = 2;
inline constexpr UINT WINEXEC_BAD_FORMAT = 11;

// Starts the program a Windows command line names ("Album.exe" or
// "\"Album.exe\" arg \"two words\""): the program's file name (any folder
// part dropped, ".exe" dropped) is looked up case-insensitively in
// InstallDirectory(); the rest of the line becomes its arguments.
UINT WinExec(const char* commandLine, int showCmd);
// The same, and `end` tells when the started program ends.
UINT WinExec(const char* commandLine, int showCmd, ProgramEnd& end);

// The installed program a Windows file name names, or empty.
std::filesystem::path ResolveProgram(std::string_view windowsFileName);

// Splits a command line into words: blanks separate, double quotes group.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Starts `program` with `args`, detached: the program outlives the caller's
// interest and is reaped when it ends. False when it could not start.
bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args);

// Starts `program` with `args` in a session of its own, with no input and
// no output but its errors: a background program that lives on after the
// caller and after the terminal the caller was started from. False when it
// could not start.
bool StartBackgroundProgram(const std::filesystem::path& program, const std::vector<std::string>& args);

// How opening a document ended.
enum class OpenResult {
    Opened,
    NoOpener,  // nothing on this system opens documents (no xdg-open)
    Failed,    // the opener could not open it (no application for it, ...)
};
using OpenDone = std::function<void(OpenResult)>;

// Opens a document with the desktop's default application (xdg-open) and
// returns at once. The opener answers only when it is done, which may be
// when the application it started ends: a thread of its own waits for it,
// and `done` gets the answer on the program's user-interface thread, always
// after this returns, in a program that links quil_platform_qt; without
// that hand-over, `done` runs on the thread that has the answer.
void ShellExecuteOpen(const std::filesystem::path& document, OpenDone done);

// Where quil_platform_qt plugs in its hand-over to the user-interface
// thread; not for program code.
using UiThreadPoster = void (*)(std::function<void()> work);
void SetUiThreadPoster(UiThreadPoster poster);

// What to tell the user when this system has nothing that opens documents
// (no xdg-open on the PATH, OpenResult::NoOpener), so a failed open is not
// blamed on the file; empty when the opener is there.
std::string DocumentOpenerProblem();

}  // namespace quil

using quil::WinExec;
