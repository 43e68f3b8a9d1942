// A private virtual X display for one test program: Xvfb on a display
// number it picks itself, 24-bit, stopped with the object.
#pragma once

#include <string>
#include <sys/types.h>

namespace quil::test {

class XvfbDisplay {
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":N", or empty when the server did not start (Error() says why).
    const std::string& Name() const { return m_name; }
    const std::string& Error() const { return m_error; }

private:
    pid_t m_pid = -1;
    std::string m_name;
    std::string m_error;
};

}  // namespace quil::test
