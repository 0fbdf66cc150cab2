/*
 * Checks how media files are measured: CMediaInspector::Inspect on real clips, QueryFileSize on a
 * 4 GiB sparse file, and CFfmpegEncoder::bGetMediaFileContent, which the cases show uses the
 * inspector's answer where it has one and otherwise the info tool's. The Media fixture builds five
 * files once per suite in one shared temporary folder, and its tests only read them. The InfoTool
 * tests drive ProbeWithInfoTool through a ScriptedTool whose listed steps script the tool's
 * behaviour. Several tests end by requiring that no child process of the test is left, running or
 * unreaped.
 */
#include "EngineFakes.h"
#include "FfmpegEncoder.h"
#include "MediaInspector.h"
#include "MediaSupport.h"
#include "ScriptedTool.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Media made once for every test of this file.
class Media : public ::testing::Test {
protected:
    // Runs once before the suite's first test; a failing ASSERT returns from this function, so
    // none of the files after it are made.
    static void SetUpTestSuite() {
        // Kept on the heap so the folder outlives every single test of the suite;
        // TearDownTestSuite deletes it.
        s_dir = new TempDir;
        // The tone outlasts the picture: the longer stream decides the length.
        ASSERT_TRUE(
            MakeTestClip(s_dir->File("long-audio.mp4"),
                         {.seconds = 10, .audioSeconds = 10.5, .options = "-c:v mpeg4 -c:a aac"}));
        // A tone with no picture at 22050 Hz, which InspectionOfRealFiles reads back as
        // sampleRate.
        ASSERT_TRUE(
            MakeTestClip(s_dir->File("tone.wav"),
                         {.seconds = 3, .video = false, .sampleRate = 22050, .options = ""}));
        // One frame only: the still has a picture size but, as the tests expect, a duration of 0.
        ASSERT_TRUE(
            MakeTestClip(s_dir->File("still.png"),
                         {.width = 320, .height = 240, .audio = false, .options = "-frames:v 1"}));
        // A zero-byte file with a media extension and a plain text file; both must fail
        // inspection.
        WriteFile(s_dir->File("empty.avi"), "");
        WriteFile(s_dir->File("notes.txt"), "This is not a video.\n");
    }
    static void TearDownTestSuite() {
        // Resetting the pointer keeps a later use from reaching a deleted TempDir.
        delete s_dir;
        s_dir = nullptr;
    }
    // Valid only between SetUpTestSuite and TearDownTestSuite, while s_dir is set.
    static std::string Path(const char* name) { return s_dir->File(name); }

    static TempDir* s_dir;
};
TempDir* Media::s_dir = nullptr;

// What Inspect must leave after a failure; the integer fields are checked together as one sum.
void ExpectAllZero(const MediaFileInfo& info) {
    EXPECT_EQ(info.duration, 0);
    EXPECT_EQ(info.hasVideo + info.hasAudio + info.width + info.height + info.videoBitrate +
                  info.audioBitrate + info.sampleRate + info.channels,
              0);
    EXPECT_EQ(info.frameRate, 0);
}

} // namespace

TEST_F(Media, InspectionOfRealFiles) {
    MediaFileInfo info;
    // The same info is reused for every file below, so the zero checks after failures also show
    // that Inspect clears what an earlier success wrote.
    ASSERT_EQ(CMediaInspector::Inspect(Path("long-audio.mp4"), info), kInspectOk);
    EXPECT_NEAR(info.duration, 10.5, 0.05); // the longer stream decides
    EXPECT_EQ(info.hasVideo, 1);
    EXPECT_EQ(info.hasAudio, 1);
    EXPECT_EQ(info.width, 160);
    EXPECT_EQ(info.height, 120);
    EXPECT_NEAR(info.frameRate, 25, 0.01);
    EXPECT_GT(info.videoBitrate, 0);
    EXPECT_GT(info.audioBitrate, 0);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channels, 1);

    ASSERT_EQ(CMediaInspector::Inspect(Path("tone.wav"), info), kInspectOk);
    EXPECT_EQ(info.hasAudio, 1);
    EXPECT_EQ(info.hasVideo, 0);
    EXPECT_NEAR(info.duration, 3, 0.05);
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.height, 0);
    EXPECT_EQ(info.sampleRate, 22050);

    ASSERT_EQ(CMediaInspector::Inspect(Path("still.png"), info), kInspectOk);
    EXPECT_EQ(info.hasVideo, 1);
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 240);
    EXPECT_EQ(info.duration, 0);

    EXPECT_EQ(CMediaInspector::Inspect(Path("empty.avi"), info), kInspectFail);
    ExpectAllZero(info);
    EXPECT_EQ(CMediaInspector::Inspect(Path("missing.avi"), info), kInspectFail);
    ExpectAllZero(info);
    // Only a negative result is required for a text file, not exactly kInspectFail.
    EXPECT_LT(CMediaInspector::Inspect(Path("notes.txt"), info), 0);
    ExpectAllZero(info);
}

