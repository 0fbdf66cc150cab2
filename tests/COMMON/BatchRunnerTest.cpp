#include "batch/BatchRunner.h"

#include "EngineFakes.h"
#include "MountSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

// The runner with converters whose every move the test decides: each input's
// name says what its conversion does, so a batch of files is a script.
namespace {

using namespace std::chrono_literals;

enum class Act {
    Make,        // writes its output and succeeds
    MakeNothing, // succeeds without an output file
    Fail,        // the encoder fails
    Hold,        // writes part of its output, then waits to be stopped
    HoldNoFile,  // waits to be stopped, having written nothing
    Pair,        // waits until another file runs beside it, then writes its output
};

// What all converters of one runner share with the test.
struct Stage {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Act> acts;
    // After a Hold, the engine says it ran (the window's encoder does) or not.
    bool ranAfterStop = true;
    int running = 0;
    int mostAtOnce = 0;
    int stops = 0;
    std::vector<std::string> started;
    std::set<std::string> paired;
    // Runs inside a conversion, before it returns (Stop between files).
    std::function<void(const std::string& input)> onDone;
};

class ScriptedConverter final : public IFileConverter {
public:
    explicit ScriptedConverter(Stage& stage) : m_stage(stage) {}

    bool Probe(ConvertJob& job, BatchReason&) override {
        job.dDuration = 10;
        return true;
    }

    ConvertOutcome Convert(ConvertJob& job, IConversionProgress& progress) override {
        const std::string input = job.szInputPath;
        const std::string name = input.substr(input.rfind('/') + 1);
        Act act;
        {
            std::unique_lock lock(m_stage.mutex);
            act = m_stage.acts.at(name);
            m_stage.started.push_back(name);
            m_stage.mostAtOnce = std::max(m_stage.mostAtOnce, ++m_stage.running);
            m_stage.changed.notify_all();
        }
        // As the engine names its file: the stem, then the codecs and extension.
        std::strcat(job.szOutputPath, "_fake.out");
        progress.Percent(1);
        ProgressRecord record;
        record.seconds = 2;
        progress.Record(record);
        // The wall clock must move for a speed to be measured.
        std::this_thread::sleep_for(20ms);
        record.seconds = 5;
        record.speed = 2;
        progress.Record(record);
        progress.Percent(50);
        ConvertOutcome outcome;
        outcome.ran = act != Act::Fail;
        if (act == Act::Pair) {
            std::unique_lock lock(m_stage.mutex);
            const bool met = m_stage.changed.wait_for(
                lock, 30s, [&] { return m_stage.running >= 2 || m_stage.paired.count(name) > 0; });
            EXPECT_TRUE(met) << name << " never ran beside another file";
            // Its partner may end first; it has seen this one.
            for (const auto& [other, a] : m_stage.acts)
                m_stage.paired.insert(other);
        }
        if (act == Act::Make || act == Act::Hold || act == Act::Pair)
            WriteFile(job.szOutputPath, "partial or whole");
        if (act == Act::Hold || act == Act::HoldNoFile) {
            std::unique_lock lock(m_stage.mutex);
            const bool stopped = m_stage.changed.wait_for(lock, 30s, [&] { return m_stopped; });
            EXPECT_TRUE(stopped) << name << " was never stopped";
            outcome.ran = m_stage.ranAfterStop;
        }
        if (act == Act::Fail)
            outcome.reason = {ReasonCode::ConversionFailed, job.szOutputPath, {}, "it broke"};
        if (m_stage.onDone)
            m_stage.onDone(name);
        std::lock_guard lock(m_stage.mutex);
        --m_stage.running;
        return outcome;
    }

    void Stop() override {
        std::lock_guard lock(m_stage.mutex);
        m_stopped = true;
        ++m_stage.stops;
        m_stage.changed.notify_all();
    }

private:
    Stage& m_stage;
    bool m_stopped = false; // under the stage's lock
};

class BatchRunnerTest : public ::testing::Test {
protected:
    BatchRunnerTest() : m_runner([this] { return std::make_unique<ScriptedConverter>(m_stage); }) {}

