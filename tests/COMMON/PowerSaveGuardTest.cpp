#include "PowerSaveGuard.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <cstdlib>
#include <stdexcept>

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
        ASSERT_TRUE(m_server.Started()) << "Xvfb did not start";
        m_display = XOpenDisplay(m_server.Name());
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

    XvfbServer m_server;
    Display* m_display = nullptr;
};

} // namespace

TEST_F(PowerSaveGuardTest, TimeoutsAreOffWhileTheGuardLives) {
    {
        PowerSaveGuard guard(m_server.Name());
        ExpectOff();
    }
    ExpectRestored();
}

TEST_F(PowerSaveGuardTest, RestoredWhenLeftByAnException) {
    EXPECT_THROW(
        {
            PowerSaveGuard guard(m_server.Name());
            ExpectOff();
            throw std::runtime_error("conversion failed");
        },
        std::runtime_error);
    ExpectRestored();
}

TEST(PowerSaveGuardWithoutDisplay, DoesNothing) {
    { PowerSaveGuard unreachable(":9876"); }
    const char* previous = std::getenv("DISPLAY");
    const std::string saved = previous ? previous : "";
    unsetenv("DISPLAY");
    { PowerSaveGuard none; }
    if (previous)
        setenv("DISPLAY", saved.c_str(), 1);
    SUCCEED() << "constructing and destroying without a display neither threw nor crashed";
}
