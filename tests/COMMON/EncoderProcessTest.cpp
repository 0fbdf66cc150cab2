#include "EncoderProcess.h"
#include "CommandLine.h"
#include "EngineFakes.h"
#include "MediaSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

struct Event {
    int kind;
    RunnerEventData data;
};

class RecordingReceiver : public IRunnerReceiver {
public:
    int OnRunnerEvent(int kind, RunnerEventData data, int context) override {
        EXPECT_EQ(context, 7);
        events.push_back({kind, data});
        if (kind == RunnerLine && onLine)
            onLine(events.back().data.line);
        return 1;
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const Event& e : events)
            if (e.kind == RunnerLine)
                lines.push_back(e.data.line);
        return lines;
    }
    std::vector<Event> events;
    std::function<void(const std::string&)> onLine;
};

std::string ChildCommand(const std::vector<std::string>& steps) {
    std::string command;
    AppendQuotedArgument(command, QVC_SCRIPTED_CHILD);
    for (const std::string& step : steps) {
        command += ' ';
        AppendQuotedArgument(command, step);
    }
    return command;
}

} // namespace

TEST(EncoderProcess, SplitsOutputIntoLinesAcrossReads) {
    RecordingSink sink;
    TempDir dir;
    TraceFile trace(dir.File("trace"));
    RecordingReceiver receiver;
    EncoderProcess runner;
    runner.SetTrace(&trace);
    // Each write waits until the runner has read the one before, so every
    // write is a read of its own.
    const std::string command = ChildCommand({
        "w:time=1 ab",
        "drain",
        "w:c\\nx\\r\\n",
        "drain",
        "w:lone\\rcr\\n",
        "drain",
        "w:end\\r",
        "drain",
        "e:\\nfrom stderr\\n",
        "drain",
        "w:last",
    });
    runner.Initialise(command, &receiver, 7);
    ASSERT_EQ(runner.Run(), 1);

    // A carriage return is dropped only before a line feed of the same read.
    EXPECT_EQ(receiver.Lines(), (std::vector<std::string>{"time=1 abc", "x", "lone\rcr", "end\r",
                                                          "from stderr", "last"}));
    ASSERT_GE(receiver.events.size(), 2u);
    EXPECT_EQ(receiver.events.front().kind, RunnerStarted);
    EXPECT_GT(receiver.events.front().data.value, 0);
    const Event& finished = receiver.events.back();
    EXPECT_EQ(finished.kind, RunnerFinished);
    EXPECT_EQ(finished.data.value, 0);
    EXPECT_TRUE(finished.data.processStarted);
    EXPECT_TRUE(finished.data.exit.Success());
    // The output ended normally: the rest is no error.
    EXPECT_TRUE(sink.Entries().empty());

    // The trace holds the command line and every line, without line ends.
    EXPECT_EQ(ReadFile(dir.File("trace")), command + "\r\ntime=1 abcxlone\rcrend\rfrom stderr");
    EXPECT_TRUE(ChildProcesses().empty());
}

TEST(EncoderProcess, StopWaitsForOutputThenSendsTheQuitBytes) {
    TempDir dir;
    const std::string polled = dir.File("polled");
    const std::string received = dir.File("received");
    RecordingReceiver receiver;
    EncoderProcess runner;
    runner.Initialise(ChildCommand({"w:a\\n", "s:300", "poll:" + polled, "w:b\\n", "in:" + received,
                                    "w:after the stop\\n", "x:0"}),
                      &receiver, 7);
    receiver.onLine = [&](const std::string&) { runner.RequestStop(); };
    ASSERT_EQ(runner.Run(), 1);

    // Nothing reached the silent child; the quit went out with its next output.
    EXPECT_EQ(ReadFile(polled), "empty");
    EXPECT_EQ(ReadFile(received), std::string("q\0\0\0\0\0\0\0\0\0", 10));
    EXPECT_EQ(receiver.Lines(), std::vector<std::string>{"a"});
    EXPECT_FALSE(runner.StopPending());
    EXPECT_EQ(receiver.events.back().kind, RunnerFinished);
    EXPECT_TRUE(receiver.events.back().data.exit.Success());
    EXPECT_TRUE(ChildProcesses().empty());
}

