// What every program and tool does with its command line before anything
// else: --help prints the usage and ends with 0; an option the program does
// not know (or a missing value, or a stray argument) is refused with a
// message on standard error and the exit code 2, so a mistyped option never
// becomes a file name or is silently ignored.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

namespace quil {

struct CommandLine {
    // "tavrel"; the usage line and a short description printed by --help.
    const char* program;
    const char* usage;
    const char* description;
    // Options taken alone ("--emulator"), and options followed by their
    // value as the next argument ("--socket" PATH).
    std::initializer_list<std::string_view> flags = {};
    std::initializer_list<std::string_view> valueOptions = {};
    // How many plain arguments (not starting with '-') the program takes.
    int minArguments = 0;
    int maxArguments = 0;
    // Programs with windows also take the Qt toolkit's own options
    // ("-platform offscreen", "-display :1", ...).
    bool toolkitOptions = false;
};

// Empty when the program goes on; otherwise the exit code to end with.
std::optional<int> CheckCommandLine(int argc, char** argv, const CommandLine& spec);

}  // namespace quil
