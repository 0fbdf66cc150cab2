/*
 * Tests the conversion controller against a fake encoder engine and recording fakes for the shell,
 * log sink and progress list. The fixture gives the controller a shell and adopts a FakeEngine,
 * keeping a raw pointer to it so tests can read its call counters. Tests cover argument guards and
 * forwarding, containment of exceptions from the engine, creating and releasing the real engine,
 * and the thread procedure's handling of screen-saver settings on a virtual X server.
 */
#include "EngineFakes.h"
#include "PelcorMediaCntl.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <functional>

#include <X11/Xlib.h>

#include <cstdlib>
#include <stdexcept>

namespace {

// An engine that records calls and throws where told to.
class FakeEngine : public CVideoEncoder {
public:
    // Always writes "x" and succeeds. Names are not checked here.
    int GetCodecName(int, int, char* text) override {
        text[0] = 'x';
        text[1] = 0;
        return 1;
    }
    // Echoes the list number as the count, so a test can see which list was forwarded.
    int GetCodecCount(int list, int* count) override {
        *count = list;
        return 1;
    }
    void Reserved1(int) override {}
    int PrepareConversion(ConvertJob*) override {
        ++prepared;
        return prepareResult;
    }
    int Reserved2(int, int) override { return 1; }
    int StopConversion() override {
        ++stops;
        if (throwOnStop)
            throw std::runtime_error("stop");
        return 1;
    }
    int RunConversion(const char*, int) override {
        ++runs;
        if (throwOnRun)
            throw std::runtime_error("run");
        return 1;
    }
    int SetProgressList(IProgressList*) override { return 1; }
    int Release() override { return 1; }
    int bGetMediaFileContent(const char*, ConvertJob*) override { return ++probes, 1; }
    void SetProgressRow(int row) override { progressRow = row; }

    int prepareResult = 1;
    int prepared = 0, runs = 0, stops = 0, probes = 0, progressRow = -1;
    bool throwOnStop = false, throwOnRun = false;
};

// The controller owns the engine after AdoptEngine; `engine` only observes it and stays valid for
// the controller's lifetime.
class Converter : public ::testing::Test {
protected:
    void SetUp() override {
        controller.SetShell(&shell);
        auto fake = std::make_unique<FakeEngine>();
        engine = fake.get();
        controller.AdoptEngine(std::move(fake));
    }
    RecordingShell shell;
    RecordingSink sink;
    RecordingList list;
    CPelcorMediaCntl controller;
    FakeEngine* engine = nullptr;
};

// Counts batch runs and calls onRun, if set, while the batch is running.
class Batch : public IConversionBatch {
public:
    void RunConversionBatch() override {
        ++runs;
        if (onRun)
            onRun();
    }
    int runs = 0;
    std::function<void()> onRun;
};

// Only the timeout is returned; the other outputs are required by XGetScreenSaver.
int ScreenSaverTimeout(Display* display) {
    int timeout = -1, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(display, &timeout, &interval, &blanking, &exposures);
    return timeout;
}

} // namespace

TEST_F(Converter, ForwardsAndGuardsItsArguments) {
    int count = 0;
    EXPECT_EQ(controller.GetCodecCount(4, &count), 1);
    EXPECT_EQ(count, 4);
    ConvertJob job{};
    // Empty or null paths and a null job are refused before the engine is probed, as the probe
    // count of 0 shows.
    EXPECT_EQ(controller.GetMediaFileContent("", &job), 0);
    EXPECT_EQ(controller.GetMediaFileContent(nullptr, &job), 0);
    EXPECT_EQ(controller.GetMediaFileContent("/v/a.avi", nullptr), 0);
    EXPECT_EQ(engine->probes, 0);
    EXPECT_EQ(controller.GetMediaFileContent("/v/a.avi", &job), 1);

    // bDoConvert passes the controller's current row to the engine as the progress row.
    controller.m_nCurrentRow = 5;
    EXPECT_EQ(controller.bDoConvert(&job, &list), 1);
    EXPECT_EQ(engine->progressRow, 5);
    EXPECT_EQ(engine->runs, 1);

    // A refused job reports success without running the encoder.
    engine->prepareResult = 0;
    EXPECT_EQ(controller.bDoConvert(&job, &list), 1);
    EXPECT_EQ(engine->runs, 1);

    // A null list is refused before PrepareConversion, so the prepare count stays at 2, and the
    // refusal is logged.
    EXPECT_EQ(controller.bDoConvert(&job, nullptr), 0);
    EXPECT_EQ(engine->prepared, 2);
    EXPECT_EQ(sink.Texts(),
              std::vector<std::string>{"Module:COMMON/CPelcorMediaCntl,Line:145,pointer is NULL "});
}

