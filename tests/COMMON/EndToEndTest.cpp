/*
 * Runs whole conversions through the controller against the real encoder. Two short clips are made
 * once per suite and shared. Each test probes an input, fills the output settings the way the
 * panel does, converts, then probes the result and checks the progress updates sent to the list.
 * The tests also cover a stop in the middle, a missing tool, a refused family and null arguments.
 * After each test, no child processes may be left.
 */
#include "EngineFakes.h"
#include "FfmpegEncoder.h"
#include "FormatCatalogue.h"
#include "MediaSupport.h"
#include "PelcorMediaCntl.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

namespace fc = FormatCatalogue;

namespace {

// Describes one target. The first five fields are the family, the codec indices and the frame
// size; the last four are what probing the output must report.
struct Setting {
    int family, video, audio, width, height;
    const char* container;
    const char* videoCodec;
    const char* audioCodec;
    const char* extension;
};

// Fills the output side of a probed job the way the settings panel does.
void ApplySetting(ConvertJob& job, const Setting& s, const std::string& stem) {
    // The catalogue defaults are strings: the video bitrate and frame rate are parsed to numbers,
    // while the audio bitrate and sample rate are stored as their positions in the catalogue's
    // lists.
    const auto defaults = fc::DefaultsFor(s.family);
    job.nTargetFamily = s.family;
    job.nVideoCodec = s.video;
    job.nAudioCodec = s.audio;
    job.nVideoBitrate = std::stoi(std::string(defaults->videoBitrate));
    job.dFrameRate = std::stod(std::string(defaults->frameRate));
    job.nAspect = 0;
    job.nAudioBitrate = fc::IndexOf(fc::AudioBitrateList, defaults->audioBitrate);
    job.nSampleRate = fc::IndexOf(fc::SampleRateList, defaults->sampleRate);
    job.nChannels = 2;
    job.nVolume = 256;
    job.nWidth = s.width;
    job.nHeight = s.height;
    // Only the stem is given; the engine appends the extension, as the ends_with check below
    // shows.
    std::strcpy(job.szOutputPath, stem.c_str());
}

class EndToEnd : public ::testing::Test {
protected:
    // Both clips are 5 seconds at 160x120; the .avi carries MP3 audio and the .mp4 AAC, so the two
    // inputs take different paths into the encoder.
    static void SetUpTestSuite() {
        s_media = new TempDir;
        ASSERT_TRUE(MakeVideo(s_media->File("party.avi"), 5, 160, 120, "-c:v mpeg4 -c:a mp3"));
        ASSERT_TRUE(MakeVideo(s_media->File("party.mp4"), 5, 160, 120, "-c:v mpeg4 -c:a aac"));
    }
    static void TearDownTestSuite() {
        delete s_media;
        s_media = nullptr;
    }
    // Every test must leave no encoder process behind, whether it finished, failed or was stopped.
    void TearDown() override { EXPECT_TRUE(ChildProcesses().empty()); }
    static TempDir* s_media;
};
TempDir* EndToEnd::s_media = nullptr;

} // namespace

TEST_F(EndToEnd, OneSettingOfEachFamily) {
    const Setting settings[] = {
        {1, 0, 0, 320, 240, "avi", "mpeg4", "mp3", ".avi"},
        {2, 6, 1, 320, 240, "mpeg", "mpeg1video", "mp2", ".mpg"},
        {3, 0, 0, 320, 240, "asf", "wmv2", "wmav2", ".wmv"},
        {4, 1, 0, 320, 240, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", ".mov"},
        {5, 1, 0, 320, 240, "flv", "flv1", "mp3", ".flv"},
    };
    TempDir out;
    int n = 0;
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.extension);
        // Alternate the inputs: the .mp4 goes through the script, the .avi direct.
        const std::string input = s_media->File(n++ % 2 ? "party.mp4" : "party.avi");
        TestEngine converter;
        ConvertJob job;
        ResetJob(job);
        ASSERT_EQ(converter.controller.GetMediaFileContent(input.c_str(), &job), 1);
        std::strcpy(job.szInputPath, input.c_str());
        EXPECT_NEAR(job.dDuration, 6, 0.1);
        EXPECT_EQ(job.bUseScript, 1); // inspection read it; only the type decides the script
        ApplySetting(job, s, out.File("party" + std::to_string(n)));

        RecordingList list;
        // The row chosen here must come back in every update, always in column 3.
        converter.controller.m_nCurrentRow = 2;
        ASSERT_EQ(converter.controller.bDoConvert(&job, &list), 1);
        EXPECT_TRUE(std::string(job.szOutputPath).ends_with(s.extension));
        const MediaFacts facts = ProbeMedia(job.szOutputPath);
        ASSERT_TRUE(facts.opened) << job.szOutputPath;
        EXPECT_EQ(facts.container, s.container);
        EXPECT_EQ(facts.videoCodec, s.videoCodec);
        EXPECT_EQ(facts.audioCodec, s.audioCodec);
        EXPECT_EQ(facts.width, s.width);
        EXPECT_EQ(facts.height, s.height);
        EXPECT_NEAR(facts.duration, 5, 0.6);

        // Progress may repeat a value but never goes down, and a finished file ends at 100.
        const auto updates = list.Updates();
        ASSERT_FALSE(updates.empty());
        for (std::size_t i = 0; i < updates.size(); ++i) {
            EXPECT_EQ(updates[i].row, 2);
            EXPECT_EQ(updates[i].column, 3);
            if (i > 0) {
                EXPECT_GE(updates[i].percent, updates[i - 1].percent);
            }
        }
        EXPECT_EQ(updates.back().percent, 100);
        EXPECT_TRUE(converter.shell.Reasons().empty());
    }
}

