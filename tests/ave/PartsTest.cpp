// Conversions cut into parts that encode at once: where the cuts fall, and
// that the joined file is the one-piece file's equal: every frame, the
// length, the sound in step across each join, a playable file after a stop,
// and no encoder or part left behind however it ends.

#include "Parts.h"
#include "AveTestSupport.h"

#include "CommandLine.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace avetest;

namespace {

TEST(Parts, CutPointsFallOnKeyFramesAndNeverMakeAShortPart) {
    struct Case {
        double seconds;
        double rate;
        int gop;
        int encoders;
        std::vector<long long> starts; // first frame of each part
    };
    const Case cases[] = {
        {60, 25, 250, 1, {0}},               // one core: one piece
        {19.9, 25, 250, 8, {0}},             // too short for two parts of 10 s
        {21, 25, 250, 2, {0, 250}},          // even cut at 262.5 moves to the key frame
        {60, 30, 300, 2, {0, 900}},          // on a key frame already
        {35, 25, 250, 8, {0, 250, 500}},     // no more parts than 10 s pieces
        {60, 25, 0, 4, {0, 375, 750, 1125}}, // no key-frame interval: even cuts
        {21, 25, 300, 2, {0, 263}},          // the key frame would leave a part short
        {3600, 30000.0 / 1001, 300, 2, {0, 54000}},
    };
    for (const Case& c : cases) {
        const std::vector<ave::Part> parts = ave::CutPoints(c.seconds, c.rate, c.gop, c.encoders);
        std::vector<long long> starts;
        for (const ave::Part& part : parts)
            starts.push_back(part.first);
        EXPECT_EQ(starts, c.starts) << c.seconds << " s, " << c.encoders << " encoders";
        for (std::size_t i = 0; i + 1 < parts.size(); ++i)
            EXPECT_EQ(parts[i].first + parts[i].frames, parts[i + 1].first);
        EXPECT_EQ(parts.back().frames, 0) << "the last part runs to the end";
        EXPECT_EQ(parts.front().preRoll, 0);
        for (std::size_t i = 1; i < parts.size(); ++i)
            EXPECT_EQ(parts[i].preRoll, std::llround(c.rate / 2));
        for (std::size_t i = 0; i + 1 < parts.size(); ++i)
            EXPECT_GE(parts[i].frames, ave::kMinPartSeconds * c.rate - 0.5);
    }
}

// Only encoders that keep one core busy are cut, never for a disc, and
// only where the source can be read from anywhere.
TEST(Parts, OnlyOneCoreEncodersOfARegularFileAreCut) {
    struct Case {
        const char* line;
        bool regularFile;
        std::size_t parts;
    };
    const Case cases[] = {
        {"-i in.mkv -vcodec libxvid -vtag xvid -b 800k -r 25 -f avi out.avi", true, 2},
        {"-i in.mkv -vcodec wmv2 -b 800k -r 25 -acodec wmav2 out.wmv", true, 2},
        {"-i in.mkv -vcodec flv -b 800k -r 25 -f swf out.swf", true, 2},
        {"-i in.mkv -vcodec svq1 -b 800k -r 25 out.mov", true, 2},
        {"-i in.mkv -vcodec libxvid -vtag xvid -b 800k -r 25 -f avi out.avi", false, 1},
        {"-i in.mkv -vcodec mpeg4 -b 800k -r 25 -f avi out.avi", true, 1},
        {"-i in.mkv -target pal-dvd -b 5000k out.mpg", true, 1},
        {"-i in.mkv -vcodec h264 -b 800k -r 25 out.mp4", true, 1},
        {"-i in.mkv -vcodec h263p -b 800k -r 25 out.mov", true, 1},
        {"-i in.mkv -vcodec libxvid -vtag xvid -b 800k -f avi out.avi", true, 1}, // no rate
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<ave::Request> request =
            ave::ParseRequest(SplitCommandLine(c.line), &error);
        ASSERT_TRUE(request) << c.line << ": " << error;
        const ave::ConversionPlan plan =
            ave::PlanPieces(*request, {request->input, ave::SourceTiming::Keep, {}}, 0.25);
        EXPECT_EQ(ave::PartsOf(plan, 60, c.regularFile, 2).size(), c.parts) << c.line;
    }
}

// ave run with an environment of its own; stdout and stderr apart.
struct AveRun {
    platform::ExitStatus status;
    std::string progress;
    std::string messages;
};

platform::SpawnOptions AveOptions(const std::vector<std::string>& arguments,
                                  std::vector<std::string> environment) {
    platform::SpawnOptions options;
    options.argv = {AvePath(), kAccessToken};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.input = platform::ChildStream::Pipe;
    options.output = platform::ChildStream::Pipe;
    options.error = platform::ChildStream::Pipe;
    options.dieWithParent = true;
    options.environment = std::move(environment);
    return options;
}

AveRun RunAve(const std::vector<std::string>& arguments, int encoders,
              std::vector<std::string> environment = {}) {
    environment.push_back(std::string(kEncodersVariable) + "=" + std::to_string(encoders));
    platform::Process ave;
    AveRun run;
    if (ave.Start(AveOptions(arguments, environment))) {
        run.status.code = 127;
        return run;
    }
    ave.CloseInput();
    char buffer[4096];
    ssize_t n;
    while ((n = ave.ReadOutput(buffer)) > 0)
        run.progress.append(buffer, static_cast<std::size_t>(n));
    while ((n = ave.ReadError(buffer)) > 0)
        run.messages.append(buffer, static_cast<std::size_t>(n));
    run.status = ave.Wait();
    return run;
}

bool SaysItRanInParts(const AveRun& run) {
    return run.messages.find("parts at once") != std::string::npos;
}

// The converter's own option dialect for a target at 25 frames/s.
std::vector<std::string> Conversion(const std::string& input, const std::string& video,
                                    const std::string& audio, const std::string& format,
                                    const std::string& output,
                                    const std::string& size = "176x144") {
    return {"-i",  input, "-vcodec", video,   "-b",      "300k", "-s",  size,
            "-r",  "25",  "-aspect", "4:3",   "-acodec", audio,  "-ab", "64k",
            "-ac", "2",   "-ar",     "44100", "-f",      format, "-y",  output};
}

struct Target {
    const char* name;
    const char* video;
    const char* audio;
    const char* format;
    const char* extension;
    const char* size;
    // One piece has B-frames, parts have none (a part cannot push out the
    // pictures the encoder holds back): their files differ by those.
    bool reorderedInOnePiece = false;
};

class EveryOneCoreCodec : public testing::TestWithParam<Target> {};

// A 30 frames/s source for a 25 frames/s target: frames are dropped on the
// way, and each part must drop the ones one piece drops.
TEST_P(EveryOneCoreCodec, KeepsTheFrameCountAndLengthOfOnePiece) {
    const Target& t = GetParam();
    TempDir dir;
    const std::string source = dir.File("source clip.mkv");
    MakeClip(source, 21, "176x144", 30, true, "-c:v mpeg4 -q:v 3 -c:a pcm_s16le");
    const std::string whole = dir.File(std::string("whole.") + t.extension);
    const std::string split = dir.File(std::string("split.") + t.extension);

    const AveRun one = RunAve(Conversion(source, t.video, t.audio, t.format, whole, t.size), 1);
    ASSERT_TRUE(one.status.Success()) << one.messages;
    const AveRun two = RunAve(Conversion(source, t.video, t.audio, t.format, split, t.size), 2);
    ASSERT_TRUE(two.status.Success()) << two.messages;
    EXPECT_FALSE(SaysItRanInParts(one));
    EXPECT_TRUE(SaysItRanInParts(two)) << two.messages;

    // Nothing of the parts is left beside the output.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".quorvel-"), std::string::npos)
            << entry.path();

    const std::optional<MediaFacts> a = Inspect(whole, true);
    const std::optional<MediaFacts> b = Inspect(split, true);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->videoCodec, a->videoCodec);
    EXPECT_EQ(b->audioCodec, a->audioCodec);
    EXPECT_GE(b->decodedFrames, 21 * 25);
    // The joined pictures fill the file's length, sound included.
    EXPECT_NEAR(b->duration, static_cast<double>(b->decodedFrames) / 25, 1.0 / 25 + 1e-6);
    // One piece puts ASF's and AVI's first picture a sound frame late, so
    // its length may exceed the pictures' by that much.
    EXPECT_NEAR(b->duration, a->duration, 0.1);
    if (t.reorderedInOnePiece) {
        // One piece repeats a last picture or two to push out the held ones.
        EXPECT_NEAR(static_cast<double>(b->decodedFrames), static_cast<double>(a->decodedFrames),
                    2);
        return;
    }
    EXPECT_EQ(b->decodedFrames, a->decodedFrames);
    // Each part aims at the bit rate asked, so the whole lands where one
    // piece does.
    const double ratio = static_cast<double>(std::filesystem::file_size(split)) /
                         static_cast<double>(std::filesystem::file_size(whole));
    EXPECT_NEAR(ratio, 1.0, 0.03);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, EveryOneCoreCodec,
    testing::Values(Target{"xvid", "libxvid", "libmp3lame", "avi", "avi", "176x144"},
                    Target{"msmpeg4", "msmpeg4", "libmp3lame", "avi", "avi", "176x144"},
                    Target{"msmpeg4v2", "msmpeg4v2", "libmp3lame", "avi", "avi", "176x144"},
                    Target{"wmv1", "wmv1", "wmav2", "asf", "wmv", "176x144"},
                    Target{"wmv2", "wmv2", "wmav2", "asf", "wmv", "176x144"},
                    Target{"flv", "flv", "libmp3lame", "flv", "flv", "176x144"},
                    Target{"swf", "flv", "libmp3lame", "swf", "swf", "176x144"},
                    Target{"h263", "h263", "aac", "mov", "mov", "176x144"},
                    Target{"svq1", "svq1", "aac", "mov", "mov", "176x144"},
                    Target{"xvid_mov", "libxvid", "aac", "mov", "mov", "176x144"}),
    [](const testing::TestParamInfo<Target>& param) { return std::string(param.param.name); });

