// The encoder options the tool adds for quality per bit and threads: which
// encoders get which, that the converter's own choices survive, and that every
// tuned family still gives a file whose demuxer yields every frame.

#include "AveTestSupport.h"
#include "Request.h"
#include "Translate.h"

#include "CommandLine.h"
#include "ConvertJob.h"
#include "FormatCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace fc = FormatCatalogue;
using namespace avetest;

namespace {

std::vector<std::string> Plan(const std::string& line) {
    std::vector<std::string> arguments = SplitCommandLine(line);
    std::string error;
    const std::optional<ave::Request> request = ave::ParseRequest(arguments, &error);
    EXPECT_TRUE(request) << line << ": " << error;
    if (!request)
        return {};
    return ave::PlanConversion(*request, {request->input, ave::SourceTiming::Keep, {}}, 0.25);
}

// The value after the last `option`, or "" when the option is not there.
std::string ValueOf(const std::vector<std::string>& plan, std::string_view option) {
    std::string value;
    for (std::size_t i = 0; i + 1 < plan.size(); ++i) {
        if (plan[i] == option)
            value = plan[i + 1];
    }
    return value;
}

int Count(const std::vector<std::string>& plan, std::string_view option) {
    return static_cast<int>(std::count(plan.begin(), plan.end(), option));
}

struct TuningCase {
    const char* options; // after "-i in.avi", in the converter's dialect
    const char* encoder;
    const char* gop; // "" for none
    bool bFrames;
    bool trellis;
    bool threads;
};

const std::string kThreads = std::to_string(ave::EncoderThreads());

// clang-format off
const TuningCase kTuning[] = {
    {"-vcodec  libxvid -vtag xvid  -b 1150k -s 320x240 -r 23.97 -y \"o.avi\"", "libxvid", "240", false, true, false},
    {"-vcodec  mpeg4 -vtag divx  -b 1150k -s 352x288 -r 25.00 -y \"o.avi\"", "mpeg4", "250", false, false, true},
    {"-vcodec msmpeg4 -vtag MP43  -b 1150k -r 29.97 -y \"o.avi\"", "msmpeg4", "300", false, false, false},
    {"-vcodec wmv2 -b 1150k -r 29.97 -y \"o.wmv\"", "wmv2", "300", false, false, false},
    {"-vcodec wmv1 -b 1150k -r 10.00 -y \"o.wmv\"", "wmv1", "100", false, false, false},
    {"-vcodec msmpeg4v2 -b 1150k -r 15.00 -y \"o.asf\"", "msmpeg4v2", "150", false, false, false},
    {"-vcodec  libxvid  -b 1150k -r 29.97 -y \"o.mov\"", "libxvid", "300", false, true, false},
    {"-vcodec  mpeg4  -b 1150k -r 29.97 -y \"o.mov\"", "mpeg4", "300", true, false, true},
    {"-vcodec  libx264  -b 1150k -r 29.97 -y \"o.mov\"", "libx264", "", false, false, false},
    {"-vcodec  svq1  -b 1150k -r 29.97 -y \"o.mov\"", "svq1", "", false, false, false},
    {"-vcodec flv -b 1150k -r 23.97 -y \"o.flv\"", "flv", "240", false, false, false},
    // The SWF line asks for key frames only; an explicit interval wins.
    {"-g 0  -f swf -b 1150k -r 23.97 -y \"o.swf\"", "flv", "0", false, false, false},
    {"-vcodec mpeg1video -b 900k -r 25.00 -mbd 2 -qmin 2 -y \"o.mpg\"", "mpeg1video", "250", true, false, true},
    {"-vcodec mpeg2video -b 900k -r 30.00 -mbd 2 -qmin 2 -y \"o.mpg\"", "mpeg2video", "300", true, false, true},
    // Without a rate the source's is kept, taken as 25 frames/s.
    {"-vcodec mpeg2video -b 900k -y \"o.mpg\"", "mpeg2video", "250", true, false, true},
    // Disc standards set their own interval through -target.
    {"-target ntsc-dvd -b 6000k -r 29.97 -s 720x480 -mbd 2 -qmin 2 -y \"o.mpg\"", "mpeg2video", "", false, false, true},
    {"-target pal-vcd -b 1150k -r 25.00 -s 352x288 -y \"o.mpg\"", "mpeg1video", "", false, false, true},
    {"-vcodec h263 -b 1150k -r 25.00 -s 352x288 -y \"o.avi\"", "h263", "", false, false, false},
    {"-vcodec mjpeg -b 1150k -r 25.00 -y \"o.avi\"", "mjpeg", "", false, false, false},
};
// clang-format on

TEST(EncoderTuning, EachEncoderGetsTheOptionsThatPayForIt) {
    for (const TuningCase& c : kTuning) {
        SCOPED_TRACE(c.options);
        const std::vector<std::string> plan =
            Plan(std::string("-async 24 -vsync 24 -i \"in.avi\" ") + c.options);
        ASSERT_FALSE(plan.empty());
        EXPECT_EQ(ValueOf(plan, "-c:v"), c.encoder);
        EXPECT_EQ(ValueOf(plan, "-g"), c.gop);
        EXPECT_LE(Count(plan, "-g"), 1);
        EXPECT_EQ(ValueOf(plan, "-bf"), c.bFrames ? "2" : "");
        EXPECT_EQ(ValueOf(plan, "-trellis"), c.trellis ? "1" : "");
        EXPECT_EQ(ValueOf(plan, "-threads"), c.threads ? kThreads : "");
    }
}

TEST(EncoderTuning, KeepsWhatTheConverterAskedFor) {
    const std::vector<std::string> plan =
        Plan("-async 24 -vsync 24 -i \"in.avi\" -vcodec  libxvid -vtag xvid  -b 700k -s 320x240 "
             "-r 23.97 -aspect 4:3 -acodec  libmp3lame  -ab 128k  -ac 2 -ar 44100 -vol 256 "
             "-scodec copy  -y \"o.avi\"");
    EXPECT_EQ(ValueOf(plan, "-c:v"), "libxvid");
    EXPECT_EQ(ValueOf(plan, "-b:v"), "700k");
    EXPECT_EQ(ValueOf(plan, "-s"), "320x240");
    EXPECT_EQ(ValueOf(plan, "-r"), "24000/1001");
    EXPECT_EQ(ValueOf(plan, "-aspect"), "4:3");
    EXPECT_EQ(ValueOf(plan, "-c:a"), "libmp3lame");
    EXPECT_EQ(ValueOf(plan, "-b:a"), "128k");
    // Nothing the tool adds may cap or stretch the bit rate the user chose.
    for (const char* option : {"-maxrate", "-minrate", "-bufsize", "-qmax", "-q:v", "-crf"})
        EXPECT_EQ(Count(plan, option), 0) << option;
}

TEST(EncoderTuning, KeyFramesStaySecondsApartAtMost) {
    EXPECT_EQ(ave::LongGopLength("23.97"), 240);
    EXPECT_EQ(ave::LongGopLength("29.97"), 300);
    EXPECT_EQ(ave::LongGopLength("60"), ave::kMaxGopFrames);
    EXPECT_EQ(ave::LongGopLength("10.00"), 100);
    EXPECT_EQ(ave::LongGopLength(""), 250);
    EXPECT_GE(ave::EncoderThreads(), 1);
}

// Every family whose encoder is tuned, through the converter's own command
// line: the output must decode to exactly the source's frames at the output
// rate. Reordered pictures in a container without separate decoding times
// lose the last frames, which this catches.
struct FrameCase {
    int family;
    std::string_view video;
};

const FrameCase kFrameCases[] = {
    {fc::FamilyAvi, "xvid"},      {fc::FamilyAvi, "divx"},        {fc::FamilyAvi, "msmpeg4"},
    {fc::FamilyWmv, "wmv2"},      {fc::FamilyWmv, "wmv1"},        {fc::FamilyWmv, "msmpeg4"},
    {fc::FamilyWmv, "msmpeg4v2"}, {fc::FamilyMov, "xvid"},        {fc::FamilyMov, "mpeg4"},
    {fc::FamilyMov, "h264"},      {fc::FamilyMpeg, "mpeg1video"}, {fc::FamilyMpeg, "mpeg2video"},
    {fc::FamilySwfFlv, "flv"},    {fc::FamilySwfFlv, "swf"},
};

int Number(std::string_view text) {
    return std::atoi(std::string(text).c_str());
}

TEST(EncoderTuning, TunedFamiliesKeepEveryFrame) {
    TempDir dir;
    constexpr int kSeconds = 4;
    constexpr int kRate = 25;
    // Long enough that an encoder holding back reordered pictures has some
    // in flight at the end. Without sound, so that the count depends on the
    // pictures alone (a sound track a little longer than the pictures gets
    // one more frame to cover it).
    MakeClip(dir.File("source.avi"), kSeconds, "176x144", kRate, false, "-c:v mpeg4 -q:v 2");
    for (const FrameCase& c : kFrameCases) {
        SCOPED_TRACE(std::string(fc::FamilyButtonText(c.family)) + " " + std::string(c.video));
        const auto videoList = fc::CodecEntries(fc::VideoListOf(c.family));
        const int video = fc::IndexOf(videoList, c.video);
        ASSERT_GE(video, 0);
        const fc::FamilyDefaults d = *fc::DefaultsFor(c.family);
        ConvertJob job;
        ResetJob(job);
        job.nTargetFamily = c.family;
        job.nVideoCodec = video;
        job.nAudioCodec = 0;
        job.nVideoBitrate = Number(d.videoBitrate);
        job.dFrameRate = kRate;
        job.nWidth = 176;
        job.nHeight = 144;
        job.nAspect = fc::IndexOf(fc::AspectList, d.aspect);
        job.nAudioBitrate = fc::IndexOf(fc::AudioBitrateList, d.audioBitrate);
        job.nSampleRate = fc::IndexOf(fc::SampleRateList, d.sampleRate);
        job.nChannels = 2;
        job.nVolume = d.volume;
        std::snprintf(job.szOutputPath, sizeof job.szOutputPath, "%s", dir.File("out").c_str());
        std::string commandLine = BuildCommandHead(QVC_PROGRAM_FOLDER, dir.File("source.avi"));
        ASSERT_EQ(BuildFamilyOptions(&job, &commandLine), 1);
        const RunResult run = RunProgram(SplitCommandLine(commandLine));
        ASSERT_TRUE(run.status.Success()) << commandLine << "\n" << run.output;
        const std::optional<MediaFacts> facts = Inspect(job.szOutputPath, true);
        ASSERT_TRUE(facts) << job.szOutputPath;
        EXPECT_EQ(facts->decodedFrames, kSeconds * kRate) << commandLine;
    }
}

} // namespace
