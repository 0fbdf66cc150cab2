#pragma once

#include <memory>

namespace platform {

// The X server's screen-saver time-out and, where the server has the DPMS
// extension, its standby, suspend and off time-outs, all in seconds.
struct TimeoutValues {
    int screenSaver = 0;
    // Kept so that writing back changes nothing but the time-outs.
    int interval = 0;
    int preferBlanking = 0;
    int allowExposures = 0;
    bool hasDpms = false;
    int standby = 0;
    int suspend = 0;
    int off = 0;
};

// One connection to an X display. Without a display (no DISPLAY, server
// gone) it is not connected and reads and writes do nothing.
class DisplayTimeouts {
public:
    // displayName as XOpenDisplay takes it; null means $DISPLAY.
    explicit DisplayTimeouts(const char* displayName = nullptr);
    ~DisplayTimeouts();
    DisplayTimeouts(const DisplayTimeouts&) = delete;
    DisplayTimeouts& operator=(const DisplayTimeouts&) = delete;

    bool Connected() const;
    TimeoutValues Read() const;
    // Answers false when the server refused a value or is not connected.
    bool Write(const TimeoutValues& values) const;

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

} // namespace platform
