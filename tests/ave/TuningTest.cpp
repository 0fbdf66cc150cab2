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
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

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
    {"-vcodec  libxvid -vtag xvid  -b 1150k -s 320x240 -r 23.97 -y \"o.avi\"", "libxvid", "240", true, true, false},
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

// Filters as ffmpeg chains them: "a,b=c" is {"a", "b=c"}.
std::vector<std::string> Filters(const std::string& chain) {
    std::vector<std::string> filters;
    std::size_t start = 0;
    while (start <= chain.size() && !chain.empty()) {
        const std::size_t comma = std::min(chain.find(',', start), chain.size());
        filters.push_back(chain.substr(start, comma - start));
        start = comma + 1;
    }
    return filters;
}

TEST(EncoderTuning, XvidSearchesHarderAndGetsItsHeldFramesOutInAviOnly) {
    std::string error;
    const std::optional<ave::Request> request = ave::ParseRequest(
        SplitCommandLine("-async 24 -vsync 24 -i \"in.avi\" -vcodec  libxvid -vtag xvid  -b 1150k "
                         "-s 320x240 -r 23.97 -aspect 4:3 -scodec copy -y \"o.avi\""),
        &error);
    ASSERT_TRUE(request) << error;
    const std::vector<std::string> avi = ave::PlanConversion(
        *request, {request->input, ave::SourceTiming::ConvertTo23976, {}}, 0.25);
    EXPECT_EQ(ValueOf(avi, "-flags"), "+mv4");
    EXPECT_EQ(ValueOf(avi, "-me_quality"), "6");
    EXPECT_EQ(ValueOf(avi, "-bf"), "2");
    // As many copies of the last picture as libxvid can hold back, after
    // every other filter, and the packets put one slot after another.
    const std::vector<std::string> filters = Filters(ValueOf(avi, "-vf"));
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters.front(), "fps=24000/1001");
    EXPECT_EQ(filters.back(), "tpad=stop=2:stop_mode=clone");
    EXPECT_EQ(ValueOf(avi, "-bsf:v"), "setts=ts=STARTPTS+N");

    const std::vector<std::string> mov =
        Plan("-async 24 -vsync 24 -i \"in.avi\" -vcodec  libxvid  -b 1150k -r 29.97 -y \"o.mov\"");
    EXPECT_EQ(ValueOf(mov, "-flags"), "+mv4");
    EXPECT_EQ(ValueOf(mov, "-me_quality"), "6");
    EXPECT_EQ(ValueOf(mov, "-bf"), "");
    EXPECT_EQ(ValueOf(mov, "-vf").find("tpad"), std::string::npos);
    EXPECT_EQ(Count(mov, "-bsf:v"), 0);

    // ffmpeg's own MPEG-4 encoder is flushed at the end and keeps its times.
    const std::vector<std::string> divx =
        Plan("-async 24 -vsync 24 -i \"in.avi\" -vcodec  mpeg4 -vtag divx  -b 1150k -r 25.00 -y "
             "\"o.mov\"");
    EXPECT_EQ(ValueOf(divx, "-bf"), "2");
    EXPECT_EQ(ValueOf(divx, "-vf").find("tpad"), std::string::npos);
    EXPECT_EQ(Count(divx, "-bsf:v"), 0);
    EXPECT_EQ(Count(divx, "-me_quality"), 0);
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

