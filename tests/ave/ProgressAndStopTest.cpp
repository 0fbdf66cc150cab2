// Progress reports, the quit command, and what happens when ave is killed.
// A live source (a FIFO fed in real time) makes the encoding last as long as
// the test needs, whatever the machine's speed.

#include "AveTestSupport.h"
#include "Progress.h"

#include "CommandLine.h"
#include "EncoderProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace avetest;
using namespace std::chrono_literals;

namespace {

class LiveConversion : public testing::Test {
protected:
    // Starts ave on a source that delivers `seconds` of a clip in real time.
    void Start(int seconds) {
        const std::string fifo = m_dir.File("live.mkv");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        platform::SpawnOptions feed;
        ClipRecipe clip;
        clip.seconds = seconds;
        feed.argv = {"ffmpeg", "-v", "quiet", "-re"};
        for (const std::string& input : LavfiInputs(clip))
            feed.argv.push_back(input);
        for (const char* option : {"-c:v", "mpeg4", "-c:a", "pcm_s16le", "-f", "matroska", "-y"})
            feed.argv.push_back(option);
        feed.argv.push_back("file:" + fifo);
        feed.input = platform::ChildStream::Null;
        feed.output = feed.error = platform::ChildStream::Null;
        feed.dieWithParent = true;
        ASSERT_FALSE(m_producer.Start(feed));

        m_output = m_dir.File("out.avi");
        platform::SpawnOptions options;
        options.argv = {AvePath(), kAccessToken, "-async",  "24",    "-vsync", "24",
                        "-i",      fifo,         "-vcodec", "mpeg4", "-s",     "160x120",
                        "-acodec", "mp2",        "-y",      m_output};
        options.input = platform::ChildStream::Pipe;
        options.output = platform::ChildStream::Pipe;
        options.error = platform::ChildStream::ToStdout;
        options.dieWithParent = true;
        ASSERT_FALSE(m_ave.Start(options));
    }

    // Reads ave's output until a report reaches `seconds` (or the output
    // ends); answers the times reported. Every line must be a report.
    std::vector<int> ReadReportsUntil(int seconds) {
        std::vector<int> times;
        char buffer[1024];
        while (times.empty() || times.back() < seconds) {
            const ssize_t n = m_ave.ReadOutput(buffer);
            if (n <= 0)
                break;
            m_pending.append(buffer, static_cast<std::size_t>(n));
            const std::size_t end = m_pending.rfind('\n');
            if (end == std::string::npos)
                continue;
            EXPECT_TRUE(AllProgressLines(m_pending.substr(0, end + 1), &times)) << m_pending;
            m_pending.erase(0, end + 1);
        }
        return times;
    }

    // The child's exit status, or nothing when it is still running after
    // the time given (generous; only a hang fails).
    std::optional<platform::ExitStatus> WaitAtMost(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (const auto status = m_ave.TryWait())
                return status;
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

    void StopMidRun(const std::function<void()>& ask);

    TempDir m_dir;
    platform::Process m_producer;
    platform::Process m_ave;
    std::string m_output;
    std::string m_pending;
};

TEST_F(LiveConversion, ReportsRiseToTheClipLength) {
    Start(4);
    const std::vector<int> times = ReadReportsUntil(1000);
    ASSERT_TRUE(m_ave.Wait().Success());
    // About four reports a second over four seconds; a few suffice to show
    // they keep coming while the encoding goes on.
    ASSERT_GE(times.size(), 6u);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_GE(times.back() - times.front(), 3);
    EXPECT_NEAR(times.back(), 4, 1);
}

// Asks a running conversion to stop, after two seconds of output, in the
// given way; ffmpeg must finish a playable, shorter file and exit cleanly.
void LiveConversion::StopMidRun(const std::function<void()>& ask) {
    Start(60);
    const std::vector<int> times = ReadReportsUntil(2);
    ASSERT_FALSE(times.empty());
    ASSERT_GE(times.back(), 2);
    ask();
    ReadReportsUntil(1000);
    const std::optional<platform::ExitStatus> status = WaitAtMost(10s);
    ASSERT_TRUE(status) << "ave did not stop";
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(status->signal, 0);

    const std::optional<MediaFacts> facts = Inspect(m_output, true);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->videoCodec, "mpeg4");
    EXPECT_GT(facts->decodedFrames, 25);
    EXPECT_GE(facts->duration, 1.5);
    EXPECT_LT(facts->duration, 30);
}

TEST_F(LiveConversion, QuitFinishesAPlayableShorterFile) {
    StopMidRun([this] {
        ASSERT_FALSE(m_ave.WriteInput(std::span<const char>(EncoderProcess::kQuitCommand,
                                                            sizeof EncoderProcess::kQuitCommand)));
    });
}

// Ctrl+C in a terminal, or a polite kill, ends a conversion the same way.
TEST_F(LiveConversion, StopSignalFinishesAPlayableShorterFile) {
    StopMidRun([this] { ASSERT_TRUE(m_ave.Kill(SIGTERM)); });
}

// The children of a process, from the kernel's list.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                       "/children");
    std::vector<pid_t> children;
    for (pid_t child; list >> child;)
        children.push_back(child);
    return children;
}