// A clip that flashes white and clicks at the start of every second.
void MakeFlashAndClickClip(const std::string& path, int seconds) {
    const std::string n = std::to_string(seconds);
    const std::string inputs =
        "-f lavfi -i 'color=c=black:size=176x144:rate=25:duration=" + n +
        ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable=lt(mod(n\\,25)\\,1)' "
        "-f lavfi -i 'aevalsrc=if(lt(mod(t\\,1)\\,0.01)\\,0.8*sin(2*PI*1000*t)\\,0):s=44100:d=" +
        n + "'";
    ASSERT_TRUE(MakeClip(path, inputs, "-c:v mpeg4 -q:v 2 -c:a pcm_s16le -f matroska"));
}

std::string Slurp(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

// The output frames that are mostly white.
std::vector<int> FlashFrames(const std::string& path) {
    const std::string pixels =
        Slurp("ffmpeg -nostdin -v error -i " + mediasupport::Quoted("file:" + path) +
              " -map 0:v -fps_mode passthrough -vf scale=4:4,format=gray -f rawvideo -");
    std::vector<int> flashes;
    for (std::size_t frame = 0; frame * 16 < pixels.size(); ++frame) {
        int sum = 0;
        for (std::size_t i = 0; i < 16; ++i)
            sum += static_cast<unsigned char>(pixels[frame * 16 + i]);
        if (sum / 16 > 128)
            flashes.push_back(static_cast<int>(frame));
    }
    return flashes;
}

// Where each click starts, in seconds: the first loud sample after a
// stretch of silence.
std::vector<double> ClickTimes(const std::string& path) {
    const std::string samples =
        Slurp("ffmpeg -nostdin -v error -i " + mediasupport::Quoted("file:" + path) +
              " -map 0:a -ac 1 -ar 8000 -f s16le -");
    std::vector<double> clicks;
    int quiet = 8000;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        int16_t value;
        std::memcpy(&value, samples.data() + i, 2);
        if (std::abs(value) > 8000) {
            if (quiet > 4000)
                clicks.push_back(static_cast<double>(i / 2) / 8000);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return clicks;
}

TEST(PartsConversion, SoundStaysInStepAcrossEveryJoin) {
    TempDir dir;
    const std::string source = dir.File("flashes.mkv");
    MakeFlashAndClickClip(source, 32);
    const std::string whole = dir.File("whole.avi");
    const std::string split = dir.File("split.avi");
    ASSERT_TRUE(
        RunAve(Conversion(source, "libxvid", "libmp3lame", "avi", whole), 1).status.Success());
    const AveRun three = RunAve(Conversion(source, "libxvid", "libmp3lame", "avi", split), 3);
    ASSERT_TRUE(three.status.Success()) << three.messages;
    ASSERT_NE(three.messages.find("3 parts at once"), std::string::npos) << three.messages;

    // Joins at frames 250 and 500 (10 s and 20 s): the flashes on either
    // side of each stay on the frames one piece puts them on.
    const std::vector<int> flashes = FlashFrames(split);
    EXPECT_EQ(flashes, FlashFrames(whole));
    std::vector<int> everySecond;
    for (int s = 0; s < 32; ++s)
        everySecond.push_back(s * 25);
    EXPECT_EQ(flashes, everySecond);
    const std::vector<double> clicks = ClickTimes(split);
    ASSERT_EQ(clicks.size(), flashes.size());
    const std::vector<double> wholeClicks = ClickTimes(whole);
    ASSERT_EQ(wholeClicks.size(), clicks.size());
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        const double flash = flashes[i] / 25.0;
        EXPECT_NEAR(clicks[i], flash, 1.0 / 25) << "second " << i;
        EXPECT_NEAR(clicks[i], wholeClicks[i], 1.0 / 8000 * 2) << "second " << i;
    }
}

// Processes anywhere on the machine whose command line names `text`: a part
// left running would have lost its parent.
std::vector<int> ProcessesNaming(const std::string& text) {
    std::vector<int> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return found;
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0 || pid == getpid())
            continue;
        std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        if (line.find(text) != std::string::npos && !ProcessEnded(pid))
            found.push_back(pid);
    }
    closedir(proc);
    return found;
}