// The converter's own command line for a family's defaults with `video`,
// from source to dir/out at 176x144 and `rate` frames/s; the output's name
// goes into *output. Empty when the catalogue has no such codec.
std::string FamilyCommandLine(int family, std::string_view video, const std::string& source,
                              TempDir& dir, int rate, std::string* output) {
    const auto videoList = fc::CodecEntries(fc::VideoListOf(family));
    const int index = fc::IndexOf(videoList, video);
    if (index < 0)
        return {};
    const fc::FamilyDefaults d = *fc::DefaultsFor(family);
    ConvertJob job;
    ResetJob(job);
    job.nTargetFamily = family;
    job.nVideoCodec = index;
    job.nAudioCodec = 0;
    job.nVideoBitrate = Number(d.videoBitrate);
    job.dFrameRate = rate;
    job.nWidth = 176;
    job.nHeight = 144;
    job.nAspect = fc::IndexOf(fc::AspectList, d.aspect);
    job.nAudioBitrate = fc::IndexOf(fc::AudioBitrateList, d.audioBitrate);
    job.nSampleRate = fc::IndexOf(fc::SampleRateList, d.sampleRate);
    job.nChannels = 2;
    job.nVolume = d.volume;
    std::snprintf(job.szOutputPath, sizeof job.szOutputPath, "%s", dir.File("out").c_str());
    std::string commandLine = BuildCommandHead(QVC_PROGRAM_FOLDER, source);
    if (BuildFamilyOptions(&job, &commandLine) != 1)
        return {};
    *output = job.szOutputPath;
    return commandLine;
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
        std::string output;
        const std::string commandLine =
            FamilyCommandLine(c.family, c.video, dir.File("source.avi"), dir, kRate, &output);
        ASSERT_FALSE(commandLine.empty());
        const RunResult run = RunProgram(SplitCommandLine(commandLine));
        ASSERT_TRUE(run.status.Success()) << commandLine << "\n" << run.output;
        const std::optional<MediaFacts> facts = Inspect(output, true);
        ASSERT_TRUE(facts) << output;
        EXPECT_EQ(facts->decodedFrames, kSeconds * kRate) << commandLine;
    }
}

// The luma plane of every picture the file decodes to, in the order a
// player shows them.
std::vector<std::vector<unsigned char>> LumaPictures(const std::string& path) {
    using namespace mediasupport;
    std::vector<std::vector<unsigned char>> pictures;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, nullptr) < 0)
        return pictures;
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return pictures;
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0)
        return pictures;
    const AVCodecParameters* parameters = input->streams[video]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    std::unique_ptr<AVCodecContext, CodecFreer> context(avcodec_alloc_context3(codec));
    if (codec == nullptr || avcodec_parameters_to_context(context.get(), parameters) < 0 ||
        avcodec_open2(context.get(), codec, nullptr) < 0)
        return pictures;
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    const auto drain = [&] {
        while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
            std::vector<unsigned char> luma;
            for (int y = 0; y < frame->height; ++y) {
                const unsigned char* row = frame->data[0] + y * frame->linesize[0];
                luma.insert(luma.end(), row, row + frame->width);
            }
            pictures.push_back(std::move(luma));
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == video && avcodec_send_packet(context.get(), packet.get()) >= 0)
            drain();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(context.get(), nullptr);
    drain();
    return pictures;
}

double MeanSquaredError(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    return sum / static_cast<double>(a.size());
}

// libxvid's B-frames in AVI, through the converter's own command line: every
// picture of the source comes out once, in its place (nearer its own source
// picture than either neighbour), and the file is as long as the source.
TEST(EncoderTuning, XvidInAviShowsEverySourcePictureInItsPlace) {
    TempDir dir;
    constexpr int kSeconds = 4;
    constexpr int kRate = 25;
    // Moving shapes on a still background: libxvid makes B-frames of most
    // pictures, and each picture differs from the next.
    ASSERT_TRUE(
        MakeClip(dir.File("source.avi"),
                 "-f lavfi -i testsrc2=size=176x144:rate=25:duration=" + std::to_string(kSeconds),
                 "-c:v ffv1"));
    std::string output;
    const std::string commandLine =
        FamilyCommandLine(fc::FamilyAvi, "xvid", dir.File("source.avi"), dir, kRate, &output);
    ASSERT_FALSE(commandLine.empty());
    const RunResult run = RunProgram(SplitCommandLine(commandLine));
    ASSERT_TRUE(run.status.Success()) << commandLine << "\n" << run.output;

    const auto source = LumaPictures(dir.File("source.avi"));
    const auto converted = LumaPictures(output);
    ASSERT_EQ(source.size(), static_cast<std::size_t>(kSeconds * kRate));
    ASSERT_EQ(converted.size(), source.size()) << commandLine;
    for (std::size_t i = 0; i < converted.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        const double own = MeanSquaredError(converted[i], source[i]);
        if (i > 0) {
            EXPECT_LT(own, MeanSquaredError(converted[i], source[i - 1]));
        }
        if (i + 1 < source.size()) {
            EXPECT_LT(own, MeanSquaredError(converted[i], source[i + 1]));
        }
    }
    const std::optional<MediaFacts> facts = Inspect(output);
    ASSERT_TRUE(facts);
    EXPECT_NEAR(facts->duration, kSeconds, 0.5 / kRate);
    EXPECT_NEAR(facts->frameRate, kRate, 0.01);
}

} // namespace
