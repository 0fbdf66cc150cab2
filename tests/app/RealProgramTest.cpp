// The built converter, run as a user runs it, ended and shared the ways a
// desktop session ends and shares programs.

#include "Diagnostics.h"
#include "ProfileFile.h"
#include "RealConverter.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string TraceStopLine() {
    return "\r\n" + EventText::StopMark() + "\r\n";
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().string());
    return files;
}

} // namespace

// A log-out (SIGTERM to the session's programs), `kill`, Ctrl+C: each ends
// the program the way EXIT would, even in the middle of a file.
TEST(RealProgram, EndRequestDuringABatchEndsLikeExit) {
    RealDesktop desktop;
    ASSERT_TRUE(desktop.Started());
    TempDir media;
    ASSERT_TRUE(MakeVideo(media.File("long.avi"), 240, 320, 240, "-c:v mpeg4 -c:a mp3"));
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TempDir program;
        TempDir out;
        RealConverter::MakeProgramFolder(program.Path().string());
        const std::string ini = program.File("config.ini");
        WriteFile(ini, "[Config]\nOutput=" + out.Path().string() + "/\n");
        RealConverter converter(desktop, program.Path().string());
        ASSERT_TRUE(converter.Start(media.Path().string()));
        ASSERT_TRUE(converter.AddFiles({"long.avi"}));
        ASSERT_TRUE(converter.Convert());
        // Well into the file, with the output half-written.
        bool converting = false;
        for (int i = 0; i < 600 && !converting; ++i) {
            converting = !DescendantsNamed("ffmpeg", converter.Pid()).empty() &&
                         FilesIn(out.Path().string()).size() == 1 &&
                         std::filesystem::file_size(FilesIn(out.Path().string())[0]) > 50000;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(converting);
        const std::vector<int> encoders = DescendantProcesses(converter.Pid());

        ASSERT_TRUE(converter.Signal(signal));
        const auto status = converter.WaitForEnd(std::chrono::seconds(10));
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        EXPECT_TRUE(status->Success()) << status->ShellCode();

        // The encoder finished its file as a Stop leaves it: shorter, playable.
        const std::vector<std::string> outputs = FilesIn(out.Path().string());
        ASSERT_EQ(outputs.size(), 1u);
        const MediaFacts facts = ProbeMedia(outputs[0]);
        EXPECT_TRUE(facts.opened);
        EXPECT_GT(facts.duration, 0.5);
        EXPECT_LT(facts.duration, 230);
        EXPECT_FALSE(facts.videoCodec.empty());
        // The settings are saved and the trace ends with its stop line.
        EXPECT_EQ(ProfileFile::ReadString(ini, "Config", "Output"), out.Path().string() + "/");
        const std::string trace = ReadFile(program.File("trace"));
        EXPECT_TRUE(EndsWith(trace, TraceStopLine()))
            << trace.substr(trace.size() > 300 ? trace.size() - 300 : 0);
        for (int pid : encoders)
            EXPECT_TRUE(ProcessEnded(pid)) << pid;
    }
}
