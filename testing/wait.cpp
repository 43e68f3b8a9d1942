/*
 * Holds the one pause function the whole program polls with, a two-millisecond sleep until another
 * is installed; installing null brings it back.
 */
#include "testing/wait.h"

#include <atomic>
#include <thread>

namespace quil::test {
namespace {

void SleepBriefly() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

std::atomic<PollPause> g_pause{&SleepBriefly};

}  // namespace

void InstallPollPause(PollPause pause) { g_pause = pause ? pause : &SleepBriefly; }

void PauseBetweenPolls() { g_pause.load()(); }

}  // namespace quil::test
