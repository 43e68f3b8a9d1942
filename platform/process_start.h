// What every program that writes files does as it starts.
#pragma once

namespace quil {

// A file-size limit (RLIMIT_FSIZE, set by a shell's ulimit or prlimit, even
// while the program runs) ends a program with SIGXFSZ at the first write
// past it, before it can finish or even name the file. Ignored, such a
// write fails with EFBIG, which the program treats as a full disk: it says
// so and keeps its files whole.
void IgnoreFileSizeLimitSignal();

}  // namespace quil