// An ffmpeg first on PATH that runs every part after the first in real time
// (at the speed it plays), and only once `gate` is opened for writing, so
// that a test sees the first part done and the second under way; with
// `failLater`, the later parts fail at once instead and the first runs in
// real time. It also writes down the priority each encoder runs at.
class SlowLaterParts {
public:
    SlowLaterParts(const TempDir& dir, bool failLater) : m_dir(dir) {
        m_gate = dir.File("gate");
        EXPECT_EQ(mkfifo(m_gate.c_str(), 0600), 0);
        const std::string real = platform::FindProgram("ffmpeg").value_or("/usr/bin/ffmpeg");
        std::ofstream script(dir.File("ffmpeg"));
        script << "#!/bin/sh\n"
               << "echo \"$(cut -d' ' -f19 /proc/$$/stat) $(ionice -p $$)\" >> '"
               << dir.File("priorities") << "'\n"
               << (failLater ? "case \" $* \" in *' -ss '*) exit 1;; *' -an '*) exec '" + real +
                                   "' -re \"$@\";; esac\n"
                             : std::string())
               << "case \" $* \" in *' -ss '*) ;; *) exec '" << real << "' \"$@\";; esac\n"
               << "cat '" << m_gate << "' > /dev/null\n"
               << "exec '" << real << "' -re \"$@\"\n";
        script.close();
        std::filesystem::permissions(dir.File("ffmpeg"), std::filesystem::perms::owner_all);
    }
    std::vector<std::string> Environment() const {
        const char* path = std::getenv("PATH");
        return {"PATH=" + m_dir.Path().string() + ":" + (path != nullptr ? path : "/usr/bin")};
    }
    void Open() {
        // Opening a FIFO for writing waits for its reader: the later part is
        // at the gate by the time this returns.
        std::ofstream gate(m_gate);
    }

private:
    const TempDir& m_dir;
    std::string m_gate;
};

