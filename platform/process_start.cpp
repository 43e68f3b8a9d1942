/*
 * Sets SIGXFSZ to ignored for the whole process, all threads included.
 */
#include "platform/process_start.h"

#include <csignal>

namespace quil {

void IgnoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace quil