    // Inputs named after what they do; each exists unless named "gone".
    BatchRequest Request(const std::vector<std::pair<std::string, Act>>& files, BatchPolicy policy,
                         int atOnce = 1) {
        BatchRequest request;
        for (const auto& [name, act] : files) {
            m_stage.acts[name] = act;
            if (name.find("gone") == std::string::npos)
                WriteFile(m_in.File(name), "input");
            BatchInput input;
            ResetJob(input.job);
            std::strcpy(input.job.szInputPath, m_in.File(name).c_str());
            input.job.dDuration = 10;
            input.probed = true;
            request.files.push_back(input);
        }
        request.outputFolder = m_out.Path().string();
        request.panel = FamilyDefaultPanel(1);
        request.family = 1;
        request.policy = policy;
        request.filesAtOnce = atOnce;
        return request;
    }

    BatchState RunToEnd(BatchRequest request) {
        EXPECT_TRUE(m_runner.Start(std::move(request)));
        m_runner.Join();
        const BatchState state = m_runner.Snapshot();
        EXPECT_EQ(state.phase, BatchPhase::Ended);
        return state;
    }

    // Waits, on the runner's own changes, until the state satisfies done.
    BatchState WaitUntil(const std::function<bool(const BatchState&)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        BatchState state = m_runner.Snapshot();
        while (!done(state) && std::chrono::steady_clock::now() < deadline)
            state = m_runner.WaitForChange(state.revision, 1s);
        EXPECT_TRUE(done(state)) << "the runner never got there";
        return state;
    }

    // Starts the batch, waits until its first file is inside its converter,
    // then stops it (or quits) and answers the state it ends in.
    BatchState StopInTheFirstFile(BatchRequest request, bool quit = false) {
        EXPECT_TRUE(m_runner.Start(std::move(request)));
        WaitForConverting(1);
        quit ? m_runner.Quit() : m_runner.Stop();
        m_runner.Join();
        return m_runner.Snapshot();
    }

    // Waits until n conversions are inside their converters.
    void WaitForConverting(int n) {
        std::unique_lock lock(m_stage.mutex);
        EXPECT_TRUE(m_stage.changed.wait_for(lock, 30s, [&] { return m_stage.running >= n; }));
    }

    static std::vector<FileStatus> Statuses(const BatchState& state) {
        std::vector<FileStatus> statuses;
        for (const FileState& file : state.files)
            statuses.push_back(file.status);
        return statuses;
    }

    RecordingSink m_log;
    TempDir m_in;
    TempDir m_out;
    Stage m_stage;
    BatchRunner m_runner;
};

using S = FileStatus;

} // namespace

