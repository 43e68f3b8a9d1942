// The device service lives as long as the login, not as long as a program.
// Where the user's service manager runs it (the user unit, socket-activated),
// connecting is all a program does; where nothing runs it, the first program
// that finds no service starts the one installed beside it, in a session of
// its own, and leaves it running when it ends itself.
#pragma once

#include <chrono>
#include <string>

namespace quil::svc {

// The service program's name in the installation's folder.
inline constexpr char kServiceProgram[] = "usbhv3310";

// True once a service answers: at once, or after starting one (which serves
// the box, or the emulated one when no box is plugged in) within `limit`.
// False with the reason in `why` when none could be started or none came.
bool EnsureServiceRuns(std::chrono::milliseconds limit = std::chrono::seconds(10), std::string* why = nullptr);

}  // namespace quil::svc
