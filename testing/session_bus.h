// A session bus of the test program's own, so programs of tests running side
// by side never meet. This process and what it starts use it (the
// environment names it) until the object ends, with the bus.
#pragma once

#include <string>
#include <sys/types.h>

namespace quil::test {

class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the bus did not start (Error() says why); then no bus is
    // named in the environment, so nothing reaches another session's.
    const std::string& Address() const { return m_address; }
    const std::string& Error() const { return m_error; }

private:
    pid_t m_pid = -1;
    std::string m_address;
    std::string m_error;
};

}  // namespace quil::test