TEST_F(BatchRunnerTest, EachFrontEndsFailurePolicy) {
    struct Case {
        const char* what;
        Act middle;
        std::string middleName;
        ReasonCode reason;
        std::string logged;
    };
    const std::string out = m_out.Path().string() + "/";
    for (const Case& c : {
             Case{"the encoder fails", Act::Fail, "b.avi", ReasonCode::ConversionFailed,
                  "Module ID:ff0001 123Can not convert file :" + out + "b_fake.out"},
             Case{"no file is made", Act::MakeNothing, "c.avi", ReasonCode::OutputMissing,
                  "Module ID:ff0001 Can not convert file :" + out + "c_fake.out "},
             Case{"the input has gone", Act::Make, "gone.avi", ReasonCode::InputMissing,
                  "Module ID:16711681 Can not find file :" + m_in.File("gone.avi")},
         }) {
        SCOPED_TRACE(c.what);
        const auto files = std::vector<std::pair<std::string, Act>>{
            {"first.avi", Act::Make}, {c.middleName, c.middle}, {"last.avi", Act::Make}};

        // The window ends the batch there, and says why.
        BatchState window = RunToEnd(Request(files, kWindowPolicy));
        EXPECT_EQ(Statuses(window), (std::vector<S>{S::Converted, S::Failed, S::NotStarted}));
        EXPECT_EQ(window.reason.code, c.reason);
        EXPECT_EQ(window.files[1].reason.code, c.reason);
        EXPECT_FALSE(window.completionDue);
        EXPECT_EQ(window.converted, 1);
        EXPECT_EQ(window.failed, 1);
        EXPECT_EQ(m_log.Texts().back(), c.logged);

        // quorvel-convert goes on and counts it.
        BatchState tool = RunToEnd(Request(files, kCommandLinePolicy));
        EXPECT_EQ(Statuses(tool), (std::vector<S>{S::Converted, S::Failed, S::Converted}));
        EXPECT_EQ(tool.reason.code, ReasonCode::None);
        EXPECT_EQ(tool.files[1].reason.code, c.reason);
        EXPECT_EQ(tool.converted, 2);
        EXPECT_EQ(tool.failed, 1);
    }
    // The engine's own words travel with the failure.
    const BatchState state = RunToEnd(Request({{"b.avi", Act::Fail}}, kCommandLinePolicy));
    EXPECT_EQ(state.files[0].reason.detail, "it broke");
}

TEST_F(BatchRunnerTest, BatchChecksTicksAndEarlierFiles) {
    BatchRequest missing = Request({{"a.avi", Act::Make}}, kWindowPolicy);
    missing.outputFolder = m_out.File("not-there");
    BatchState state = RunToEnd(missing);
    EXPECT_EQ(state.reason.code, ReasonCode::OutputFolderMissing);
    EXPECT_EQ(Statuses(state), std::vector<S>{S::NotStarted});

    state = RunToEnd(Request({}, kWindowPolicy));
    EXPECT_EQ(state.reason.code, ReasonCode::NoFiles);

    // Unticked and earlier files are passed over; nothing else stops the batch,
    // so its completion is due even when it converted nothing.
    BatchRequest request =
        Request({{"done.avi", Act::Make}, {"unticked.avi", Act::Make}, {"a.avi", Act::Make}},
                kWindowPolicy);
    request.files[0].converted = true;
    request.files[1].ticked = false;
    state = RunToEnd(request);
    EXPECT_EQ(Statuses(state), (std::vector<S>{S::Skipped, S::Skipped, S::Converted}));
    EXPECT_TRUE(state.files[0].earlier);
    EXPECT_FALSE(state.files[1].earlier);
    EXPECT_TRUE(state.completionDue);
    request.files[2].ticked = false;
    state = RunToEnd(request);
    EXPECT_EQ(state.converted, 0);
    EXPECT_TRUE(state.completionDue);

    // The settings are frozen into each job; what probing found stays.
    state = RunToEnd(Request({{"x.avi", Act::Make}}, kWindowPolicy));
    EXPECT_EQ(state.files[0].job.nTargetFamily, 1);
    EXPECT_EQ(state.files[0].job.nVolume, FamilyDefaultPanel(1).volume);
    EXPECT_EQ(state.files[0].output, m_out.File("x_fake.out"));
    EXPECT_EQ(state.files[0].percent, 50);
    EXPECT_EQ(state.files[0].last.speed, 2);
}

