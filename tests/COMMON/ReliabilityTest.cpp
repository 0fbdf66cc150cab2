// The engine against the situations users meet on real machines: folders it
// cannot write, links planted where it writes, a full disk, missing programs,
// inputs that never end. Real ave and ffmpeg throughout.

#include "EngineFakes.h"
#include "FfmpegEncoder.h"
#include "FormatCatalogue.h"
#include "MediaInspector.h"
#include "MediaSupport.h"
#include "MountSupport.h"
#include "PelcorMediaCntl.h"
#include "Settings.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace fc = FormatCatalogue;

namespace {

// Packets of the first video stream, one per frame for the codecs used here.
int CountFrames(const std::string& path) {
    const std::string command = "ffprobe -v error -select_streams v:0 -count_packets "
                                "-show_entries stream=nb_read_packets -of csv=p=0 '" +
                                path + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    int frames = -1;
    if (std::fscanf(pipe, "%d", &frames) != 1)
        frames = -1;
    pclose(pipe);
    return frames;
}

// Probes input and fills the job for an XviD/MP3 AVI into outputStem.
bool Prepare(TestEngine& engine, const std::string& input, const std::string& outputStem,
             ConvertJob& job) {
    ResetJob(job);
    if (engine.controller.GetMediaFileContent(input.c_str(), &job) != 1)
        return false;
    std::strcpy(job.szInputPath, input.c_str());
    const auto defaults = fc::DefaultsFor(fc::FamilyAvi);
    job.nTargetFamily = fc::FamilyAvi;
    job.nVideoBitrate = 1150;
    job.dFrameRate = 23.97;
    job.nAudioBitrate = fc::IndexOf(fc::AudioBitrateList, defaults->audioBitrate);
    job.nSampleRate = fc::IndexOf(fc::SampleRateList, defaults->sampleRate);
    job.nChannels = 2;
    job.nVolume = 256;
    job.nWidth = 160;
    job.nHeight = 120;
    std::strcpy(job.szOutputPath, outputStem.c_str());
    return true;
}

class Reliability : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_media = new TempDir;
        // The file the user adds, and the one an old script names.
        ASSERT_TRUE(MakeVideo(s_media->File("wanted.mp4"), 3, 160, 120, "-c:v mpeg4 -c:a aac"));
        ASSERT_TRUE(MakeVideo(s_media->File("other.avi"), 8, 160, 120, "-c:v mpeg4 -c:a mp3"));
    }
    static void TearDownTestSuite() {
        delete s_media;
        s_media = nullptr;
    }
    void TearDown() override { EXPECT_TRUE(ChildProcesses().empty()); }
    static std::string Media(const char* name) { return s_media->File(name); }
    static TempDir* s_media;
};
TempDir* Reliability::s_media = nullptr;

std::string StaleScript(const std::string& input) {
    return "LoadPlugin(\"plugin\\DirectShowSource.dll\")\r\nDirectShowSource(\"" + input +
           "\", fps=23.976, convertfps=false )\r\nreturn last";
}

} // namespace

