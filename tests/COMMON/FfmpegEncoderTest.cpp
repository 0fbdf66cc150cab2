/*
 * Tests CFfmpegEncoder on its own. PrepareConversion validates a job, keeps a copy of it, adds the
 * output extension, builds the command line and logs it, and decides whether the input goes
 * through a generated script. OnRunnerEvent turns tool output lines into progress records, percent
 * updates and log entries, and finish events into a final 100 or nothing. RunConversion,
 * StopConversion and ForgetStop are driven against a scripted tool to check how stops are
 * delivered. The order is always prepare, then set the list, then run or feed events.
 */
#include "FfmpegEncoder.h"
#include "CommandLine.h"
#include "EngineFakes.h"
#include "MediaSupport.h"
#include "ScriptedTool.h"
#include "Settings.h"
#include "TempDir.h"

#include "FormatCatalogue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

namespace {

// A target-family-1 job whose duration of 601 seconds gives the percentages used below. The audio
// bitrate and sample rate are list positions, not rates.
ConvertJob AviJob(const std::string& input, const std::string& stem) {
    ConvertJob job;
    ResetJob(job);
    job.nTargetFamily = 1;
    job.nVideoBitrate = 1150;
    job.dFrameRate = 23.97;
    job.nAudioBitrate = 7;
    job.nSampleRate = 3;
    job.nChannels = 2;
    job.nVolume = 256;
    job.nWidth = 320;
    job.nHeight = 240;
    job.dDuration = 601;
    std::strcpy(job.szInputPath, input.c_str());
    std::strcpy(job.szOutputPath, stem.c_str());
    return job;
}

// Wraps one tool output line as a runner event.
RunnerEventData Line(const std::string& text) {
    RunnerEventData data;
    data.line = text;
    return data;
}

// Describes a finish: whether the process started, and its exit code.
RunnerEventData Finished(bool started, int exitCode) {
    RunnerEventData data;
    data.processStarted = started;
    data.exit.code = exitCode;
    return data;
}

// Builds a status line as the tool prints it, with the time in whole seconds.
std::string Progress(int seconds) {
    return "frame= 10 fps= 25 q= 2.0 size= 10kB time=" + std::to_string(seconds) + " bitrate=1";
}

class Settings : public ::testing::Test {
protected:
    // Writes a config with only the given Core value and loads it, with the temp folder as program
    // folder.
    void UseCore(const char* value) {
        WriteFile(m_dir.File("config.ini"), std::string("[Config]\nCore=") + value + "\n");
        LoadSettingsFrom(m_dir.File("config.ini"), m_dir.Folder());
    }
    // Loads from a file that does not exist, so the Core value written by a test does not carry
    // into later tests.
    void TearDown() override { LoadSettingsFrom(m_dir.File("missing.ini"), m_dir.Folder()); }
    TempDir m_dir;
};

} // namespace

TEST(FfmpegEncoder, OddSizesAreRefusedOnlyForFlvInputs) {
    RecordingShell shell;
    RecordingSink sink;
    TempDir dir;
    CFfmpegEncoder encoder(&shell, dir.Folder());
    // The upper-case extension is still taken as an FLV input.
    ConvertJob job = AviJob("/v/clip.FLV", "/out/clip");
    job.nWidth = 321;
    EXPECT_EQ(encoder.PrepareConversion(&job), 0);
    EXPECT_STREQ(job.szOutputPath, "/out/clip");
    // The refusal is reported once to the shell, with the width, the height and the input path,
    // and nothing goes to the event log.
    ASSERT_EQ(shell.Reasons().size(), 1u);
    EXPECT_EQ(shell.Reasons()[0].code, ReasonCode::FrameSizeOdd);
    EXPECT_EQ(shell.Reasons()[0].figures[0], 321);
    EXPECT_EQ(shell.Reasons()[0].figures[1], 240);
    EXPECT_EQ(shell.Reasons()[0].path, "/v/clip.FLV");
    EXPECT_TRUE(sink.Entries().empty());

    // Negative widths or heights are refused for FLV inputs too, each adding one more reason.
    for (auto [w, h] : {std::pair{320, -241}, std::pair{-3, 240}}) {
        job = AviJob("/v/clip.flv", "/out/clip");
        job.nWidth = w;
        job.nHeight = h;
        EXPECT_EQ(encoder.PrepareConversion(&job), 0) << w << "x" << h;
    }
    job = AviJob("/v/clip.avi", "/out/clip");
    job.nWidth = 321;
    EXPECT_EQ(encoder.PrepareConversion(&job), 1);
    EXPECT_STREQ(job.szOutputPath, "/out/clip_xvid_mp3.avi");
    // 1 + 2 = 3: the AVI input with an odd width added no reason.
    EXPECT_EQ(shell.Reasons().size(), 3u);
}

