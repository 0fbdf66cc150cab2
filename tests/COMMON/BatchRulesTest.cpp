#include "batch/BatchRules.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

namespace {

ConvertJob JobFor(const char* input) {
    ConvertJob job;
    ResetJob(job);
    std::strcpy(job.szInputPath, input);
    std::strcpy(job.szOutputPath, "untouched");
    return job;
}

} // namespace

TEST(BatchRules, OutputStem) {
    struct Case {
        const char* folder;
        const char* input;
        const char* stem;
    };
    for (Case c : {Case{"/out", "/clips/holiday.2009.avi", "/out/holiday"},
                   Case{"/out/", "/clips/party.wmv", "/out/party"},
                   Case{"/out", "/clips/noextension", "/out/noextension"},
                   Case{"/out", "/clips/.hidden.avi", "/out/"},
                   Case{"/my out", "/cl.ips/a b.c.d", "/my out/a b"}}) {
        ConvertJob job = JobFor(c.input);
        ASSERT_TRUE(BuildOutputStem(c.folder, job)) << c.input;
        EXPECT_STREQ(job.szOutputPath, c.stem);
    }
    // A stem that cannot fit the job is refused, not cut.
    const std::string longName = "/clips/" + std::string(500, 'n') + ".avi";
    ConvertJob job = JobFor(longName.c_str());
    EXPECT_FALSE(BuildOutputStem("/a/rather/long/output/folder", job));
    EXPECT_STREQ(job.szOutputPath, "untouched");
}

TEST(BatchRules, PanelBecomesTheJob) {
    ConvertJob job = JobFor("/clips/a.avi");
    job.nSrcWidth = 640;
    job.nSrcHeight = 360;
    PanelSelection panel;
    panel.videoCodec = 2;
    panel.videoBitrateText = "1150";
    panel.frameRateText = "23.97";
    panel.frameSize = 0;
    panel.aspect = 2;
    panel.audioCodec = 1;
    panel.audioBitrate = 7;
    panel.channels = 0;
    panel.volume = 200;
    panel.sampleRate = 3;
    FillJobFromPanel(panel, job);
    EXPECT_EQ(job.nWidth, 640); // "Original" keeps the input's size
    EXPECT_EQ(job.nHeight, 360);
    EXPECT_EQ(job.nVideoCodec, 2);
    EXPECT_EQ(job.nVideoBitrate, 1150);
    EXPECT_DOUBLE_EQ(job.dFrameRate, 23.97);
    EXPECT_EQ(job.nAspect, 2);
    EXPECT_EQ(job.nAudioCodec, 1);
    EXPECT_EQ(job.nAudioBitrate, 7);
    EXPECT_EQ(job.nChannels, 1);
    EXPECT_EQ(job.nVolume, 200);
    EXPECT_EQ(job.nSampleRate, 3);

    panel.frameSize = 12;
    FillJobFromPanel(panel, job);
    EXPECT_EQ(job.nWidth, 352);
    EXPECT_EQ(job.nHeight, 288);
}

TEST(BatchRules, NumbersIgnoreTheLocale) {
    // A desktop in a comma-decimal language must not turn 29.97 into 29.
    const char* chosen = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_DOUBLE_EQ(LeadingDouble("29.97"), 29.97);
    EXPECT_DOUBLE_EQ(LeadingDouble(" 10.00"), 10.0);
    EXPECT_EQ(LeadingInt("6000"), 6000);
    EXPECT_EQ(LeadingInt("12abc"), 12);
    EXPECT_EQ(LeadingInt("abc"), 0);
    EXPECT_EQ(LeadingDouble(""), 0.0);
    if (chosen != nullptr)
        std::setlocale(LC_NUMERIC, "C");
}