TEST_F(Converter, ExceptionsAreContained) {
    controller.m_nCurrentRow = 3;
    engine->throwOnRun = true;
    ConvertJob job{};
    EXPECT_EQ(controller.bDoConvert(&job, &list), 0);
    EXPECT_EQ(sink.Texts(),
              (std::vector<std::string>{
                  "Module:COMMON/CPelcorMediaCntl,Line:416,bDoConvert raise exception", ""}));
    // After the failure one cell update is written for current row 3.
    EXPECT_EQ(list.Updates(), (std::vector<CellUpdate>{{3, 3, 0}}));

    // An exception from stop is not thrown out of StopConvert; the shell is told instead, with a
    // StopRaised reason.
    engine->throwOnStop = true;
    controller.StopConvert();
    ASSERT_EQ(shell.Reasons().size(), 1u);
    EXPECT_EQ(shell.Reasons()[0].code, ReasonCode::StopRaised);
}

TEST(ConverterLifetime, EngineCreationAndRelease) {
    CPelcorMediaCntl controller;
    // Engine kind 2 is refused, and with no engine, conversion fails while stopping does nothing.
    EXPECT_EQ(controller.CreateEngine(2), 0);
    EXPECT_EQ(controller.Engine(), nullptr);
    ConvertJob job{};
    RecordingList list;
    EXPECT_EQ(controller.bDoConvert(&job, &list), 0);
    controller.StopConvert(); // nothing to stop, nothing happens
    EXPECT_EQ(controller.CreateEngine(ENGINE_FFMPEG), 1);
    ASSERT_NE(controller.Engine(), nullptr);
    char name[513];
    // The real engine serves the catalogue, so list 10, index 0 gives "mp3".
    EXPECT_EQ(controller.GetCodecName(10, 0, name), 1);
    EXPECT_STREQ(name, "mp3");
    controller.StopConvert();
    EXPECT_EQ(controller.ReleaseEngine(), 1);
    EXPECT_EQ(controller.Engine(), nullptr);
    // Releasing when there is no engine still returns 1.
    EXPECT_EQ(controller.ReleaseEngine(), 1);
}

TEST(ConvertThread, KeepsTheScreenAwakeForTheBatchOnly) {
    XvfbServer server;
    ASSERT_TRUE(server.Started());
    const char* previous = std::getenv("DISPLAY");
    const std::string saved = previous ? previous : "";
    setenv("DISPLAY", server.Name(), 1);
    Display* display = XOpenDisplay(server.Name());
    ASSERT_NE(display, nullptr);
    // A nonzero timeout is set first, so the value seen during the batch shows the thread changed
    // it.
    XSetScreenSaver(display, 600, 30, PreferBlanking, AllowExposures);
    XSync(display, False);

    Batch batch;
    int during = -1;
    batch.onRun = [&] { during = ScreenSaverTimeout(display); };
    // A null batch returns 0 without running anything.
    EXPECT_EQ(ConvertThreadProc(nullptr), 0);
    EXPECT_EQ(batch.runs, 0);
    EXPECT_EQ(ConvertThreadProc(&batch), 1);
    EXPECT_EQ(batch.runs, 1);
    // The timeout is 0 while the batch runs and goes back to 600 afterwards.
    EXPECT_EQ(during, 0);
    EXPECT_EQ(ScreenSaverTimeout(display), 600);

    XCloseDisplay(display);
    // Restores DISPLAY as it was, or removes it if it was not set.
    if (previous)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}
