// The built converter, run as a user runs it, ended and shared the ways a
// desktop session ends and shares programs.

#include "Diagnostics.h"
#include "ProfileFile.h"
#include "Waiting.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Xlib comes with it, whose macros clash with other names, so it comes last.
#include "RealConverter.h"
// X's "Success" would hide the exit status's.
#undef Success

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
        // Well into the file, with the output (or, converted in parts, the
        // first part) half-written.
        ASSERT_TRUE(PollUntil(
            [&] {
                if (DescendantsNamed("ffmpeg", converter.Pid()).empty())
                    return false;
                for (const std::string& file : FilesIn(out.Path().string())) {
                    std::error_code gone;
                    if (std::filesystem::file_size(file, gone) > 50000)
                        return true;
                }
                return false;
            },
            30));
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

namespace {

// The video frames in a file, counted packet by packet.
int VideoFrames(const std::string& path) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    int frames = -1;
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        const int video = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (video >= 0) {
            frames = 0;
            AVPacket* packet = av_packet_alloc();
            while (av_read_frame(context, packet) >= 0) {
                frames += packet->stream_index == video;
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
        }
    }
    avformat_close_input(&context);
    return frames;
}

} // namespace

// Two converters of one program folder converting at the same time: neither
// may feed its encoder the other's input.
TEST(RealProgram, TwoConvertersAtOnceKeepTheirOwnInputs) {
    constexpr int kFiles = 16;
    RealDesktop desktop;
    ASSERT_TRUE(desktop.Started());
    TempDir program;
    RealConverter::MakeProgramFolder(program.Path().string());
    // Where the finished batches' folders are opened.
    TempDir tools;
    WriteFile(tools.File("xdg-open"), "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/opened\"\n");
    std::filesystem::permissions(tools.File("xdg-open"), std::filesystem::perms::owner_all);

    struct Instance {
        TempDir media;
        TempDir out;
        std::vector<std::string> names;
        std::map<std::string, double> seconds; // by output stem
    };
    Instance instances[2];
    std::vector<std::unique_ptr<RealConverter>> converters;
    for (int k = 0; k < 2; ++k) {
        Instance& in = instances[k];
        // Every clip of either converter has a length of its own, so a
        // mixed-up output cannot pass for its input.
        for (int i = 0; i < kFiles; ++i) {
            const std::string stem = std::string(1, static_cast<char>('a' + k)) +
                                     (i < 10 ? "0" : "") + std::to_string(i);
            const double seconds = 1.0 + 0.3 * (k * kFiles + i);
            ASSERT_TRUE(
                MakeVideo(in.media.File(stem + ".avi"), seconds, 96, 64, "-c:v mpeg4 -c:a mp3"));
            in.names.push_back(stem + ".avi");
            in.seconds[stem] = seconds;
        }
        // Each converter reads its folder from the shared settings file at start.
        WriteFile(program.File("config.ini"), "[Config]\nOutput=" + in.out.Path().string() + "\n");
        converters.push_back(std::make_unique<RealConverter>(desktop, program.Path().string()));
        ASSERT_TRUE(converters[k]->Start(in.media.Path().string(), tools.Path().string()));
        ASSERT_TRUE(converters[k]->AddFiles(in.names));
    }
    ASSERT_TRUE(converters[0]->Convert());
    ASSERT_TRUE(converters[1]->Convert());

    const auto finished = [&](int k) {
        return FilesIn(instances[k].out.Path().string()).size() == kFiles &&
               DescendantsNamed("ave", converters[k]->Pid()).empty();
    };
    ASSERT_TRUE(PollUntil([&] { return finished(0) && finished(1); }, 240));

    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        for (const std::string& output : FilesIn(instances[k].out.Path().string())) {
            const std::string name = std::filesystem::path(output).filename().string();
            const std::string stem = name.substr(0, name.find('_'));
            ASSERT_EQ(instances[k].seconds.count(stem), 1u) << name;
            const double seconds = instances[k].seconds[stem];
            const MediaFacts facts = ProbeMedia(output);
            EXPECT_TRUE(facts.opened) << name;
            // The encoder pads the end a little (about 0.16 s, 3 frames);
            // the clips are 0.3 s apart, so a neighbour's video cannot pass.
            EXPECT_GE(facts.duration, seconds - 0.05) << name;
            EXPECT_LE(facts.duration, seconds + 0.25) << name;
            // The output's frame rate is the catalogue's 23.97 by default.
            const double frames = seconds * 23.976;
            EXPECT_GE(VideoFrames(output), frames - 1) << name;
            EXPECT_LE(VideoFrames(output), frames + 5.5) << name;
        }
        // Both batches ended the normal way: their folders were opened.
        converters[k]->Signal(SIGTERM);
        EXPECT_TRUE(converters[k]->WaitForEnd(std::chrono::seconds(10)).has_value());
    }
    const std::string opened = ReadFile(tools.File("opened"));
    for (const Instance& in : instances)
        EXPECT_NE(opened.find("file://" + in.out.Path().string()), std::string::npos) << opened;
}

// A phone's clip, stored landscape with a quarter turn for the player, added
// and converted at the "Original" size in the built program: the output
// stands upright in the source's shape.
TEST(RealProgram, APhoneClipAtItsOriginalSizeComesOutUpright) {
    RealDesktop desktop;
    ASSERT_TRUE(desktop.Started());
    TempDir media;
    TempDir program;
    TempDir out;
    ASSERT_TRUE(MakeTestClip(media.File("phone.mp4"), PhoneClipRecipe(90)));
    RealConverter::MakeProgramFolder(program.Path().string());
    WriteFile(program.File("config.ini"), "[Config]\nOutput=" + out.Path().string() + "/\n");
    RealConverter converter(desktop, program.Path().string());
    ASSERT_TRUE(converter.Start(media.Path().string()));
    ASSERT_TRUE(converter.AddFiles({"phone.mp4"}));
    // "Original" heads the list of sizes.
    ASSERT_TRUE(converter.ChooseInList(RealConverter::kFrameSizeDlu, "Home"));
    ASSERT_TRUE(converter.Convert());
    const std::string output = out.File("phone_xvid_mp3.avi");
    ASSERT_TRUE(PollUntil(
        [&] {
            return std::filesystem::exists(output) &&
                   DescendantsNamed("ave", converter.Pid()).empty();
        },
        60));

    EXPECT_TRUE(IsUprightPhoneClip(output, media.File("phone.mp4")));
    // The size asked for was the one shown, not the one stored.
    EXPECT_NE(ReadFile(program.File("trace")).find(" -s 240x320 "), std::string::npos);

    converter.Signal(SIGTERM);
    EXPECT_TRUE(converter.WaitForEnd(std::chrono::seconds(10)).has_value());
}
