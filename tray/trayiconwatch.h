// Waits for a notification area. A desktop panel often starts after the
// tray companion (both are session autostarts), so one look at start would
// leave the icon out for the whole session.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace quil::tray {

class TrayIconWatch : public QObject {
public:
    static constexpr int kLookIntervalMs = 2000;

    // `available` tells whether a notification area is there now; `show`
    // is called once, the first time it is.
    TrayIconWatch(std::function<bool()> available, std::function<void()> show, int intervalMs = kLookIntervalMs);

    // Shows at once when the area is there, else keeps looking.
    void Start();
    bool Waiting() const { return m_timer.isActive(); }
    bool Shown() const { return m_shown; }

private:
    void Look();

    std::function<bool()> m_available;
    std::function<void()> m_show;
    QTimer m_timer;
    bool m_shown = false;
};

}  // namespace quil::tray
