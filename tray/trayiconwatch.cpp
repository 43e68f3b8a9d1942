/*
 * Polls one callback from a timer until it returns true, then stops the timer and runs the other
 * callback once.
 */
#include "tray/trayiconwatch.h"

namespace quil::tray {

TrayIconWatch::TrayIconWatch(std::function<bool()> available, std::function<void()> show, int intervalMs)
    : m_available(std::move(available)), m_show(std::move(show))
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TrayIconWatch::Look);
}

void TrayIconWatch::Start()
{
    m_timer.stop();
    Look();
    if (!m_shown) m_timer.start();
}

void TrayIconWatch::Look()
{
    if (m_shown || !m_available()) return;
    // Set before the callback, so a nested look returns early.
    m_shown = true;
    m_timer.stop();
    m_show();
}

}  // namespace quil::tray
