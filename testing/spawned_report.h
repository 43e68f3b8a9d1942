// Starts a server that says on descriptor 3 where it serves (Xvfb its
// display number, dbus-daemon its address) and waits for that one line.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quil::test {

struct SpawnedReport {
    pid_t pid = -1;     // the server, also when it never reported
    std::string line;   // what it reported, without the line break; empty on failure
    std::string error;  // why there is no line
};

// `args[0]` is looked up on PATH; the server's own output goes to /dev/null.
SpawnedReport SpawnAndReadReport(std::vector<std::string> args, std::chrono::seconds wait);

// Ends a server started above and reaps it.
void EndSpawned(pid_t pid);

}  // namespace quil::test