TEST_F(Reliability, AConversionReadsOnlyTheScriptItWroteForItsFile) {
    struct Case {
        const char* name;
        bool staleScript;
        bool readOnlyFolder;
        bool scripted; // whether the encoder is fed through a script
    };
    const Case cases[] = {
        {"stale script, writable folder", true, false, true},
        {"stale script, read-only folder", true, true, false},
        {"no script, read-only folder", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngine engine;
        TempDir out;
        const std::string stale = engine.program.File("edit.avs");
        if (c.staleScript)
            WriteFile(stale, StaleScript(Media("other.avi")));
        std::optional<ScopedMount> readOnly;
        const std::filesystem::perms writable = std::filesystem::perms::owner_write;
        if (c.readOnlyFolder && ::geteuid() != 0) {
            // Permissions hold for everyone but root.
            std::filesystem::permissions(engine.program.Path(), writable,
                                         std::filesystem::perm_options::remove);
        } else if (c.readOnlyFolder) {
            readOnly.emplace(ScopedMount::ReadOnly(engine.program.Path().string()));
            if (!readOnly->Mounted())
                GTEST_SKIP() << readOnly->Why();
        }
        ConvertJob job;
        ASSERT_TRUE(Prepare(engine, Media("wanted.mp4"), out.File("wanted"), job));
        ASSERT_EQ(job.bUseScript, 1);
        ASSERT_EQ(engine.Convert(job), 1);

        // The right file: its length and its frames at the output's 23.976/s.
        const MediaFacts facts = ProbeMedia(job.szOutputPath);
        ASSERT_TRUE(facts.opened) << job.szOutputPath;
        EXPECT_NEAR(facts.duration, 3, 0.5);
        EXPECT_NEAR(CountFrames(job.szOutputPath), 3 * 23.976, 4);

        const std::string trace = engine.Trace();
        const bool fellBack = trace.find("could not be written") != std::string::npos;
        EXPECT_EQ(fellBack, !c.scripted) << trace;
        if (!c.scripted) {
            EXPECT_NE(trace.find("the encoder reads the input directly"), std::string::npos);
        }
        EXPECT_EQ(engine.driver->CommandLine().find("edit.avs"), std::string::npos);
        readOnly.reset();
        std::filesystem::permissions(engine.program.Path(), writable,
                                     std::filesystem::perm_options::add);
        // The run's own script is gone; an old one is left alone.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(engine.program.Path()))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        const std::vector<std::string> expected = c.staleScript
                                                      ? std::vector<std::string>{"ave", "edit.avs"}
                                                      : std::vector<std::string>{"ave"};
        EXPECT_EQ(left, expected);
    }
}

namespace {

// Opens a FIFO's writing end now and then until stopped, so that a probe
// that blocked opening it for reading comes back: the test then fails on
// the time it took instead of hanging.
class FifoRescuer {
public:
    explicit FifoRescuer(std::vector<std::string> fifos, int afterSeconds)
        : m_thread([this, fifos = std::move(fifos), afterSeconds] {
              std::unique_lock lock(m_mutex);
              // Nothing to do unless the test is still going after the time.
              if (m_stopped.wait_for(lock, std::chrono::seconds(afterSeconds),
                                     [this] { return m_stop; }))
                  return;
              // Opening the writing end without blocking succeeds only while
              // a reader waits on the FIFO: that is the moment to rescue it.
              do {
                  for (const std::string& fifo : fifos) {
                      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                      if (fd >= 0)
                          ::close(fd);
                  }
              } while (!m_stopped.wait_for(lock, std::chrono::milliseconds(50),
                                           [this] { return m_stop; }));
          }) {}
    ~FifoRescuer() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_stopped.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace

TEST_F(Reliability, ProbingNeverWaitsOnInputsThatDoNotEnd) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("pipe.mp4").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.File("pipe.mp4"), dir.File("link-to-pipe.avi"));
    std::filesystem::create_directory(dir.File("folder.avi"));
    FifoRescuer rescuer({dir.File("pipe.mp4")}, 6);

    struct Case {
        const char* name;
        std::string path;
        int deadlineMs;
        const char* traced; // what the trace says, if anything
    };
    const Case cases[] = {
        {"a FIFO", dir.File("pipe.mp4"), 3000, nullptr},
        {"a link to a FIFO", dir.File("link-to-pipe.avi"), 3000, nullptr},
        {"a folder", dir.File("folder.avi"), 3000, nullptr},
        {"a device that never ends", "/dev/zero", 3000, nullptr},
        {"a clip whose reading outlasts the deadline", Media("wanted.mp4"), 0, "No answer from "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngine engine;
        CMediaInspector::SetDeadline(std::chrono::milliseconds(c.deadlineMs));
        ConvertJob job;
        ResetJob(job);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(engine.controller.GetMediaFileContent(c.path.c_str(), &job), 0);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        CMediaInspector::SetDeadline(std::chrono::milliseconds(5000));
        EXPECT_LT(seconds, 2.0);
        if (c.traced != nullptr) {
            EXPECT_NE(engine.Trace().find(c.traced), std::string::npos) << engine.Trace();
        }
        EXPECT_TRUE(ChildProcesses().empty());
    }
    // Regular files still probe as before.
    TestEngine engine;
    ConvertJob job;
    ResetJob(job);
    EXPECT_EQ(engine.controller.GetMediaFileContent(Media("wanted.mp4").c_str(), &job), 1);
    EXPECT_NEAR(job.dDuration, 4, 0.1);
}

TEST_F(Reliability, AMissingPartIsNamed) {
    TempDir emptyPath;
    struct Case {
        const char* name;
        bool withTool;
        std::string path; // PATH for the encoder tool; empty: unchanged
        std::function<std::string(TestEngine&)> cause;
    };
    const Case cases[] = {
        {"no encoder tool in the program folder", false, "",
         [](TestEngine& e) {
             return "the encoder tool " + e.program.File("ave") + " was not found";
         }},
        {"no ffmpeg on PATH", true, emptyPath.Path().string(),
         [](TestEngine&) {
             return std::string("ffmpeg was not found on PATH; install the ffmpeg package");
         }},
    };
    const std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        TestEngine engine(c.withTool);
        TempDir out;
        ConvertJob job;
        ASSERT_TRUE(Prepare(engine, Media("wanted.mp4"), out.File("wanted"), job));
        if (!c.path.empty())
            setenv("PATH", c.path.c_str(), 1);
        const int converted = engine.Convert(job);
        setenv("PATH", saved.c_str(), 1);
        EXPECT_EQ(converted, 0);
        const std::string cause = c.cause(engine);
        const std::string trace = engine.Trace();
        EXPECT_NE(trace.find(cause + "\r\n"), std::string::npos) << trace;
        // Said once, on a line of its own.
        EXPECT_EQ(trace.find(cause), trace.rfind(cause)) << trace;
        const auto texts = sink.Texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), cause), texts.end());
        EXPECT_FALSE(std::filesystem::exists(job.szOutputPath));
    }
}