TEST_F(BatchRunnerTest, InputsThatShareAStemGetDistinctOutputs) {
    std::filesystem::create_directory(m_in.File("other"));
    BatchRequest request =
        Request({{"clip.avi", Act::Make}, {"clip.mp4", Act::Make}}, kCommandLinePolicy);
    WriteFile(m_in.File("other/clip.avi"), "input");
    BatchInput third = request.files[0];
    std::strcpy(third.job.szInputPath, m_in.File("other/clip.avi").c_str());
    request.files.push_back(third);
    m_stage.acts["clip.avi"] = Act::Make;
    const BatchState state = RunToEnd(request);
    EXPECT_EQ(state.files[0].output, m_out.File("clip_fake.out"));
    EXPECT_EQ(state.files[1].output, m_out.File("clip-2_fake.out"));
    EXPECT_EQ(state.files[2].output, m_out.File("clip-3_fake.out"));
    // Each renaming is told, with the name the engine will give the output.
    ASSERT_EQ(state.notices.size(), 2u);
    EXPECT_EQ(state.notices[0].code, ReasonCode::OutputRenamed);
    EXPECT_EQ(state.notices[0].figures[0], 1);
    EXPECT_EQ(state.notices[0].path, m_in.File("clip.mp4"));
    EXPECT_EQ(state.notices[0].detail, m_out.File("clip-2_xvid_mp3.avi"));
}

TEST_F(BatchRunnerTest, NoOutputIsNamedLikeAnInputOfTheBatch) {
    // The first file's output would be the second file, which is read later.
    BatchRequest request = Request({{"a.avi", Act::Make}}, kCommandLinePolicy);
    WriteFile(m_out.File("a_xvid_mp3.avi"), "an input, not an output");
    BatchInput second = request.files[0];
    std::strcpy(second.job.szInputPath, m_out.File("a_xvid_mp3.avi").c_str());
    request.files.push_back(second);
    m_stage.acts["a_xvid_mp3.avi"] = Act::Make;
    const BatchState state = RunToEnd(request);
    EXPECT_EQ(state.files[0].output, m_out.File("a-2_fake.out"));
    EXPECT_EQ(ReadFile(m_out.File("a_xvid_mp3.avi")), "an input, not an output");
    ASSERT_EQ(state.notices.size(), 1u);
    EXPECT_EQ(state.notices[0].code, ReasonCode::OutputRenamed);
    EXPECT_EQ(state.notices[0].figures[0], 2);
    EXPECT_EQ(state.notices[0].detail, m_out.File("a-2_xvid_mp3.avi"));
}

TEST_F(BatchRunnerTest, AnOutputThatCannotBeMadeIsToldBeforeTheEncoderRuns) {
    // Longer than any Linux file system takes once the codecs are added.
    const std::string longName = std::string(250, 'n') + ".avi";
    BatchState state =
        RunToEnd(Request({{longName, Act::Make}, {"b.avi", Act::Make}}, kCommandLinePolicy));
    EXPECT_EQ(Statuses(state), (std::vector<S>{S::Failed, S::Converted}));
    EXPECT_EQ(state.files[0].reason.code, ReasonCode::NameTooLongForDisk);
    EXPECT_EQ(state.files[0].reason.figures[0], 255);
    EXPECT_EQ(state.files[0].reason.path, m_out.File(std::string(250, 'n') + "_xvid_mp3.avi"));
    EXPECT_EQ(m_stage.started, std::vector<std::string>{"b.avi"});

    // A folder nobody may write in: each file is told so, with the system's words.
    std::optional<ScopedMount> readOnly(ScopedMount::ReadOnly(m_out.Path().string()));
    if (!readOnly->Mounted())
        GTEST_SKIP() << readOnly->Why();
    m_stage.started.clear();
    state = RunToEnd(Request({{"a.avi", Act::Make}, {"b.avi", Act::Make}}, kWindowPolicy));
    readOnly.reset();
    EXPECT_EQ(Statuses(state), (std::vector<S>{S::Failed, S::NotStarted}));
    EXPECT_EQ(state.reason.code, ReasonCode::OutputNotWritable);
    EXPECT_EQ(state.reason.path, m_out.Path().string());
    EXPECT_EQ(state.reason.detail, std::strerror(EROFS));
    EXPECT_TRUE(m_stage.started.empty());
}

