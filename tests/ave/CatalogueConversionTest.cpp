// Every command line the converter can build for its catalogue, at each
// family's defaults and the preset its video codec selects, must give a file
// that opens with the expected container, codecs and frame size.

#include "AveTestSupport.h"

#include "CommandLine.h"
#include "ConvertJob.h"
#include "FormatCatalogue.h"
#include "batch/BatchRules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <utility>

namespace fc = FormatCatalogue;
using namespace avetest;

namespace {

// Indexes into the catalogue: a family, and positions in that family's video and audio codec
// lists.
struct Combination {
    int family;
    int video;
    int audio;
};

// Each family gives every pairing of its video entries with its audio entries, so the suite size
// is the sum over families of video count times audio count.
std::vector<Combination> AllCombinations() {
    std::vector<Combination> all;
    for (int family = fc::kFirstFamily; family <= fc::kLastFamily; ++family) {
        const auto video = fc::CodecEntries(fc::VideoListOf(family));
        const auto audio = fc::CodecEntries(fc::AudioListOf(family));
        for (int v = 0; v < static_cast<int>(video.size()); ++v)
            for (int a = 0; a < static_cast<int>(audio.size()); ++a)
                all.push_back({family, v, a});
    }
    return all;
}

void PrintTo(const Combination& c, std::ostream* out) {
    *out << "family " << c.family << ", video " << c.video << ", audio " << c.audio;
}

// Builds the family number and both codec ids into a name; any character that is not a letter or
// digit becomes '_', as gtest wants, so "pal-vcd" reads "pal_vcd".
std::string NameOf(const testing::TestParamInfo<Combination>& info) {
    std::string name =
        std::to_string(info.param.family) + "_" +
        std::string(fc::CodecEntries(fc::VideoListOf(info.param.family))[info.param.video]) + "_" +
        std::string(fc::CodecEntries(fc::AudioListOf(info.param.family))[info.param.audio]);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

// What libavformat calls the container of each family's files.
const std::map<std::pair<int, std::string>, std::string> kContainer = {
    {{fc::FamilyAvi, ""}, "avi"},
    {{fc::FamilyMpeg, ""}, "mpeg"},
    {{fc::FamilyWmv, ""}, "asf"},
    {{fc::FamilyMov, ""}, "mov,mp4,m4a,3gp,3g2,mj2"},
    {{fc::FamilySwfFlv, "swf"}, "swf"},
    {{fc::FamilySwfFlv, "flv"}, "flv"},
    {{fc::FamilyMp4, ".mp4"}, "mov,mp4,m4a,3gp,3g2,mj2"},
    {{fc::FamilyMp4, ".webm"}, "matroska,webm"},
};

// The codec libavformat finds for each catalogue entry.
const std::map<std::pair<int, std::string>, std::string> kVideoCodec = {
    {{fc::FamilyAvi, "xvid"}, "mpeg4"},
    {{fc::FamilyAvi, "divx"}, "mpeg4"},
    {{fc::FamilyAvi, "msmpeg4"}, "msmpeg4v3"},
    {{fc::FamilyAvi, "h263"}, "h263"},
    // AVI's H.263 tag covers H.263+ too; one decoder reads both.
    {{fc::FamilyAvi, "h263p"}, "h263"},
    {{fc::FamilyAvi, "mjpeg"}, "mjpeg"},
    {{fc::FamilyMpeg, "pal-vcd"}, "mpeg1video"},
    {{fc::FamilyMpeg, "ntsc-vcd"}, "mpeg1video"},
    {{fc::FamilyMpeg, "pal-svcd"}, "mpeg2video"},
    {{fc::FamilyMpeg, "ntsc-svcd"}, "mpeg2video"},
    {{fc::FamilyMpeg, "pal-dvd"}, "mpeg2video"},
    {{fc::FamilyMpeg, "ntsc-dvd"}, "mpeg2video"},
    {{fc::FamilyMpeg, "mpeg1video"}, "mpeg1video"},
    {{fc::FamilyMpeg, "mpeg2video"}, "mpeg2video"},
    {{fc::FamilyWmv, "wmv2"}, "wmv2"},
    {{fc::FamilyWmv, "wmv1"}, "wmv1"},
    {{fc::FamilyWmv, "msmpeg4"}, "msmpeg4v3"},
    {{fc::FamilyWmv, "msmpeg4v2"}, "msmpeg4v2"},
    {{fc::FamilyMov, "xvid"}, "mpeg4"},
    {{fc::FamilyMov, "h264"}, "h264"},
    {{fc::FamilyMov, "h263"}, "h263"},
    {{fc::FamilyMov, "mpeg4"}, "mpeg4"},
    {{fc::FamilyMov, "svq1"}, "svq1"},
    {{fc::FamilySwfFlv, "swf"}, "flv1"},
    {{fc::FamilySwfFlv, "flv"}, "flv1"},
    {{fc::FamilyMp4, "h264"}, "h264"},
    {{fc::FamilyMp4, "hevc"}, "hevc"},
    {{fc::FamilyMp4, "av1"}, "av1"},
    {{fc::FamilyMp4, "vp9"}, "vp9"},
};

// Audio as asked, except where the container or disc standard cannot hold it:
// AVI has no big-endian PCM, and (S)VCD players take MPEG audio only.
std::string ExpectedAudio(int family, std::string_view video, std::string_view audio) {
    if (family == fc::FamilyAvi && audio == "pcm_s16be")
        return "pcm_s16le";
    // The substring test catches both VCD and SVCD ids, such as "ntsc-svcd"; the DVD ids keep
    // AC-3.
    if (family == fc::FamilyMpeg && audio == "ac3" && video.find("vcd") != std::string_view::npos)
        return "mp2";
    return std::string(audio);
}

// Non-numeric text gives 0.
int Number(std::string_view text) {
    return std::atoi(std::string(text).c_str());
}

// The job the window makes for the test clip (160x120) at the family's
// defaults, with the video codec's presets and then the audio codec chosen.
ConvertJob JobFor(const Combination& c, const std::string& stem) {
    PanelSelection panel = FamilyDefaultPanel(c.family);
    panel.videoCodec = c.video;
    // The preset may rewrite the panel, so the audio choice is set after it and the combination's
    // audio index wins.
    ApplyCodecPreset(c.family, fc::CodecEntries(fc::VideoListOf(c.family))[c.video], panel);
    panel.audioCodec = c.audio;
    ConvertJob job;
    ResetJob(job);
    // The clip's size is set before the panel is applied to the job.
    job.nSrcWidth = 160;
    job.nSrcHeight = 120;
    FillJobFromPanel(c.family, panel, job);
    // Only a stem is given; the checks read the final name, extension included, back from
    // szOutputPath after the options are built.
    std::snprintf(job.szOutputPath, sizeof job.szOutputPath, "%s", stem.c_str());
    return job;
}

class CatalogueConversion : public testing::TestWithParam<Combination> {
protected:
    // One 3-second 160x120 clip at 25 frames/s with sound is made once and shared by every
    // parameter. The space in its name means each run also needs the command line to pass the path
    // as one argument.
    static void SetUpTestSuite() {
        m_dir = std::make_unique<TempDir>();
        MakeClip(m_dir->File("source clip.avi"), 3, "160x120", 25, true,
                 "-c:v mpeg4 -c:a pcm_s16le");
    }
    static void TearDownTestSuite() { m_dir.reset(); }
    static std::unique_ptr<TempDir> m_dir;
};
std::unique_ptr<TempDir> CatalogueConversion::m_dir;

TEST_P(CatalogueConversion, GivesThePlayableFileAskedFor) {
    const Combination c = GetParam();
    // Every parameter uses the same output stem in the shared folder.
    ConvertJob job = JobFor(c, m_dir->File("out"));
    std::string commandLine = BuildCommandHead(QVC_PROGRAM_FOLDER, m_dir->File("source clip.avi"));
    // A result of 1 is taken as the options being built.
    ASSERT_EQ(BuildFamilyOptions(&job, &commandLine), 1);

    const RunResult run = RunProgram(SplitCommandLine(commandLine));
    std::vector<int> times;
    EXPECT_TRUE(run.status.Success()) << commandLine << "\n" << run.output;
    EXPECT_TRUE(AllProgressLines(run.output, &times)) << run.output;

    const std::string videoId(fc::CodecEntries(fc::VideoListOf(c.family))[c.video]);
    const std::string audioId(fc::CodecEntries(fc::AudioListOf(c.family))[c.audio]);
    const std::optional<MediaFacts> facts = Inspect(job.szOutputPath, true);
    ASSERT_TRUE(facts) << "cannot open " << job.szOutputPath;
    const std::string outputName = job.szOutputPath;
    // SWF and FLV share a family, so the video id picks the container; MP4's family is told apart
    // by the extension after the last dot, such as ".webm". Every other family uses the empty key.
    // at() throws on a missing pair, which fails the test.
    const std::string containerKey = c.family == fc::FamilySwfFlv ? videoId
                                     : c.family == fc::FamilyMp4
                                         ? outputName.substr(outputName.find_last_of('.'))
                                         : "";
    EXPECT_EQ(facts->container, kContainer.at({c.family, containerKey}));
    EXPECT_EQ(facts->videoCodec, kVideoCodec.at({c.family, videoId}));
    EXPECT_EQ(facts->audioCodec, ExpectedAudio(c.family, videoId, audioId));
    EXPECT_EQ(facts->width, job.nWidth);
    EXPECT_EQ(facts->height, job.nHeight);
    // The job holds an index into the sample-rate list; the entry's text is turned into the number
    // expected.
    EXPECT_EQ(facts->sampleRate, Number(fc::SampleRateList[job.nSampleRate]));
    EXPECT_NEAR(facts->duration, 3.0, 0.5);
    EXPECT_GT(facts->decodedFrames, 0);
    // Today's family keeps the input's own rate: every frame, none added.
    if (c.family == fc::FamilyMp4) {
        // 3 seconds at the source's 25 frames/s is 75 frames.
        EXPECT_EQ(facts->decodedFrames, 75);
    }
    ASSERT_FALSE(times.empty());
    // The last progress report must be within a second of the clip's 3 seconds.
    EXPECT_NEAR(times.back(), 3, 1);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CatalogueConversion, testing::ValuesIn(AllCombinations()),
                         NameOf);

// Choices the panel allows but the codec, container or disc standard cannot
// take: each gives the nearest file that plays.
struct Substitution {
    // Each case names a combination and a change made to its job. The remaining fields are what
    // the output must show after the change.
    const char* name;
    Combination combination;
    void (*change)(ConvertJob&);
    const char* videoCodec;
    int width;
    int height;
    double frameRate; // 0: not checked
    const char* audioCodec;
    int sampleRate;
};

// Turns a rate's text into its position in the catalogue's sample-rate list, the form the job
// stores.
int SampleRateIndex(std::string_view rate) {
    return fc::IndexOf(fc::SampleRateList, rate);
}

const Substitution kSubstitutions[] = {
    {"H.263 takes five sizes only",
     {fc::FamilyAvi, 3, 0},
     [](ConvertJob& j) {
         // 320x240 is not one of H.263's sizes; the case expects 352x288.
         j.nWidth = 320;
         j.nHeight = 240;
     },
     "h263",
     352,
     288,
     0,
     "mp3",
     44100},
    {"H.263 in MOV too",
     {fc::FamilyMov, 2, 0},
     [](ConvertJob& j) {
         // In MOV, 640x480 is expected to come out as 704x576.
         j.nWidth = 640;
         j.nHeight = 480;
     },
     "h263",
     704,
     576,
     0,
     "aac",
     22050},
    {"odd sizes become even",
     {fc::FamilyMov, 1, 2},
     [](ConvertJob& j) {
         // 161x121 is expected to come out as 160x120, each side one lower.
         j.nWidth = 161;
         j.nHeight = 121;
     },
     "h264",
     160,
     120,
     0,
     "pcm_s16le",
     22050},
    {"VCD keeps its size, rate and audio",
     {fc::FamilyMpeg, 0, 0},
     [](ConvertJob& j) {
         // Size, sample rate and bitrate are all changed, yet the VCD case expects 352x288 at 25
         // frames/s with MP2 at 44100 Hz.
         j.nWidth = 640;
         j.nHeight = 480;
         j.nSampleRate = SampleRateIndex("48000");
         j.nVideoBitrate = 6000;
     },
     "mpeg1video",
     352,
     288,
     25,
     "mp2",
     44100},
    {"DVD sound is 48 kHz",
     {fc::FamilyMpeg, 5, 0},
     [](ConvertJob& j) { j.nSampleRate = SampleRateIndex("11025"); },
     "mpeg2video",
     720,
     480,
     30000.0 / 1001,
     "ac3",
     48000},
    {"MPEG-1 video has no 10 frames/s",
     {fc::FamilyMpeg, 6, 1},
     [](ConvertJob& j) { j.dFrameRate = 10; },
     "mpeg1video",
     320,
     240,
     24000.0 / 1001,
     "mp2",
     48000},
    {"AC-3 has no 11 kHz and big frames overflow the stream",
     {fc::FamilyMpeg, 6, 0},
     [](ConvertJob& j) {
         // 11025 Hz with AC-3 is expected to come out at 32000 Hz.
         j.nSampleRate = SampleRateIndex("11025");
         j.nAudioBitrate = fc::IndexOf(fc::AudioBitrateList, "576");
     },
     "mpeg1video",
     320,
     240,
     0,
     "ac3",
     32000},
    {"MP2 has no 11 kHz",
     {fc::FamilyAvi, 0, 1},
     [](ConvertJob& j) {
         // The same choices with MP2 are expected to come out at 16000 Hz.
         j.nSampleRate = SampleRateIndex("11025");
         j.nAudioBitrate = fc::IndexOf(fc::AudioBitrateList, "576");
     },
     "mpeg4",
     320,
     240,
     0,
     "mp2",
     16000},
    {"Flash MP3 at 44.1, 22.05 or 11.025 kHz (SWF)",
     {fc::FamilySwfFlv, 0, 0},
     [](ConvertJob& j) { j.nSampleRate = SampleRateIndex("48000"); },
     "flv1",
     320,
     240,
     0,
     "mp3",
     44100},
    {"Flash MP3 at 44.1, 22.05 or 11.025 kHz (FLV)",
     {fc::FamilySwfFlv, 1, 0},
     [](ConvertJob& j) { j.nSampleRate = SampleRateIndex("24000"); },
     "flv1",
     320,
     240,
     0,
     "mp3",
     22050},
};

// Reuses the suite's shared clip and setup, but as a single plain test rather than a parameterized
// one.
class NearestPlayable : public CatalogueConversion {};

// All cases run in one test, each labelled by its name; a failed ASSERT stops the cases after it.
TEST_F(NearestPlayable, ImpossibleChoicesGiveTheNearestPlayableFile) {
    for (const Substitution& s : kSubstitutions) {
        SCOPED_TRACE(s.name);
        ConvertJob job = JobFor(s.combination, m_dir->File("near"));
        // The change comes after the panel has filled the job, so it overrides what the panel
        // chose.
        s.change(job);
        std::string commandLine =
            BuildCommandHead(QVC_PROGRAM_FOLDER, m_dir->File("source clip.avi"));
        ASSERT_EQ(BuildFamilyOptions(&job, &commandLine), 1);
        const RunResult run = RunProgram(SplitCommandLine(commandLine));
        std::vector<int> times;
        EXPECT_TRUE(run.status.Success()) << commandLine << "\n" << run.output;
        EXPECT_TRUE(AllProgressLines(run.output, &times)) << run.output;
        const std::optional<MediaFacts> facts = Inspect(job.szOutputPath, true);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->videoCodec, s.videoCodec);
        EXPECT_EQ(facts->width, s.width);
        EXPECT_EQ(facts->height, s.height);
        // A frame rate of 0 leaves the rate unchecked.
        if (s.frameRate > 0) {
            EXPECT_NEAR(facts->frameRate, s.frameRate, 0.01);
        }
        EXPECT_EQ(facts->audioCodec, s.audioCodec);
        EXPECT_EQ(facts->sampleRate, s.sampleRate);
        EXPECT_GT(facts->decodedFrames, 0);
        EXPECT_NEAR(facts->duration, 3.0, 0.5);
    }
}

} // namespace