TEST(PlantedLinks, NothingIsWrittenThroughThem) {
    using std::filesystem::perms;
    struct Case {
        const char* name;
        const char* link;                            // planted in the program folder
        std::function<void(const TempDir&)> program; // what the program then writes
        const char* written;                         // the file that gets the program's text
        const char* text;                            // what the program wrote there
    };
    const Case cases[] = {
        {"trace, first opening", "trace",
         [](const TempDir& d) {
             TraceFile trace(d.File("trace"));
             trace.Write("command line\r\n");
         },
         "trace", "command line\r\n"},
        {"trace, opened again after a close", "trace",
         [](const TempDir& d) {
             TraceFile trace(d.File("trace"));
             trace.Write("first\r\n");
             trace.Close();
             std::filesystem::remove(d.File("trace"));
             std::filesystem::create_symlink(d.File("users-file"), d.File("trace"));
             trace.Write("command line\r\n");
         },
         "trace", "command line\r\n"},
        {"settings file", "config.ini",
         [](const TempDir& d) { SaveOutputFolderTo(d.File("config.ini"), "/home/u/out/"); },
         "config.ini", "Output=/home/u/out/"},
        {"settings file's new copy", "config.ini.new",
         [](const TempDir& d) { SaveOutputFolderTo(d.File("config.ini"), "/home/u/out/"); },
         "config.ini", "Output=/home/u/out/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir.File("users-file"), "the user's own text");
        std::filesystem::create_symlink(dir.File("users-file"), dir.File(c.link));
        c.program(dir);
        EXPECT_EQ(ReadFile(dir.File("users-file")), "the user's own text");
        // The program's text is in a file of its own, readable by the user alone.
        const std::string written = dir.File(c.written);
        EXPECT_FALSE(std::filesystem::is_symlink(written));
        EXPECT_NE(ReadFile(written).find(c.text), std::string::npos) << ReadFile(written);
        EXPECT_EQ(std::filesystem::status(written).permissions(),
                  perms::owner_read | perms::owner_write);
    }
}

TEST_F(Reliability, AFailedConversionLeavesNoFileUnderTheOutputName) {
    struct Case {
        const char* name;
        const char* diskSize; // a small disk for the output, or none
        bool spoilInput;      // the input turns to garbage after probing
        bool earlierOutput;   // a file of an earlier conversion has the name
        bool outputStays;     // and afterwards
    };
    const Case cases[] = {
        {"full disk", "256k", false, false, false},
        // The earlier conversion's good file is not lost to one that failed.
        {"full disk over an earlier output", "256k", false, true, true},
        {"encoder fails before writing", nullptr, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngine engine;
        TempDir media;
        TempDir out;
        std::optional<ScopedMount> disk;
        if (c.diskSize != nullptr) {
            disk.emplace(ScopedMount::SmallDisk(out.Path().string(), c.diskSize));
            if (!disk->Mounted())
                GTEST_SKIP() << disk->Why();
        }
        const std::string input = media.File("clip.avi");
        std::filesystem::copy_file(Media("other.avi"), input);
        ConvertJob job;
        ASSERT_TRUE(Prepare(engine, input, out.File("clip"), job));
        job.nWidth = 320;
        job.nHeight = 240;
        const std::string output = out.File("clip_xvid_mp3.avi");
        if (c.earlierOutput)
            WriteFile(output, "an earlier conversion");
        if (c.spoilInput)
            WriteFile(input, std::string(5000, 'x'));
        EXPECT_EQ(engine.Convert(job), 0);
        ASSERT_STREQ(job.szOutputPath, output.c_str());
        EXPECT_EQ(std::filesystem::exists(output), c.outputStays);
        if (c.outputStays) {
            EXPECT_EQ(ReadFile(output), "an earlier conversion");
        }
        // Nothing half-written is left in the folder, under any name.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(out.Path()))
            left.push_back(entry.path().string());
        EXPECT_EQ(left,
                  c.outputStays ? std::vector<std::string>{output} : std::vector<std::string>{});
    }
}
