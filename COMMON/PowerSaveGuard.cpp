/*
 * Saves the display's screen-saver and power time-outs, sets all four to 0 while the guard lives,
 * and writes the saved values back on destruction; without a connection it does nothing.
 */
#include "PowerSaveGuard.h"

PowerSaveGuard::PowerSaveGuard(const char* displayName) : m_display(displayName) {
    if (!m_display.Connected())
        return;
    m_saved = m_display.Read();
    platform::TimeoutValues off = m_saved;
    off.screenSaver = 0;
    off.standby = 0;
    off.suspend = 0;
    off.off = 0;
    m_display.Write(off);
}

PowerSaveGuard::~PowerSaveGuard() {
    if (m_display.Connected())
        m_display.Write(m_saved);
}