TEST(QueryFileSize, WholeSizeCounts) {
    TempDir dir;
    const std::string big = dir.File("big.bin");
    WriteFile(big, "");
    // A sparse file of exactly 4 GiB: its low 32 bits are zero.
    std::filesystem::resize_file(big, 4ull << 30);
    // Checked in full: a size cut to 32 bits would read 0 here, the same answer a missing file
    // gives.
    EXPECT_EQ(QueryFileSize(big), 4ull << 30);
    EXPECT_EQ(QueryFileSize(dir.File("none")), 0u);
}

// Each case gives the result of bGetMediaFileContent and what it leaves in the job; lengths come
// out one second above the file's (10.5 gives 11.5), and a still with no length gets 600 + 1 =
// 601.
TEST_F(Media, ProbingPrefersInspectionAndFallsBackToTheTool) {
    RecordingSink sink;
    // The tool is found in a folder whose name has blanks and quotes too.
    for (const char* within : {"", "opt/Video \"Tools\" 'Q'/"}) {
        SCOPED_TRACE(within);
        TempProgramFolder program(BuiltTool(), within);
        CFfmpegEncoder encoder(nullptr, program.Folder());
        struct Case {
            const char* file;
            int result;
            double duration;
            int width, height, useScript;
        };
        // tone.wav inspects fine but has no picture, so probing answers 0 for it with a zero size.
        for (Case c : {Case{"long-audio.mp4", 1, 11.5, 160, 120, 1},
                       Case{"still.png", 1, 601, 320, 240, 0}, Case{"tone.wav", 0, -1, 0, 0, 0},
                       Case{"empty.avi", 0, -1, 0, 0, 0}, Case{"notes.txt", 0, -1, 0, 0, 0}}) {
            SCOPED_TRACE(c.file);
            ConvertJob job;
            ResetJob(job);
            EXPECT_EQ(encoder.bGetMediaFileContent(Path(c.file).c_str(), &job), c.result);
            // A negative duration in a case means the job's duration is not checked.
            if (c.duration >= 0) {
                EXPECT_NEAR(job.dDuration, c.duration, 0.05);
            }
            EXPECT_EQ(job.nSrcWidth, c.width);
            EXPECT_EQ(job.nSrcHeight, c.height);
            EXPECT_EQ(job.bUseScript, c.useScript);
            // Probing must not fill in the job's input path.
            EXPECT_STREQ(job.szInputPath, "");
        }
    }
    // No log entries, and no child of this test left over after either folder was used.
    EXPECT_TRUE(sink.Entries().empty());
    EXPECT_TRUE(ChildProcesses().empty());
}