TEST(FfmpegEncoder, PreparationCopiesTheJobAndLogsFromTheInputOn) {
    RecordingSink sink;
    TempDir dir;
    // With a null shell, preparation still works and logs.
    CFfmpegEncoder encoder(nullptr, dir.Folder());
    ConvertJob job = AviJob("/v/clip.avi", "/out/clip");
    ASSERT_EQ(encoder.PrepareConversion(&job), 1);
    // The copy is taken before the extension is added, so it keeps the bare stem.
    EXPECT_STREQ(encoder.JobCopy().szOutputPath, "/out/clip");
    EXPECT_STREQ(job.szOutputPath, "/out/clip_xvid_mp3.avi");
    // The command line starts with the program folder, the tool name and the access token. The
    // logged text starts at "-i" and never contains the token.
    EXPECT_EQ(encoder.CommandLine().rfind(dir.Folder() + "ave " + kAccessToken, 0), 0u);
    ASSERT_EQ(sink.Entries().size(), 1u);
    const LogEntry entry = sink.Entries()[0];
    EXPECT_EQ(entry.type, 4);
    EXPECT_EQ(entry.id, 3);
    EXPECT_EQ(entry.text->rfind("-i \"/v/clip.avi\"", 0), 0u);
    EXPECT_EQ(entry.text->find(kAccessToken), std::string::npos);

    // A family the catalogue does not know gets the head only, still logged.
    job = AviJob("/v/clip.avi", "/out/clip");
    // An unknown family returns 0 and leaves the path bare, but the "-i" head is still logged.
    job.nTargetFamily = FormatCatalogue::kLastFamily + 1;
    EXPECT_EQ(encoder.PrepareConversion(&job), 0);
    EXPECT_STREQ(job.szOutputPath, "/out/clip");
    EXPECT_EQ(sink.Texts().back(), "-i \"/v/clip.avi\"");
    ConvertJob empty;
    ResetJob(empty);
    // A reset job logs an empty quoted input; a null job just returns 0.
    EXPECT_EQ(encoder.PrepareConversion(&empty), 0);
    EXPECT_EQ(sink.Texts().back(), "-i \"\"");
    EXPECT_EQ(encoder.PrepareConversion(nullptr), 0);
}

TEST_F(Settings, ScriptInputFollowsTheCoreSwitch) {
    TempDir program;
    CFfmpegEncoder encoder(nullptr, program.Folder());
    // Any file in the program folder is a leftover script.
    const auto noScript = [&] { return std::filesystem::is_empty(program.Path()); };

    UseCore("0");
    ConvertJob job = AviJob("/v/clip.wmv", "/out/clip");
    job.bUseScript = 1;
    ASSERT_EQ(encoder.PrepareConversion(&job), 1);
    EXPECT_EQ(job.bUseScript, 0);
    // With Core 0, only the caller's job has bUseScript cleared; the copy was made before.
    EXPECT_EQ(encoder.JobCopy().bUseScript, 1); // copied before the switch applied
    EXPECT_TRUE(noScript());
    EXPECT_TRUE(encoder.ScriptPath().empty());
    EXPECT_NE(encoder.CommandLine().find("-i \"/v/clip.wmv\""), std::string::npos);

    // Once cleared it stays cleared, whatever the switch says later.
    UseCore("1");
    // The job still has bUseScript 0 from the last run, so Core 1 alone does not bring the script
    // back.
    std::strcpy(job.szOutputPath, "/out/clip");
    ASSERT_EQ(encoder.PrepareConversion(&job), 1);
    EXPECT_TRUE(noScript());

    job = AviJob("/v/clip.wmv", "/out/clip");
    job.bUseScript = 1;
    ASSERT_EQ(encoder.PrepareConversion(&job), 1);
    EXPECT_EQ(job.bUseScript, 1);
    const std::string script = encoder.ScriptPath();
    EXPECT_TRUE(script.starts_with(program.Folder())) << script;
    EXPECT_NE(encoder.CommandLine().find("-i \"" + script + "\""), std::string::npos);
    // The script wraps the input; the frame rate it holds is 23.976 although the job's is 23.97.
    EXPECT_NE(ReadFile(script).find("DirectShowSource(\"/v/clip.wmv\", fps=23.976"),
              std::string::npos);

    // Types the encoder reads itself go direct even with the script allowed.
    job = AviJob("/v/clip.mpg", "/out/clip");
    // A .mpg input goes direct even when scripts are allowed, and preparing it removes the
    // previous script.
    job.bUseScript = 1;
    ASSERT_EQ(encoder.PrepareConversion(&job), 1);
    EXPECT_NE(encoder.CommandLine().find("-i \"/v/clip.mpg\""), std::string::npos);
    // The script of the earlier preparation went with it.
    EXPECT_FALSE(std::filesystem::exists(script));
    EXPECT_TRUE(noScript());

    // Core 2 also clears bUseScript, here for a .rm input.
    UseCore("2");
    job = AviJob("/v/clip.rm", "/out/clip");
    job.bUseScript = 1;
    ASSERT_EQ(encoder.PrepareConversion(&job), 1);
    EXPECT_EQ(job.bUseScript, 0);
}

