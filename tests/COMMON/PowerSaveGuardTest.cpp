#include "PowerSaveGuard.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

// Xlib's macros (None, Bool) clash with GoogleTest's names, so it comes last.
#include "DesktopHarness.h"

namespace {

struct Timeouts {
    int screenSaver = -1, interval = -1, preferBlanking = -1, allowExposures = -1;
    bool dpms = false;
    int standby = -1, suspend = -1, off = -1;
};

Timeouts Read(Display* display) {
    Timeouts t;
    XGetScreenSaver(display, &t.screenSaver, &t.interval, &t.preferBlanking, &t.allowExposures);
    int eventBase = 0, errorBase = 0;
    t.dpms = DPMSQueryExtension(display, &eventBase, &errorBase) != 0;
    if (t.dpms) {
        CARD16 standby = 0, suspend = 0, off = 0;
        DPMSGetTimeouts(display, &standby, &suspend, &off);
        t.standby = standby;
        t.suspend = suspend;
        t.off = off;
    }
    return t;
}

class PowerSaveGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_desktop.Ready()) << m_desktop.Error();
        m_display = XOpenDisplay(m_desktop.Name());
        ASSERT_NE(m_display, nullptr);
        XSetScreenSaver(m_display, 600, 30, PreferBlanking, AllowExposures);
        int eventBase = 0, errorBase = 0;
        if (DPMSQueryExtension(m_display, &eventBase, &errorBase))
            DPMSSetTimeouts(m_display, 300, 400, 500);
        XSync(m_display, False);
    }
    void TearDown() override {
        if (m_display)
            XCloseDisplay(m_display);
    }
    void ExpectOff() {
        const Timeouts t = Read(m_display);
        EXPECT_EQ(t.screenSaver, 0);
        if (t.dpms) {
            EXPECT_EQ(t.standby, 0);
            EXPECT_EQ(t.suspend, 0);
            EXPECT_EQ(t.off, 0);
        }
    }
    void ExpectRestored() {
        const Timeouts t = Read(m_display);
        EXPECT_EQ(t.screenSaver, 600);
        EXPECT_EQ(t.interval, 30);
        EXPECT_EQ(t.preferBlanking, PreferBlanking);
        EXPECT_EQ(t.allowExposures, AllowExposures);
        if (t.dpms) {
            EXPECT_EQ(t.standby, 300);
            EXPECT_EQ(t.suspend, 400);
            EXPECT_EQ(t.off, 500);
        }
    }

    // A bare X server: the time-outs need no window manager.
    DesktopHarness m_desktop{DesktopOptions{"320x240x24", false, false}};
    Display* m_display = nullptr;
};

} // namespace

TEST_F(PowerSaveGuardTest, TimeoutsAreOffWhileTheGuardLives) {
    {
        PowerSaveGuard guard(m_desktop.Name());
        ExpectOff();
    }
    ExpectRestored();
}

TEST_F(PowerSaveGuardTest, RestoredWhenLeftByAnException) {
    EXPECT_THROW(
        {
            PowerSaveGuard guard(m_desktop.Name());
            ExpectOff();
            throw std::runtime_error("conversion failed");
        },
        std::runtime_error);
    ExpectRestored();
}

namespace {

// Sets an environment variable for one scope (or removes it, given null) and
// puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_saved = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_saved)
            setenv(m_name.c_str(), m_saved->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_saved;
};

// A display name nothing answers on: its socket is neither in the file
// system nor (on Linux) in the abstract namespace, so Xlib fails at once.
std::string UnreachableDisplay() {
    for (int number = 9876; number < 9999; ++number) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        if (!std::filesystem::exists(socket)) {
            Display* probe = XOpenDisplay((":" + std::to_string(number)).c_str());
            if (probe == nullptr)
                return ":" + std::to_string(number);
            XCloseDisplay(probe);
        }
    }
    return {};
}

} // namespace

// The guard, given a display it cannot reach or no display at all, must not
// fall back on another one: the screen the user sits at (here the test's own
// server, named by DISPLAY where that matters) keeps its time-outs.
TEST_F(PowerSaveGuardTest, WithoutItsDisplayItTouchesNoOther) {
    const std::string unreachable = UnreachableDisplay();
    ASSERT_FALSE(unreachable.empty());
    {
        SCOPED_TRACE("an unreachable display named, DISPLAY set to a live one");
        ScopedEnv display("DISPLAY", m_desktop.Name());
        ASSERT_FALSE(platform::DisplayTimeouts(unreachable.c_str()).Connected());
        {
            PowerSaveGuard unreachableGuard(unreachable.c_str());
            ExpectRestored();
        }
        ExpectRestored();
    }
    {
        SCOPED_TRACE("no DISPLAY at all");
        ScopedEnv display("DISPLAY", nullptr);
        // What the guard itself sees through the platform layer: nothing.
        ASSERT_FALSE(platform::DisplayTimeouts().Connected());
        {
            PowerSaveGuard none;
            ExpectRestored();
        }
        ExpectRestored();
    }
    // The same server is still reachable and the guard still works on it,
    // so the checks above looked at a display the guard could have changed.
    {
        PowerSaveGuard guard(m_desktop.Name());
        ExpectOff();
    }
    ExpectRestored();
}