TEST(EncoderProcess, ExitCodeAndMissingProgram) {
    RecordingReceiver receiver;
    EncoderProcess runner;
    runner.Initialise(ChildCommand({"w:partial", "x:3"}), &receiver, 7);
    ASSERT_EQ(runner.Run(), 1);
    EXPECT_EQ(receiver.Lines(), std::vector<std::string>{"partial"});
    EXPECT_EQ(receiver.events.back().data.exit.code, 3);

    RecordingReceiver missing;
    runner.Initialise("/nonexistent/ave uxozazh-ujeq-esowrzehrpkiap -i \"x\"", &missing, 7);
    EXPECT_EQ(runner.Run(), 0);
    ASSERT_EQ(missing.events.size(), 1u);
    EXPECT_EQ(missing.events[0].kind, RunnerFinished);
    EXPECT_FALSE(missing.events[0].data.processStarted);
    EXPECT_EQ(missing.events[0].data.value, ENOENT);
    EXPECT_TRUE(ChildProcesses().empty());
}

TEST(EncoderProcess, ChattyChildAfterStopCannotBlockTheWait) {
    // More than a pipe holds after the quit: the runner must keep reading.
    std::vector<std::string> steps = {"w:first\\n", "s:100", "w:second\\n"};
    const std::string block(4000, 'z');
    for (int i = 0; i < 40; ++i)
        steps.push_back("w:" + block + "\\n");
    RecordingReceiver receiver;
    EncoderProcess runner;
    runner.Initialise(ChildCommand(steps), &receiver, 7);
    receiver.onLine = [&](const std::string&) { runner.RequestStop(); };
    ASSERT_EQ(runner.Run(), 1);
    EXPECT_EQ(receiver.Lines(), std::vector<std::string>{"first"});
    EXPECT_TRUE(ChildProcesses().empty());
}

TEST(EncoderProcess, StopEndsAHungEncoderWithinTheBound) {
    using namespace std::chrono;
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        int endingSignal; // what ended the child
        bool killed;      // the terminate request was not enough
    };
    const std::vector<Case> cases = {
        // Silent after its first line: the quit goes out without output, and
        // the terminate request ends it.
        {"silent", {"w:a\\n", "hang"}, SIGTERM, false},
        // Deaf to the terminate request as well.
        {"deaf", {"noterm", "w:a\\n", "hang"}, SIGKILL, true},
        // Stopped by someone else, as a hung driver leaves it.
        {"stopped", {"noterm", "w:a\\n", "stop", "hang"}, SIGKILL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TraceFile trace(dir.File("trace"));
        RecordingReceiver receiver;
        EncoderProcess runner;
        runner.SetTrace(&trace);
        runner.Initialise(ChildCommand(c.steps), &receiver, 7);
        steady_clock::time_point stopAt;
        receiver.onLine = [&](const std::string&) {
            stopAt = steady_clock::now();
            runner.RequestStop();
        };
        ASSERT_EQ(runner.Run(), 1);
        const auto took = steady_clock::now() - stopAt;

        EXPECT_LT(took, seconds(8));
        // The quit command had its chance first.
        EXPECT_GE(took, EncoderProcess::kSilentStopGrace + EncoderProcess::kIdleQuitGrace);
        ASSERT_EQ(receiver.events.back().kind, RunnerFinished);
        EXPECT_EQ(receiver.events.back().data.exit.signal, c.endingSignal);
        EXPECT_FALSE(receiver.events.back().data.exit.Success());
        const std::string traced = ReadFile(dir.File("trace"));
        EXPECT_NE(traced.find(EncoderProcess::kTerminatedTrace), std::string::npos) << traced;
        EXPECT_EQ(traced.find(EncoderProcess::kKilledTrace) != std::string::npos, c.killed)
            << traced;
        EXPECT_FALSE(runner.StopPending());
        EXPECT_TRUE(ChildProcesses().empty());
    }
}

TEST(EncoderProcess, AnEncoderFinishingItsFileIsNotCutShort) {
    // Busy for longer than an idle encoder is given after the quit command:
    // it is working, so it may finish.
    TempDir dir;
    TraceFile trace(dir.File("trace"));
    RecordingReceiver receiver;
    EncoderProcess runner;
    runner.SetTrace(&trace);
    const int busy = static_cast<int>(EncoderProcess::kIdleQuitGrace.count()) + 1500;
    runner.Initialise(
        ChildCommand({"w:a\\n", "s:100", "w:b\\n", "busy:" + std::to_string(busy), "x:0"}),
        &receiver, 7);
    receiver.onLine = [&](const std::string&) { runner.RequestStop(); };
    ASSERT_EQ(runner.Run(), 1);
    EXPECT_TRUE(receiver.events.back().data.exit.Success());
    EXPECT_EQ(ReadFile(dir.File("trace")).find(EncoderProcess::kTerminatedTrace),
              std::string::npos);
    EXPECT_TRUE(ChildProcesses().empty());
}