TEST(FfmpegEncoder, ProgressPercentagesAndRecords) {
    RecordingShell shell;
    RecordingSink sink;
    RecordingList list;
    TempDir dir;
    CFfmpegEncoder encoder(&shell, dir.Folder());
    ConvertJob job = AviJob("/v/clip.avi", "/out/clip");
    ASSERT_EQ(encoder.PrepareConversion(&job), 1);
    encoder.SetProgressList(&list);
    encoder.SetProgressRow(4);
    const std::size_t entriesBefore = sink.Entries().size();

    // With 601 seconds, time 0 gives 1, 300 gives 49 (49.9 truncated) and 700 gives 116. The
    // second time 0 and the non-progress lines add no percent, because updates only go up.
    EXPECT_EQ(encoder.OnRunnerEvent(RunnerLine, Line(Progress(0)), 0), 1);
    EXPECT_EQ(encoder.OnRunnerEvent(RunnerLine, Line(Progress(300)), 0), 1);
    EXPECT_EQ(encoder.OnRunnerEvent(RunnerLine, Line(Progress(0)), 0), 1);
    EXPECT_EQ(encoder.OnRunnerEvent(RunnerLine, Line(""), 0), 1);
    EXPECT_EQ(encoder.OnRunnerEvent(RunnerLine, Line("Press [q] to stop"), 0), 1);
    // What the tool did to the picture is said, and is neither logged nor a failure.
    EXPECT_EQ(encoder.OnRunnerEvent(RunnerLine,
                                    Line(std::string(kToolNotePrefix) + "it is tone-mapped"), 0),
              1);
    EXPECT_EQ(encoder.OnRunnerEvent(RunnerLine, Line(Progress(700)), 0), 1);
    // The 116 reaches the list but LastPercent is held at 100.
    EXPECT_EQ(list.Updates(), (std::vector<CellUpdate>{{4, 3, 1}, {4, 3, 49}, {4, 3, 116}}));
    EXPECT_EQ(encoder.LastPercent(), 100);
    // Each progress line reaches the list once, as a record with its figures.
    const auto records = list.Records();
    // Four records, one per progress line. The empty line, the "Press" line and the tool note make
    // none.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].seconds, 300);
    EXPECT_EQ(records[1].frame, 10);
    EXPECT_EQ(records[1].fps, 25);
    EXPECT_EQ(records[1].sizeKiB, 10);
    EXPECT_EQ(records[3].seconds, 700);
    // The line without a time and the line past the end are logged.
    const auto texts = sink.Texts();
    // The line without a time and the line past the end (700 > 601 seconds) go to the log as
    // encoder output errors; the tool note does not.
    ASSERT_EQ(texts.size(), entriesBefore + 2);
    EXPECT_EQ(texts[entriesBefore], "Module:ffff01,Line:PostMessage,Error Info :Press [q] to stop");
    EXPECT_EQ(texts[entriesBefore + 1],
              "Module:ffff01,Line:PostMessage,Error Info :" + Progress(700));

    // The last percent carries over to the next file.
    ConvertJob next = AviJob("/v/next.avi", "/out/next");
    ASSERT_EQ(encoder.PrepareConversion(&next), 1);
    encoder.OnRunnerEvent(RunnerLine, Line(Progress(0)), 0);
    // The next file starts from the carried-over percent, so its time 0 adds no update.
    EXPECT_EQ(list.Updates().size(), 3u);

    // A started process that exits with code 0 returns 1 and always pushes a final 100.
    EXPECT_EQ(encoder.OnRunnerEvent(RunnerFinished, Finished(true, 0), 0), 1);
    EXPECT_EQ(list.Updates().back(), (CellUpdate{4, 3, 100}));
    EXPECT_TRUE(shell.Reasons().empty());
}

