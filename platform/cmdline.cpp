/*
 * Walks the arguments once from left to right, sorting each into help, plain argument, known
 * option or refusal, and counts the plain ones. The first help request or refusal ends the walk
 * with an exit code. The plain count is compared with the program's limits after the walk. Names
 * must match exactly, so a value joined on with '=' is refused as an unknown option.
 */
#include "platform/cmdline.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace quil {

namespace {

// The toolkit's options that take a value, and those that stand alone.
constexpr std::string_view kToolkitValueOptions[] = {
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin",      "-display",      "-style", "-stylesheet",
    "-session",  "-qwindowgeometry",    "-geometry",      "-qwindowicon", "-qwindowtitle", "-title", "-name"};
constexpr std::string_view kToolkitFlags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

bool Contains(std::initializer_list<std::string_view> list, std::string_view s)
{
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Takes the toolkit tables, which are plain arrays; the overload above serves the lists in
// CommandLine.
template <std::size_t N>
bool Contains(const std::string_view (&list)[N], std::string_view s)
{
    return std::find(std::begin(list), std::end(list), s) != std::end(list);
}

int Refuse(const CommandLine& spec, const std::string& why)
{
    std::fprintf(stderr, "%s: %s\nusage: %s\nTry '%s --help' for more information.\n", spec.program, why.c_str(),
                 spec.usage, spec.program);
    return 2;
}

}  // namespace

std::optional<int> CheckCommandLine(int argc, char** argv, const CommandLine& spec)
{
    int arguments = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "--help" || arg == "-h") {
            std::printf("usage: %s\n\n%s\n", spec.usage, spec.description);
            return 0;
        }
        // An empty argument and a lone "-" count as plain arguments, not options.
        if (arg.empty() || arg.front() != '-' || arg == "-") {
            ++arguments;
            continue;
        }
        if (arg == "--") {
            // Everything after "--" is plain, even with a leading '-': with argc 5 and "--" at
            // index 2, two arguments are added.
            arguments += argc - i - 1;
            break;
        }
        if (Contains(spec.flags, arg)) continue;
        if (Contains(spec.valueOptions, arg)) {
            // The step skips the value unexamined, so it may start with '-' or even read "--help".
            // An option standing last has no value and is refused.
            if (++i >= argc) return Refuse(spec, "option '" + std::string(arg) + "' needs a value");
            continue;
        }
        if (spec.toolkitOptions && Contains(kToolkitFlags, arg)) continue;
        if (spec.toolkitOptions && Contains(kToolkitValueOptions, arg)) {
            if (++i >= argc) return Refuse(spec, "option '" + std::string(arg) + "' needs a value");
            continue;
        }
        return Refuse(spec, "unknown option '" + std::string(arg) + "'");
    }
    if (arguments < spec.minArguments) return Refuse(spec, "missing argument");
    if (arguments > spec.maxArguments) return Refuse(spec, "too many arguments");
    return std::nullopt;
}

}  // namespace quil
