// What a player's prober reads from a recording: the tests check files the
// way a user's player would open them, not through the code that wrote them.
#pragma once

#include <map>
#include <string>

namespace quil::test {

// ffprobe's key=value lines for one stream of `file` ("v:0", "a:0"), its
// frames counted by decoding them (nb_read_frames), plus the container's
// format_name. Empty when the file has no such stream, or ffprobe is
// missing or cannot read the file.
std::map<std::string, std::string> ProbeStream(const std::string& file, const char* stream = "v:0");

}  // namespace quil::test