TEST(FfmpegEncoder, ZeroLengthShowsNoProgress) {
    RecordingShell shell;
    RecordingList list;
    TempDir dir;
    CFfmpegEncoder encoder(&shell, dir.Folder());
    const std::string longPath = "/videos/" + std::string(80, 'n') + ".avi";
    ConvertJob job = AviJob(longPath, "/out/clip");
    // With zero duration, no real percentage can be worked out: a progress line shows only 1, and
    // the finish shows 100.
    job.dDuration = 0;
    ASSERT_EQ(encoder.PrepareConversion(&job), 1);
    encoder.SetProgressList(&list);
    encoder.OnRunnerEvent(RunnerLine, Line(Progress(5)), 0);
    EXPECT_EQ(list.Percents(), std::vector<int>{1});
    encoder.OnRunnerEvent(RunnerFinished, Finished(true, 0), 0);
    EXPECT_EQ(list.Percents(), (std::vector<int>{1, 100}));
}

TEST(FfmpegEncoder, FailedEncoderNeverShowsAFullBar) {
    RecordingShell shell;
    RecordingList list;
    TempDir dir;
    struct Case {
        bool started;
        int exitCode;
        int lastPercent;
    };
    // The three cases are: never started; exit code 1 with no progress; and exit code 255 after 80
    // of 100 seconds, which gives 80%.
    for (Case c : {Case{false, 0, 0}, Case{true, 1, 0}, Case{true, 255, 80}}) {
        CFfmpegEncoder encoder(&shell, dir.Folder());
        ConvertJob job = AviJob("/v/clip.avi", "/out/clip");
        job.dDuration = 100;
        ASSERT_EQ(encoder.PrepareConversion(&job), 1);
        encoder.SetProgressList(&list);
        if (c.lastPercent)
            encoder.OnRunnerEvent(RunnerLine, Line(Progress(c.lastPercent)), 0);
        const std::size_t updates = list.Updates().size();
        // Each failure returns 0 and adds no update, so the bar stays where it was.
        EXPECT_EQ(encoder.OnRunnerEvent(RunnerFinished, Finished(c.started, c.exitCode), 0), 0);
        EXPECT_EQ(list.Updates().size(), updates);
        for (const CellUpdate& update : list.Updates())
            EXPECT_NE(update.percent, 100);
    }
}