TEST_F(EndToEnd, StopInTheMiddleKeepsAShorterPlayableFile) {
    TempDir media;
    const std::string input = media.File("long.avi");
    // A 30-second clip at 320x240, long enough that the stop lands before the end.
    ASSERT_TRUE(MakeVideo(input, 30, 320, 240, "-c:v mpeg4 -c:a mp3"));
    TestEngine converter;
    ConvertJob job;
    ResetJob(job);
    ASSERT_EQ(converter.controller.GetMediaFileContent(input.c_str(), &job), 1);
    std::strcpy(job.szInputPath, input.c_str());
    // H.264 at 1280x720 is slow enough to be stopped halfway.
    ApplySetting(job, {4, 1, 0, 1280, 720, "", "", "", ".mov"}, media.File("long"));

    RecordingList list;
    std::atomic<bool> stopped{false};
    std::thread stopper;
    // exchange lets only the first update at or above 2% start the stopper thread. The stop comes
    // from another thread, as it would from the interface.
    list.onUpdate = [&](int percent) {
        if (percent >= 2 && !stopped.exchange(true))
            stopper = std::thread([&] { converter.controller.StopConvert(); });
    };
    // A stopped run still counts as done: the output is a shorter file that must still open as
    // H.264, between 0.5 and 25 seconds long.
    EXPECT_EQ(converter.controller.bDoConvert(&job, &list), 1);
    if (stopper.joinable())
        stopper.join();
    ASSERT_TRUE(stopped.load());
    const MediaFacts facts = ProbeMedia(job.szOutputPath);
    ASSERT_TRUE(facts.opened);
    EXPECT_EQ(facts.videoCodec, "h264");
    EXPECT_GT(facts.duration, 0.5);
    EXPECT_LT(facts.duration, 25);
    EXPECT_TRUE(converter.shell.Reasons().empty());
}

TEST_F(EndToEnd, MissingToolAndRefusedJobs) {
    RecordingSink sink;
    // The engine is built with false; the checks below show that inspection still works but the
    // conversion fails.
    TestEngine converter(false);
    TempDir out;
    ConvertJob job;
    ResetJob(job);
    // Inspection alone finds the clip; only the conversion needs the tool.
    const std::string input = s_media->File("party.avi");
    ASSERT_EQ(converter.controller.GetMediaFileContent(input.c_str(), &job), 1);
    std::strcpy(job.szInputPath, input.c_str());
    ApplySetting(job, {1, 0, 0, 320, 240, "", "", "", ".avi"}, out.File("party"));
    RecordingList list;
    // A failed conversion returns 0 and never shows a full bar.
    EXPECT_EQ(converter.controller.bDoConvert(&job, &list), 0);
    for (int percent : list.Percents())
        EXPECT_NE(percent, 100);

    // The engine refuses the job: no encoder runs, and the caller learns it
    // from the missing file.
    job.nTargetFamily = FormatCatalogue::kLastFamily + 1;
    std::strcpy(job.szOutputPath, out.File("party").c_str());
    EXPECT_EQ(converter.controller.bDoConvert(&job, &list), 1);
    EXPECT_FALSE(std::filesystem::exists(out.File("party_xvid_mp3.avi")));

    const std::size_t before = sink.Entries().size();
    // A null job and a null list each return 0 and add exactly one event-log entry, the last being
    // the pointer-is-NULL text.
    EXPECT_EQ(converter.controller.bDoConvert(&job, nullptr), 0);
    EXPECT_EQ(converter.controller.bDoConvert(nullptr, &list), 0);
    const auto texts = sink.Texts();
    ASSERT_EQ(texts.size(), before + 2);
    EXPECT_EQ(texts.back(), "Module:COMMON/CPelcorMediaCntl,Line:145,pointer is NULL ");
}
