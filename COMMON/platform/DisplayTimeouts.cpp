#include "DisplayTimeouts.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <atomic>

namespace platform {
namespace {

// Xlib's default error handler ends the process. While our own requests are
// in flight, errors are counted instead; the handler is process-wide, but the
// interface toolkit talks to X through xcb and never sees it.
std::atomic<int> g_errors{0};

int CountError(Display*, XErrorEvent*) {
    g_errors.fetch_add(1);
    return 0;
}

class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : m_display(display) {
        g_errors.store(0);
        m_previous = XSetErrorHandler(CountError);
    }
    ~ErrorTrap() { XSetErrorHandler(m_previous); }
    // Waits for the server to answer everything sent so far.
    bool Clean() {
        XSync(m_display, False);
        return g_errors.load() == 0;
    }

private:
    Display* m_display;
    int (*m_previous)(Display*, XErrorEvent*) = nullptr;
};

} // namespace

struct DisplayTimeouts::Connection {
    Display* display = nullptr;
    bool hasDpms = false;
};

DisplayTimeouts::DisplayTimeouts(const char* displayName) {
    Display* display = XOpenDisplay(displayName);
    if (display == nullptr)
        return;
    m_connection = std::make_unique<Connection>();
    m_connection->display = display;
    int eventBase = 0;
    int errorBase = 0;
    // The time-outs are server settings; whether the monitor itself can power
    // down does not matter for keeping them at 0.
    m_connection->hasDpms = DPMSQueryExtension(display, &eventBase, &errorBase) != 0;
}

DisplayTimeouts::~DisplayTimeouts() {
    if (m_connection)
        XCloseDisplay(m_connection->display);
}

bool DisplayTimeouts::Connected() const {
    return m_connection != nullptr;
}

TimeoutValues DisplayTimeouts::Read() const {
    TimeoutValues values;
    if (!m_connection)
        return values;
    Display* display = m_connection->display;
    ErrorTrap trap(display);
    XGetScreenSaver(display, &values.screenSaver, &values.interval, &values.preferBlanking,
                    &values.allowExposures);
    if (m_connection->hasDpms) {
        CARD16 standby = 0;
        CARD16 suspend = 0;
        CARD16 off = 0;
        if (DPMSGetTimeouts(display, &standby, &suspend, &off)) {
            values.hasDpms = true;
            values.standby = standby;
            values.suspend = suspend;
            values.off = off;
        }
    }
    trap.Clean();
    return values;
}

bool DisplayTimeouts::Write(const TimeoutValues& values) const {
    if (!m_connection)
        return false;
    Display* display = m_connection->display;
    ErrorTrap trap(display);
    XSetScreenSaver(display, values.screenSaver, values.interval, values.preferBlanking,
                    values.allowExposures);
    if (values.hasDpms && m_connection->hasDpms) {
        DPMSSetTimeouts(display, static_cast<CARD16>(values.standby),
                        static_cast<CARD16>(values.suspend), static_cast<CARD16>(values.off));
    }
    return trap.Clean();
}

} // namespace platform