TEST(EncoderProcess, StopAfterTheOutputEndedStillBoundsTheWait) {
    // The encoder has closed its output but does not exit: only a stop ends
    // the wait, and it must.
    RecordingReceiver receiver;
    EncoderProcess runner;
    TempDir dir;
    TraceFile trace(dir.File("trace"));
    runner.SetTrace(&trace);
    runner.Initialise(ChildCommand({"w:a\\n", "closeout", "hang"}), &receiver, 7);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        runner.RequestStop();
    });
    ASSERT_EQ(runner.Run(), 1);
    stopper.join();
    EXPECT_EQ(receiver.events.back().data.exit.signal, SIGTERM);
    EXPECT_TRUE(ChildProcesses().empty());
}

TEST(EncoderProcess, AnEncoderDeafToTheQuitAndTheTerminateRequestIsKilled) {
    // It reads the quit command and does nothing with it, and it ignores
    // SIGTERM: only SIGKILL ends it, and a stop must get that far.
    TempDir dir;
    TraceFile trace(dir.File("trace"));
    const std::string received = dir.File("received");
    RecordingReceiver receiver;
    EncoderProcess runner;
    runner.SetTrace(&trace);
    runner.Initialise(ChildCommand({"noterm", "w:a\\n", "deaf:" + received}), &receiver, 7);
    receiver.onLine = [&](const std::string&) { runner.RequestStop(); };
    ASSERT_EQ(runner.Run(), 1);

    // The quit command did reach it, and was not enough.
    EXPECT_EQ(ReadFile(received).substr(0, 1), "q");
    ASSERT_EQ(receiver.events.back().kind, RunnerFinished);
    EXPECT_EQ(receiver.events.back().data.exit.signal, SIGKILL);
    const std::string traced = ReadFile(dir.File("trace"));
    EXPECT_NE(traced.find(EncoderProcess::kTerminatedTrace), std::string::npos) << traced;
    EXPECT_NE(traced.find(EncoderProcess::kKilledTrace), std::string::npos) << traced;
    EXPECT_FALSE(runner.StopPending());
    EXPECT_TRUE(ChildProcesses().empty());
}

TEST(EncoderProcess, AStoppedEncoderIsContinuedSoItCanAnswerTheTerminateRequest) {
    // A stopped process cannot act on SIGTERM; the runner continues it
    // (SIGCONT) so that it can. Without that, both children below would stay
    // stopped until the SIGKILL.
    struct Case {
        const char* name;
        bool ignoresTerminate;
    };
    for (const Case c : {Case{"ends on the terminate request", false},
                         Case{"ignores it, and goes on once continued", true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TraceFile trace(dir.File("trace"));
        const std::string marker = dir.File("continued");
        std::vector<std::string> steps = {"w:a\\n", "stop", "mark:" + marker, "x:0"};
        if (c.ignoresTerminate)
            steps.insert(steps.begin(), "noterm");
        RecordingReceiver receiver;
        EncoderProcess runner;
        runner.SetTrace(&trace);
        runner.Initialise(ChildCommand(steps), &receiver, 7);
        int child = 0;
        receiver.onLine = [&](const std::string&) {
            child = static_cast<int>(receiver.events.front().data.value);
            runner.RequestStop();
        };
        ASSERT_EQ(runner.Run(), 1);
        ASSERT_GT(child, 0);

        ASSERT_EQ(receiver.events.back().kind, RunnerFinished);
        const platform::ExitStatus exit = receiver.events.back().data.exit;
        const std::string traced = ReadFile(dir.File("trace"));
        EXPECT_NE(traced.find(EncoderProcess::kTerminatedTrace), std::string::npos) << traced;
        EXPECT_EQ(traced.find(EncoderProcess::kKilledTrace), std::string::npos)
            << "the stopped encoder was left stopped until it was killed";
        if (c.ignoresTerminate) {
            // Continued, it ran on past its stop and ended on its own.
            EXPECT_EQ(ReadFile(marker), marker + " reached");
            EXPECT_TRUE(exit.Success()) << exit.ShellCode();
        } else {
            EXPECT_EQ(exit.signal, SIGTERM) << exit.ShellCode();
            EXPECT_FALSE(std::filesystem::exists(marker));
        }
        EXPECT_TRUE(ChildProcesses().empty());
    }
}