TEST_F(BatchRunnerTest, UntickingAFileWhileTheBatchRunsSkipsIt) {
    m_stage.onDone = [this](const std::string& name) {
        if (name == "a.avi")
            m_runner.SetTicked(1, false);
    };
    const BatchState state = RunToEnd(
        Request({{"a.avi", Act::Make}, {"b.avi", Act::Make}, {"c.avi", Act::Make}}, kWindowPolicy));
    EXPECT_EQ(Statuses(state), (std::vector<S>{S::Converted, S::Skipped, S::Converted}));
}

// Stop at every phase: before a batch, as it starts, while a file's encoder
// is not up yet, during a file, between files, and after the end.
TEST_F(BatchRunnerTest, StopAtEveryPhase) {
    const auto three = std::vector<std::pair<std::string, Act>>{
        {"a.avi", Act::Hold}, {"b.avi", Act::Make}, {"c.avi", Act::Make}};

    // Before any batch: nothing, and the next batch is not touched by it.
    m_runner.Stop();
    BatchState state = RunToEnd(Request({{"x.avi", Act::Make}}, kWindowPolicy));
    EXPECT_EQ(Statuses(state), std::vector<S>{S::Converted});
    EXPECT_FALSE(state.stopRequested);

    // Right after Start, whether or not the first file is under way: no
    // file is made and the completion is not due.
    m_stage.started.clear();
    m_stage.ranAfterStop = false;
    ASSERT_TRUE(m_runner.Start(Request(
        {{"a.avi", Act::HoldNoFile}, {"b.avi", Act::Make}, {"c.avi", Act::Make}}, kWindowPolicy)));
    m_runner.Stop();
    m_runner.Join();
    state = m_runner.Snapshot();
    EXPECT_TRUE(state.stopRequested);
    EXPECT_EQ(state.converted, 0);
    EXPECT_FALSE(state.completionDue);
    EXPECT_EQ(state.files[2].status, S::NotStarted);
    EXPECT_LE(m_stage.started.size(), 1u);
    m_stage.ranAfterStop = true;

    // During file 1 of 3 (the window): the file keeps what it wrote and
    // counts, the files after it stay as they were, the completion is due.
    state = StopInTheFirstFile(Request(three, kWindowPolicy));
    EXPECT_EQ(Statuses(state), (std::vector<S>{S::Converted, S::NotStarted, S::NotStarted}));
    EXPECT_FALSE(state.files[1].progressShown);
    EXPECT_TRUE(IsMadeFile(state.files[0].output));
    EXPECT_TRUE(state.completionDue);

    // The same for quorvel-convert: stopped, not converted, and the partial
    // file stays.
    state = StopInTheFirstFile(Request(three, kCommandLinePolicy));
    EXPECT_EQ(Statuses(state), (std::vector<S>{S::Stopped, S::NotStarted, S::NotStarted}));
    EXPECT_EQ(state.files[0].reason.code, ReasonCode::Stopped);
    EXPECT_TRUE(IsMadeFile(state.files[0].output));
    EXPECT_EQ(state.stopped, 1);
    EXPECT_EQ(state.NotStartedCount(), 2);

    // A stopped file whose engine then fails: the batch ends without a word.
    m_stage.ranAfterStop = false;
    state = StopInTheFirstFile(Request({{"a.avi", Act::HoldNoFile}}, kWindowPolicy));
    EXPECT_EQ(Statuses(state), std::vector<S>{S::Stopped});
    EXPECT_EQ(state.reason.code, ReasonCode::None);
    EXPECT_FALSE(state.completionDue);
    m_stage.ranAfterStop = true;

    // Between files: file 1 is done when the Stop comes; file 2 never starts.
    m_stage.acts["a.avi"] = Act::Make;
    m_stage.onDone = [this](const std::string& name) {
        if (name == "a.avi")
            m_runner.Stop();
    };
    state = RunToEnd(Request({{"a.avi", Act::Make}, {"b.avi", Act::Make}}, kWindowPolicy));
    EXPECT_EQ(Statuses(state), (std::vector<S>{S::Converted, S::NotStarted}));
    EXPECT_TRUE(state.completionDue);
    m_stage.onDone = nullptr;

    // Quit: as Stop, and nothing is due at the end.
    state = StopInTheFirstFile(Request(three, kWindowPolicy), true);
    EXPECT_TRUE(state.quitting);
    EXPECT_FALSE(state.completionDue);

    // After the end: nothing changes.
    const BatchState before = m_runner.Snapshot();
    m_runner.Stop();
    m_runner.Quit();
    EXPECT_EQ(m_runner.Snapshot().revision, before.revision);
}