// Reads ave's progress until a line reports at least `frames`; answers the
// last frame count read (less when the output ended first).
long long ReadUntilFrames(platform::Process& ave, long long frames, std::string& pending) {
    char buffer[4096];
    long long last = -1;
    while (last < frames) {
        const std::size_t end = pending.find('\n');
        if (end == std::string::npos) {
            const ssize_t n = ave.ReadOutput(buffer);
            if (n <= 0)
                break;
            pending.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        long long count = -1;
        if (std::sscanf(pending.c_str(), "frame= %lld", &count) == 1)
            last = count;
        pending.erase(0, end + 1);
    }
    return last;
}

class StoppedParts : public testing::TestWithParam<bool> {};

// Stopped by the quit key or by SIGTERM while the second part is under way:
// the first part whole and the second as far as it got make a playable file
// with its sound, and nothing else is left.
TEST_P(StoppedParts, LeaveTheContiguousPartsAndNoEncoder) {
    const bool bySignal = GetParam();
    TempDir dir;
    const std::string source = dir.File("flashes.mkv");
    MakeFlashAndClickClip(source, 21);
    SlowLaterParts ffmpeg(dir, false);
    const std::string output = dir.File("stopped.avi");
    platform::Process ave;
    ASSERT_FALSE(
        ave.Start(AveOptions(Conversion(source, "libxvid", "libmp3lame", "avi", output),
                             {ffmpeg.Environment()[0], std::string(kEncodersVariable) + "=2"})));
    std::string pending;
    // The first part is 250 frames; the second waits at its gate until then.
    ASSERT_EQ(ReadUntilFrames(ave, 250, pending), 250);
    ffmpeg.Open();
    const long long reached = ReadUntilFrames(ave, 275, pending);
    ASSERT_GE(reached, 275);
    if (bySignal)
        ave.Kill(SIGTERM);
    else
        (void)ave.WriteInput(std::string_view("q"));
    long long last = reached;
    for (long long more; (more = ReadUntilFrames(ave, 1 << 30, pending)) >= 0;)
        last = more;
    ASSERT_TRUE(ave.Wait().Success());

    EXPECT_TRUE(ProcessesNaming(dir.Path().string()).empty());
    const std::optional<MediaFacts> facts = Inspect(output, true);
    ASSERT_TRUE(facts) << "the stopped conversion left no file";
    // The last report is the joined file's; a player may show a picture
    // fewer where the stopped encoder's last packet was one it packs two
    // pictures into.
    EXPECT_NEAR(static_cast<double>(facts->decodedFrames), static_cast<double>(last), 1);
    EXPECT_GT(facts->decodedFrames, 250);
    EXPECT_LT(facts->decodedFrames, 21 * 25);
    EXPECT_FALSE(facts->audioCodec.empty());
    // Every flash where it belongs: the second part follows the first
    // without a gap.
    const std::vector<int> flashes = FlashFrames(output);
    for (std::size_t i = 0; i < flashes.size(); ++i)
        EXPECT_EQ(flashes[i], static_cast<int>(i) * 25);
    EXPECT_GE(flashes.size(), 11u);
    // The sound ends with the pictures.
    const std::vector<double> clicks = ClickTimes(output);
    EXPECT_EQ(clicks.size(), flashes.size());
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".quorvel-"), std::string::npos)
            << entry.path();
    // Every encoder ran below the desktop's priority, on the processor and
    // on the disk.
    std::ifstream priorities(dir.File("priorities"));
    int encoders = 0;
    for (std::string line; std::getline(priorities, line); ++encoders) {
        EXPECT_GE(std::atoi(line.c_str()), 10) << line;
        EXPECT_NE(line.find("best-effort: prio 7"), std::string::npos) << line;
    }
    EXPECT_GE(encoders, 3); // two parts, the sound and the join at least
}

INSTANTIATE_TEST_SUITE_P(Parts, StoppedParts, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("BySignal")
                                                : std::string("ByQuitKey");
                         });

TEST(PartsConversion, APartThatFailsEndsTheOthersAndLeavesNothing) {
    TempDir dir;
    const std::string source = dir.File("flashes.mkv");
    MakeFlashAndClickClip(source, 21);
    SlowLaterParts ffmpeg(dir, true);
    // The first part would take 10 s at the speed it plays; it must not be
    // waited for, nor left running.
    const std::string output = dir.File("failed.avi");
    const AveRun run =
        RunAve(Conversion(source, "libxvid", "libmp3lame", "avi", output), 2, ffmpeg.Environment());
    EXPECT_FALSE(run.status.Success());
    long long last = 0;
    std::istringstream lines(run.progress);
    for (std::string line; std::getline(lines, line);)
        std::sscanf(line.c_str(), "frame= %lld", &last);
    EXPECT_LT(last, 250) << "the first part was waited for";
    EXPECT_TRUE(ProcessesNaming(dir.Path().string()).empty());
    EXPECT_FALSE(std::filesystem::exists(output));
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".quorvel-"), std::string::npos)
            << entry.path();
}

} // namespace
