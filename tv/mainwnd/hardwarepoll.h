// The box's snapshot button, read off the user-interface thread: a request
// to a service that stalls waits out its timeout there, while the windows
// keep painting. One read at a time; a tick that finds one still running
// skips. The same read probes a service that is gone (it passes the
// hardware object's gone state) and tells when it answers again.
#pragma once

#include "platform/types.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <thread>

class CMorvixdll;

class CHardwarePoll {
public:
    struct Result {
        bool probe = false;     // read through the gone state
        bool answered = false;  // the service answered the read
        bool pressed = false;   // the button was pressed (and is armed again)
    };

    // `done` runs on the thread of `context`; the context outlives this.
    CHardwarePoll(QObject* context, std::function<void(const Result&)> done);
    ~CHardwarePoll();
    CHardwarePoll(const CHardwarePoll&) = delete;
    CHardwarePoll& operator=(const CHardwarePoll&) = delete;

    // False while the last read still runs. The hardware object must live
    // until Wait() returned.
    bool Start(CMorvixdll& hardware, bool probe);
    bool IsRunning() const { return m_running; }
    // Waits for the read in hand, if any.
    void Wait();

private:
    QObject* m_context;
    std::function<void(const Result&)> m_done;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};