TEST_F(BatchRunnerTest, SeveralFilesAtOnce) {
    // Two slots, four files: two run at once, never more, all are made.
    std::vector<std::pair<std::string, Act>> four;
    for (const char* name : {"a.avi", "b.avi", "c.avi", "d.avi"})
        four.emplace_back(name, Act::Pair);
    BatchState state = RunToEnd(Request(four, kCommandLinePolicy, 2));
    EXPECT_EQ(state.converted, 4);
    EXPECT_EQ(m_stage.mostAtOnce, 2);

    // Both held files are running at once; one Stop reaches both.
    m_stage.mostAtOnce = 0;
    m_stage.stops = 0;
    ASSERT_TRUE(
        m_runner.Start(Request({{"h1.avi", Act::Hold}, {"h2.avi", Act::Hold}, {"c.avi", Act::Make}},
                               kCommandLinePolicy, 2)));
    WaitForConverting(2);
    m_runner.Stop();
    m_runner.Join();
    state = m_runner.Snapshot();
    EXPECT_EQ(Statuses(state), (std::vector<S>{S::Stopped, S::Stopped, S::NotStarted}));
    EXPECT_EQ(m_stage.stops, 2);

    // Ending at the first failure stops the file running beside it.
    m_stage.stops = 0;
    m_stage.onDone = nullptr;
    ASSERT_TRUE(m_runner.Start(Request(
        {{"h1.avi", Act::Hold}, {"bad.avi", Act::Fail}, {"c.avi", Act::Make}}, kWindowPolicy, 2)));
    m_runner.Join();
    state = m_runner.Snapshot();
    EXPECT_EQ(Statuses(state), (std::vector<S>{S::Stopped, S::Failed, S::NotStarted}));
    EXPECT_EQ(state.reason.code, ReasonCode::ConversionFailed);
    EXPECT_EQ(m_stage.stops, 1);
}

TEST_F(BatchRunnerTest, TheStateIsPublishedAsTheBatchGoes) {
    ASSERT_TRUE(
        m_runner.Start(Request({{"a.avi", Act::Hold}, {"b.avi", Act::Make}}, kWindowPolicy)));
    BatchState state = WaitUntil([](const BatchState& s) { return s.files[0].percent == 50; });
    EXPECT_EQ(state.phase, BatchPhase::Converting);
    EXPECT_EQ(state.current, 0);
    EXPECT_TRUE(state.files[0].progressShown);
    EXPECT_EQ(state.files[0].last.seconds, 5);
    // 5 s of 10 in the time it took: a speed is known, and so is the rest.
    EXPECT_GT(state.files[0].speed, 0);
    EXPECT_GE(state.batchSecondsLeft, 0);
    EXPECT_TRUE(state.Running());
    EXPECT_FALSE(m_runner.Start(Request({{"c.avi", Act::Make}}, kWindowPolicy)));
    m_runner.Stop();
    state = m_runner.WaitForChange(state.revision, 30s);
    EXPECT_TRUE(state.stopRequested);
    // The held file ends at once, so the batch may be over already.
    EXPECT_TRUE(state.phase == BatchPhase::Stopping || state.phase == BatchPhase::Ended);
    m_runner.Join();
    EXPECT_EQ(m_runner.Snapshot().phase, BatchPhase::Ended);
    EXPECT_FALSE(m_runner.Running());
}