TEST(FfmpegEncoder, RunStopAndItsResults) {
    RecordingShell shell;
    RecordingList list;
    TempDir files;
    const std::string received = files.File("received");

    {
        // A stop before the encoder started is kept: the run starts no encoder.
        ScriptedTool tool({"w:" + Progress(1) + "\\n", "in:" + received, "x:0"});
        CFfmpegEncoder encoder(&shell, tool.dir.Folder());
        ConvertJob job = AviJob("/v/clip.avi", "/out/clip");
        ASSERT_EQ(encoder.PrepareConversion(&job), 1);
        // A stop before the run is kept: RunConversion starts no tool, returns 0 and touches no
        // list.
        EXPECT_EQ(encoder.StopConversion(), 1);
        encoder.SetProgressList(&list);
        EXPECT_EQ(encoder.RunConversion(job.szOutputPath, job.nTargetFamily), 0);
        EXPECT_FALSE(std::filesystem::exists(received));
        EXPECT_TRUE(list.Percents().empty());
        // Taken once: the next run is not stopped by it.
        ASSERT_EQ(encoder.PrepareConversion(&job), 1);
        EXPECT_EQ(encoder.RunConversion(job.szOutputPath, job.nTargetFamily), 1);
        EXPECT_EQ(ReadFile(received), "");
        EXPECT_EQ(list.Percents().back(), 100);
        // A new batch forgets a stop that came after its last file.
        EXPECT_EQ(encoder.StopConversion(), 1);
        encoder.ForgetStop();
        ASSERT_EQ(encoder.PrepareConversion(&job), 1);
        EXPECT_EQ(encoder.RunConversion(job.szOutputPath, job.nTargetFamily), 1);
    }
    {
        // Two stops during one run send one quit command.
        ScriptedTool tool({"w:" + Progress(1) + "\\n", "s:300", "w:" + Progress(2) + "\\n",
                           "in:" + received, "x:0"});
        // The first update calls StopConversion twice from another thread, and the tool records
        // what reaches its stdin.
        CFfmpegEncoder encoder(&shell, tool.dir.Folder());
        ConvertJob job = AviJob("/v/clip.avi", "/out/clip");
        ASSERT_EQ(encoder.PrepareConversion(&job), 1);
        RecordingList stopping;
        bool stopped = false;
        stopping.onUpdate = [&](int) {
            if (std::exchange(stopped, true))
                return;
            std::thread interfaceThread([&] {
                EXPECT_EQ(encoder.StopConversion(), 1);
                EXPECT_EQ(encoder.StopConversion(), 1);
            });
            interfaceThread.join();
        };
        encoder.SetProgressList(&stopping);
        EXPECT_EQ(encoder.RunConversion(job.szOutputPath, job.nTargetFamily), 1);
        // Exactly ten bytes arrive, 'q' and nine zero bytes: one quit command for two clicks.
        EXPECT_EQ(ReadFile(received), std::string("q\0\0\0\0\0\0\0\0\0", 10));
        // A stopped run keeps the percentage it reached; it is not the whole file.
        EXPECT_EQ(stopping.Percents(), std::vector<int>{1});
    }
    {
        // A tool exiting with code 1 makes the run return 0.
        ScriptedTool tool({"w:" + Progress(1) + "\\n", "x:1"});
        CFfmpegEncoder encoder(&shell, tool.dir.Folder());
        ConvertJob job = AviJob("/v/clip.avi", "/out/clip");
        ASSERT_EQ(encoder.PrepareConversion(&job), 1);
        EXPECT_EQ(encoder.RunConversion(job.szOutputPath, job.nTargetFamily), 0);
    }
    {
        // No tool in the program folder: the run fails with 0 and sends no update.
        TempDir noTool;
        CFfmpegEncoder encoder(&shell, noTool.Folder());
        ConvertJob job = AviJob("/v/clip.avi", "/out/clip");
        ASSERT_EQ(encoder.PrepareConversion(&job), 1);
        RecordingList untouched;
        encoder.SetProgressList(&untouched);
        EXPECT_EQ(encoder.RunConversion(job.szOutputPath, job.nTargetFamily), 0);
        EXPECT_TRUE(untouched.Updates().empty());
    }
    EXPECT_TRUE(ChildProcesses().empty());
}

TEST(FfmpegEncoder, AStopBeforeTheEncoderIsUpIsDeliveredOnce) {
    // The encoder takes its time before its first word; the stop comes from
    // the interface thread at the moments a user can click.
    TempDir files;
    const std::string received = files.File("received");
    struct Case {
        const char* name;
        // -1 clicks before RunConversion is called; otherwise the clicks come from a thread after
        // that many milliseconds.
        int stopAfterMs; // after the run began; -1: before it
        int clicks;
        bool encoderRuns; // false: the start is skipped
    };
    const Case cases[] = {
        {"before the run", -1, 1, false},
        {"while the encoder starts", 100, 1, true},
        {"three clicks while it starts", 100, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(received);
        // The tool is silent for 600 ms, so a click at 100 ms comes before its first output. The
        // quit bytes are read only after that first line.
        ScriptedTool tool({"s:600", "w:" + Progress(1) + "\\n", "in:" + received, "s:200",
                           "w:" + Progress(2) + "\\n", "x:0"});
        RecordingShell shell;
        RecordingList list;
        CFfmpegEncoder encoder(&shell, tool.dir.Folder());
        ConvertJob job = AviJob("/v/clip.avi", "/out/clip");
        ASSERT_EQ(encoder.PrepareConversion(&job), 1);
        encoder.SetProgressList(&list);
        const auto click = [&] {
            for (int i = 0; i < c.clicks; ++i)
                EXPECT_EQ(encoder.StopConversion(), 1);
        };
        if (c.stopAfterMs < 0)
            click();
        std::thread interfaceThread([&] {
            if (c.stopAfterMs >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.stopAfterMs));
                click();
            }
        });
        const int result = encoder.RunConversion(job.szOutputPath, job.nTargetFamily);
        interfaceThread.join();
        // A stop before the run skips the start and returns 0. A stop during start-up lets the
        // tool run, and one or three clicks give the same single quit.
        EXPECT_EQ(result, c.encoderRuns ? 1 : 0);
        if (c.encoderRuns) {
            // One quit command, at the encoder's first word.
            EXPECT_EQ(ReadFile(received), std::string("q\0\0\0\0\0\0\0\0\0", 10));
        } else {
            EXPECT_FALSE(std::filesystem::exists(received));
        }
        EXPECT_TRUE(ChildProcesses().empty());
    }
}
