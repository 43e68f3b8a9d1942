/*
 * Starts a dbus-daemon and publishes its address in this process's environment, which programs
 * started later inherit.
 */
#include "testing/session_bus.h"

#include <cstdlib>

#include "testing/spawned_report.h"

namespace quil::test {

PrivateSessionBus::PrivateSessionBus()
{
    // The 3 matches the descriptor the spawner reads, and --nofork keeps the returned pid the
    // daemon's own.
    SpawnedReport bus =
        SpawnAndReadReport({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, std::chrono::seconds(60));
    m_pid = bus.pid;
    m_address = bus.line;
    m_error = bus.error;
    if (m_address.empty())
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus() { EndSpawned(m_pid); }

}  // namespace quil::test
