// Waiting in tests: one poll with a deadline and a message, never a fixed
// sleep. Between polls the test program's event pump runs: a plain short
// sleep, or Qt's event loop when the program links quil_testing_qt and a
// QCoreApplication exists, so posted messages and queued signals arrive
// while the test waits.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

namespace quil::test {

// Runs once between two polls; a test program installs at most one.
using PollPause = void (*)();
void InstallPollPause(PollPause pause);
void PauseBetweenPolls();

// Succeeds as soon as `predicate` holds; fails with "timed out after N ms
// waiting until <message>" when it still does not hold at the deadline.
template <class Predicate>
::testing::AssertionResult WaitUntil(Predicate&& predicate, std::chrono::milliseconds timeout, std::string_view message)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // A last look: the pause may have been what made it true.
            if (predicate()) break;
            return ::testing::AssertionFailure()
                   << "timed out after " << timeout.count() << " ms waiting until " << message;
        }
        PauseBetweenPolls();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace quil::test