// An empty program folder leaves no tool to fall back on.
TEST_F(Media, ProbingWithoutTheTool) {
    TempProgramFolder program("");
    CFfmpegEncoder encoder(nullptr, program.Folder());
    ConvertJob job;
    ResetJob(job);
    // The size is known from inspection, so the length falls back to 600 s.
    EXPECT_EQ(encoder.bGetMediaFileContent(Path("still.png").c_str(), &job), 1);
    // 601 is the 600 s fallback plus the one second added to every length.
    EXPECT_EQ(job.dDuration, 601);
    ResetJob(job);
    EXPECT_EQ(encoder.bGetMediaFileContent(Path("notes.txt").c_str(), &job), 0);
    // A null path and a null job both give 0.
    EXPECT_EQ(encoder.bGetMediaFileContent(nullptr, &job), 0);
    EXPECT_EQ(encoder.bGetMediaFileContent(Path("still.png").c_str(), nullptr), 0);
}

TEST(InfoTool, AnswersAsTheToolGivesThem) {
    struct Case {
        std::vector<std::string> steps;
        int result, duration, width, height;
    };
    // A zero duration becomes 600; a negative width fails, yet the values read are still written
    // out.
    const std::vector<Case> cases = {
        {{"w:Duration:95 Width:320 Height:240"}, 1, 95, 320, 240},
        {{"w:Duration:0 Width:320 Height:240"}, 1, 600, 320, 240},
        {{"w:Duration:5 Width:-320 Height:240"}, 0, 5, -320, 240},
        // The answer must open a read; noise before it in the same read spoils it.
        {{"w:starting\\nDuration:95 Width:320 Height:240"}, 0, 0, 0, 0},
        {{"w:starting\\n", "s:200", "w:Duration:7 Width:64 Height:48"}, 1, 7, 64, 48},
        {{"x:1"}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps.front());
        ScriptedTool tool(c.steps);
        CFfmpegEncoder encoder(nullptr, tool.dir.Folder());
        int duration = 0, width = 0, height = 0;
        EXPECT_EQ(encoder.ProbeWithInfoTool("/v/clip.rm", &duration, &width, &height), c.result);
        EXPECT_EQ(duration, c.duration);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        // A null duration pointer gives 0.
        EXPECT_EQ(encoder.ProbeWithInfoTool("/v/clip.rm", nullptr, &width, &height), 0);

        // Through probing: the file cannot be inspected, so the tool decides.
        if (c.result == 1) {
            ConvertJob job;
            ResetJob(job);
            EXPECT_EQ(encoder.bGetMediaFileContent("/nonexistent/clip.rm", &job), 1);
            // The job gets one second more than the tool gave, and tool answers never set
            // bUseScript.
            EXPECT_EQ(job.dDuration, c.duration + 1.0);
            EXPECT_EQ(job.bUseScript, 0);
        }
    }
    EXPECT_TRUE(ChildProcesses().empty());
}

TEST(InfoTool, HangingToolIsKilledAtTheDeadline) {
    {
        ScriptedTool tool({"hang"});
        CFfmpegEncoder encoder(nullptr, tool.dir.Folder());
        // A one-unit deadline, so the hanging tool is cut off quickly and the probe answers 0.
        encoder.SetInfoProbeTimeout(1);
        int duration = 0, width = 0, height = 0;
        EXPECT_EQ(encoder.ProbeWithInfoTool("/v/clip.rm", &duration, &width, &height), 0);
    }
    // Checked after the encoder's scope ends, so the killed tool must also have been reaped.
    EXPECT_TRUE(ChildProcesses().empty());
}

// A phone stores its pictures landscape and writes how far a player turns
// them; the size asked for "Original" is the one the player shows.
TEST(MediaInspector, AnswersTheSizeAPlayerShows) {
    TempDir dir;
    // Quarter turns swap the stored 320x240; half turns keep it.
    const struct {
        int rotation;
        int width;
        int height;
    } cases[] = {{0, 320, 240}, {90, 240, 320}, {180, 320, 240}, {270, 240, 320}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        const std::string path = dir.File("phone" + std::to_string(c.rotation) + ".mp4");
        ASSERT_TRUE(MakeTestClip(path, PhoneClipRecipe(c.rotation)));
        MediaFileInfo info;
        ASSERT_EQ(CMediaInspector::Inspect(path, info), kInspectOk);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        // The length is checked too, so reading the rotation must not disturb it.
        EXPECT_NEAR(info.duration, 2, 0.1);
    }
}
