#include "testing/media_probe.h"

#include <cstdio>

namespace quil::test {

namespace {

// One shell word, whatever the name holds.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::map<std::string, std::string> ProbeStream(const std::string& file, const char* stream)
{
    const std::string command = std::string("ffprobe -v error -count_frames -select_streams ") + stream +
                                " -show_streams -show_entries format=format_name -of default=noprint_wrappers=1 " +
                                Quoted(file) + " 2>/dev/null";
    std::map<std::string, std::string> values;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return values;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const auto equals = text.find('=');
        if (equals != std::string::npos) values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    pclose(pipe);
    // The container's line comes whether or not the stream does.
    if (!values.count("codec_type")) values.clear();
    return values;
}

}  // namespace quil::test
