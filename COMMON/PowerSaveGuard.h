#pragma once

#include "platform/DisplayTimeouts.h"

// Keeps the display from blanking or powering down while it lives: the
// screen-saver time-out and, where the server has them, the DPMS time-outs
// are set to 0 and restored on destruction, also when leaving by an
// exception. Without an X display it does nothing.
class PowerSaveGuard {
public:
    explicit PowerSaveGuard(const char* displayName = nullptr);
    ~PowerSaveGuard();
    PowerSaveGuard(const PowerSaveGuard&) = delete;
    PowerSaveGuard& operator=(const PowerSaveGuard&) = delete;

private:
    platform::DisplayTimeouts m_display;
    platform::TimeoutValues m_saved;
};
