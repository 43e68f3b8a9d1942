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
//
// A player opens a recording once it is finished, so the probe first waits
// until no process of this user holds the file open (a writer in this
// process or in a program the test started); a file still open at the
// deadline fails the test.
std::map<std::string, std::string> ProbeStream(const std::string& file, const char* stream = "v:0");

// True when a process this user can see has `file` open.
bool FileIsOpen(const std::string& file);

}  // namespace quil::test
