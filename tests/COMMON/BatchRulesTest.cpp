/*
 * Checks the pure rules behind a batch conversion: how an output path is derived from an input and
 * a folder, how the settings panel becomes a job, how numbers are read without regard to the
 * locale, how catalogue defaults and presets fill the panel, and how progress lines, tray tips and
 * core counts are worked out. None of these rules runs an encoder. The tests that build jobs start
 * from JobFor, so the only fields a rule can have set are those it was given.
 */
#include "batch/BatchRules.h"

#include "FormatCatalogue.h"
#include "LocaleSupport.h"
#include "TempDir.h"
#include "batch/ProgressRecord.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <cstring>
#include <optional>
#include <string>

namespace {

// ResetJob clears every field first. The output path is set to "untouched" so a test can tell
// whether a refused call wrote into it.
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
    // Everything from the first dot after the name's first character is dropped, so
    // "holiday.2009.avi" gives "holiday". A leading dot is not an extension, so ".trip" stays
    // whole. Dots and spaces in the folder are kept. A folder ending in a slash gets no second
    // one.
    for (Case c : {Case{"/out", "/clips/holiday.2009.avi", "/out/holiday"},
                   Case{"/out/", "/clips/party.wmv", "/out/party"},
                   Case{"/out", "/clips/noextension", "/out/noextension"},
                   Case{"/out", "/clips/.hidden.avi", "/out/.hidden"},
                   Case{"/out", "/clips/.trip", "/out/.trip"},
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
    // Most panel indices are copied into the job as they are. The channels index 0 becomes 1
    // channel, and frame size 0 copies the input's own 640x360.
    FillJobFromPanel(1, panel, job);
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

    // In family 1, frame size index 12 is a fixed 352x288, whatever the input's size.
    panel.frameSize = 12;
    FillJobFromPanel(1, panel, job);
    EXPECT_EQ(job.nWidth, 352);
    EXPECT_EQ(job.nHeight, 288);
}

// Leading whitespace is skipped and reading stops at the first character that is not part of the
// number. Text with no number, including the empty string, gives 0.
TEST(BatchRules, LeadingNumbers) {
    EXPECT_DOUBLE_EQ(LeadingDouble("29.97"), 29.97);
    EXPECT_DOUBLE_EQ(LeadingDouble(" 10.00"), 10.0);
    EXPECT_EQ(LeadingInt("6000"), 6000);
    EXPECT_EQ(LeadingInt("12abc"), 12);
    EXPECT_EQ(LeadingInt("abc"), 0);
    EXPECT_EQ(LeadingDouble(""), 0.0);
}

TEST(BatchRules, NumbersIgnoreTheLocale) {
    // A desktop in a comma-decimal language must not turn 29.97 into 29.
    const std::optional<std::string> comma = CommaDecimalLocale();
    // Machines with no comma-decimal locale installed cannot exercise this, so the test is skipped
    // there instead of passing for nothing.
    if (!comma)
        GTEST_SKIP() << "no comma-decimal locale is installed";
    const ScopedNumericLocale scoped(comma->c_str());
    // If the locale did not switch, the checks below would prove nothing.
    ASSERT_TRUE(scoped.Active());
    EXPECT_DOUBLE_EQ(LeadingDouble("29.97"), 29.97);
    EXPECT_DOUBLE_EQ(LeadingDouble(" 10.00"), 10.0);
    PanelSelection panel = FamilyDefaultPanel(1);
    panel.frameRateText = "29.97";
    ConvertJob job = JobFor("/clips/a.avi");
    FillJobFromPanel(1, panel, job);
    EXPECT_DOUBLE_EQ(job.dFrameRate, 29.97);
}

TEST(BatchRules, FamilyDefaultsAndCodecPresets) {
    namespace fc = FormatCatalogue;
    // The panel holds indices into the catalogue's lists. Each index is mapped back to its entry
    // and compared with that family's default text.
    for (int family = fc::kFirstFamily; family <= fc::kLastFamily; ++family) {
        SCOPED_TRACE(family);
        const PanelSelection panel = FamilyDefaultPanel(family);
        const fc::FamilyDefaults defaults = *fc::DefaultsFor(family);
        const auto videos = fc::CodecEntries(fc::VideoListOf(family));
        ASSERT_GE(panel.videoCodec, 0);
        EXPECT_EQ(videos[static_cast<std::size_t>(panel.videoCodec)], defaults.videoCodec);
        EXPECT_EQ(panel.frameRateText, defaults.frameRate);
        EXPECT_EQ(panel.videoBitrateText, defaults.videoBitrate);
        EXPECT_EQ(fc::AudioBitrateList[static_cast<std::size_t>(panel.audioBitrate)],
                  defaults.audioBitrate);
        EXPECT_EQ(fc::FrameSizesOf(family)[static_cast<std::size_t>(panel.frameSize)].text,
                  defaults.frameSize);
        EXPECT_EQ(fc::AspectsOf(family)[static_cast<std::size_t>(panel.aspect)], defaults.aspect);
        EXPECT_EQ(panel.volume, defaults.volume);
    }
    // Family 9 lies outside the catalogue, so its panel keeps a default-built PanelSelection's
    // codec.
    EXPECT_EQ(FamilyDefaultPanel(9).videoCodec, PanelSelection{}.videoCodec);

    // A codec's presets replace what they name and leave the rest.
    PanelSelection panel = FamilyDefaultPanel(fc::FamilyMpeg);
    // The volume is changed before the preset so the test can show that the preset, which names a
    // frame size, leaves the volume alone.
    panel.volume = 300;
    ApplyCodecPreset(fc::FamilyMpeg, "pal-dvd", panel);
    const fc::CodecPreset preset = fc::PresetFor(fc::FamilyMpeg, "pal-dvd");
    ASSERT_TRUE(preset.frameSize.has_value());
    EXPECT_EQ(fc::FrameSizeList[static_cast<std::size_t>(panel.frameSize)].text, *preset.frameSize);
    EXPECT_EQ(panel.volume, 300);
}

TEST(BatchRules, DistinctStemsForInputsThatShareOne) {
    std::vector<std::size_t> renamed;
    const std::vector<std::string> stems = UniqueOutputStems(
        "/out", {"/a/clip.avi", "/b/clip.mov", "/c/other.avi", "/d/clip.2.avi"}, &renamed);
    EXPECT_EQ(stems,
              (std::vector<std::string>{"/out/clip", "/out/clip-2", "/out/other", "/out/clip-3"}));
    EXPECT_EQ(renamed, (std::vector<std::size_t>{1, 3}));
    // A name that cannot fit a job has no stem and takes none from the others.
    const std::string longName = "/in/" + std::string(600, 'n') + ".avi";
    // The name too long to fit gets an empty stem, so "/out/n" is left free for the next input.
    EXPECT_EQ(UniqueOutputStems("/out", {longName, "/in/n.avi"}),
              (std::vector<std::string>{"", "/out/n"}));
}

TEST(BatchRules, WhatCountsAsAMadeFile) {
    TempDir dir;
    WriteFile(dir.File("made.avi"), "x");
    WriteFile(dir.File("empty.avi"), "");
    std::filesystem::create_directory(dir.File("folder.avi"));
    // The test stops here if the FIFO cannot be made, since the loop below relies on it.
    ASSERT_EQ(::mkfifo(dir.File("fifo.avi").c_str(), 0600), 0);
    EXPECT_TRUE(IsMadeFile(dir.File("made.avi")));
    // Only a regular file with at least one byte counts as made. Empty files, folders, FIFOs,
    // missing paths, the empty path and the /dev/null device all fail.
    for (const char* name : {"empty.avi", "folder.avi", "fifo.avi", "missing.avi"})
        EXPECT_FALSE(IsMadeFile(dir.File(name))) << name;
    EXPECT_FALSE(IsMadeFile(""));
    EXPECT_FALSE(IsMadeFile("/dev/null"));
}

TEST(BatchRules, TrayTipIsCutToWhatTheTipHolds) {
    EXPECT_EQ(TrayTipText("/v/clip.avi", 49), "/v/clip.avi 49%");
    const std::string longPath = "/videos/" + std::string(80, 'n') + ".avi";
    // The tip holds 63 bytes, so a long path is cut to its first 63 and the percentage never
    // shows.
    EXPECT_EQ(TrayTipText(longPath, 10), longPath.substr(0, 63));
    // A cut never splits a character.
    const std::string accented = std::string(62, 'a') + "\xc3\xa9.avi";
    // The two-byte é would occupy bytes 62 and 63, so the cut falls back to 62 bytes.
    EXPECT_EQ(TrayTipText(accented, 5), std::string(62, 'a'));
}

TEST(ProgressRecord, ReadOnceFromTheToolsLine) {
    struct Case {
        const char* line;
        bool progress;
        int seconds;
        long long frame;
        double fps;
        double speed;
        long long size;
    };
    // Fields that read N/A give -1, except size, which reads 0. A line without a speed field keeps
    // speed at -1.
    for (const Case& c : {
             Case{"frame= 240 fps= 59.9 q= 3.0 size= 1024kB time=12 bitrate= 700.1kbits/s "
                  "speed= 2.41x",
                  true, 12, 240, 59.9, 2.41, 1024},
             Case{"frame= N/A fps= N/A q= N/A size= 0kB time=0 bitrate= N/A speed= N/A", true, 0,
                  -1, -1, -1, 0},
             // Older tools wrote no speed; the time is found by position alone.
             Case{"frame= 10 fps= 25 q= 2.0 size= 10kB time=7 bitrate=1", true, 7, 10, 25, -1, 10},
             Case{"Press [q] to stop", false, 0, 0, 0, 0, 0},
             Case{"a b c d e f g h time=", false, 0, 0, 0, 0, 0},
             Case{"time=5 frame= 1", false, 0, 0, 0, 0, 0},
         }) {
        SCOPED_TRACE(c.line);
        const std::optional<ProgressRecord> record = ParseProgressLine(c.line);
        ASSERT_EQ(record.has_value(), c.progress);
        if (!record)
            continue;
        EXPECT_EQ(record->seconds, c.seconds);
        EXPECT_EQ(record->frame, c.frame);
        EXPECT_DOUBLE_EQ(record->fps, c.fps);
        EXPECT_DOUBLE_EQ(record->speed, c.speed);
        EXPECT_EQ(record->sizeKiB, c.size);
    }
}

TEST(BatchRules, FilesAtOnceShareTheCoresOut) {
    struct Case {
        int files, cores, each;
    };
    // Cores are divided among the files at once, rounding down but never below 1: 3 files on 8
    // cores gives 2 each. Zero files counts as one, so it gets all the cores.
    for (const Case c : {Case{1, 8, 8}, Case{2, 8, 4}, Case{3, 8, 2}, Case{2, 2, 1}, Case{4, 2, 1},
                         Case{1, 1, 1}, Case{0, 4, 4}})
        EXPECT_EQ(EncodersPerFile(c.files, c.cores), c.each) << c.files << " files, " << c.cores;
}