TEST_F(LiveConversion, KillingAveEndsItsFfmpeg) {
    Start(60);
    ASSERT_FALSE(ReadReportsUntil(0).empty());
    const std::vector<pid_t> children = ChildrenOf(m_ave.Pid());
    ASSERT_EQ(children.size(), 1u);
    ASSERT_FALSE(ProcessEnded(children.front()));

    ASSERT_TRUE(m_ave.Kill(SIGKILL));
    EXPECT_EQ(m_ave.Wait().signal, SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!ProcessEnded(children.front()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(ProcessEnded(children.front())) << "ffmpeg " << children.front() << " outlived ave";
}

TEST(ProgressReader, MakesOneParsableReportPerBlock) {
    ave::ProgressReader reader;
    const std::string blocks = "frame=0\nfps=0.00\nstream_0_0_q=0.0\nbitrate=N/A\n"
                               "total_size=48\nout_time_us=-9223372036854775807\n"
                               "out_time=-577014:32:22.775808\nspeed=N/A\nprogress=continue\n"
                               "frame=30\nfps=29.5\nstream_0_0_q=2.0\nbitrate= 663.2kbits/s\n"
                               "total_size=262144\nout_time_us=2960000\nspeed=1.2x\n"
                               "progress=continue\n"
                               "frame=61\nout_time_us=N/A\nprogress=continue\n"
                               "frame=90\nout_time_us=3040000\nprogress=end\n";
    // Split at every possible place: reports must not depend on how the
    // bytes arrive.
    for (std::size_t cut = 0; cut <= blocks.size(); ++cut) {
        ave::ProgressReader split;
        std::vector<std::string> lines = split.Feed(std::string_view(blocks).substr(0, cut));
        for (std::string& line : split.Feed(std::string_view(blocks).substr(cut)))
            lines.push_back(std::move(line));
        std::vector<int> times;
        std::string all;
        for (const std::string& line : lines)
            all += line;
        ASSERT_TRUE(AllProgressLines(all, &times)) << all;
        // A report without a time repeats the last one; none goes back.
        ASSERT_EQ(times, (std::vector<int>{0, 2, 2, 3})) << "cut at " << cut;
        if (cut == 0) {
            EXPECT_EQ(lines[1], "frame= 30 fps= 29.5 q= 2.0 size= 256kB time=2 "
                                "bitrate= 663.2kbits/s speed= 1.2x\n");
        }
    }
}

} // namespace

TEST(MissingFfmpeg, IsNamedInTheFirstLineWithItsOwnStatus) {
    TempDir dir;
    const std::string clip = dir.File("clip.avi");
    MakeClip(clip, 1, "160x120");
    std::filesystem::create_directory(dir.File("empty"));
    std::filesystem::create_directory(dir.File("unusable"));
    { std::ofstream(dir.File("unusable/ffmpeg")) << "#!/bin/sh\n"; } // not executable
    struct Case {
        const char* name;
        std::string path;
    };
    const std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    for (const Case& c : {Case{"nothing on PATH", dir.File("empty")},
                          Case{"only a file that cannot run", dir.File("unusable")}}) {
        SCOPED_TRACE(c.name);
        setenv("PATH", c.path.c_str(), 1);
        const RunResult run = RunProgram({AvePath(), kAccessToken, "-async", "24", "-vsync", "24",
                                          "-i", clip, "-y", dir.File("out.avi")});
        setenv("PATH", saved.c_str(), 1);
        EXPECT_EQ(run.status.code, kToolExitNoFfmpeg);
        EXPECT_EQ(run.output.substr(0, run.output.find('\n')),
                  "ave: ffmpeg was not found on PATH; install the ffmpeg package");
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.avi")));
    }
}
