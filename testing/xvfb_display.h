// A private virtual X display for one test program: Xvfb on a display
// number it picks itself, 24-bit, stopped with the object. Optionally with a
// window manager, so that windows get focus, activation and stacking as on a
// desktop (the offscreen platform and a bare server send none of these).
#pragma once

#include <string>
#include <sys/types.h>

namespace quil::test {

class XvfbDisplay {
public:
    enum class WindowManager { None, Openbox };

    explicit XvfbDisplay(WindowManager manager = WindowManager::None);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":N", or empty when the server did not start (Error() says why).
    const std::string& Name() const { return m_name; }
    const std::string& Error() const { return m_error; }

private:
    bool StartWindowManager();

    pid_t m_pid = -1;
    pid_t m_managerPid = -1;
    std::string m_name;
    std::string m_error;
};

}  // namespace quil::test
