// The information probe and the access token.

#include "AveTestSupport.h"

#include "CommandLine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace avetest;

namespace {

// Each test gets a temporary folder of its own.
class InfoMode : public testing::Test {
protected:
    TempDir m_dir;
};

// make creates the file at the given path, or nothing at all, as for the missing file.
struct InfoCase {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* answer; // nullptr: no answer, non-zero exit
};

// A known file must give exactly its one answer line and exit 0. Every other file must exit
// non-zero with no "Duration:" anywhere in the merged output.
TEST_F(InfoMode, AnswersForPicturesAndRefusesEverythingElse) {
    const InfoCase cases[] = {
        {"clip.avi", [](const std::string& p) { MakeClip(p, 3, "160x120"); },
         "Duration:3 Width:160 Height:120"},
        // A length of 3.9 seconds is reported cut, not rounded.
        {"longer.mkv", [](const std::string& p) { MakeClip(p, 4, "176x144", 10, true, "-t 3.9"); },
         "Duration:3 Width:176 Height:144"},
        {"still.png",
         [](const std::string& p) { MakeClip(p, 1, "64x48", 25, false, "-frames:v 1"); },
         "Duration:0 Width:64 Height:48"},
        {"tone.wav", [](const std::string& p) { MakeClip(p, 2, "64x48", 25, true, "-map 1:a"); },
         nullptr},
        {"empty.avi", [](const std::string& p) { std::ofstream{p}; }, nullptr},
        {"notes.txt",
         [](const std::string& p) { std::ofstream{p} << "Shopping list\nmilk\nbread\n"; }, nullptr},
        {"missing.avi", [](const std::string&) {}, nullptr},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir.File(c.name);
        c.make(path);
        // The token comes before the mode switch.
        const RunResult run = RunProgram({AvePath(), kAccessToken, "-info", path});
        if (c.answer != nullptr) {
            EXPECT_EQ(run.status.code, 0);
            EXPECT_EQ(run.output, std::string(c.answer) + "\n");
        } else {
            EXPECT_NE(run.status.code, 0);
            EXPECT_EQ(run.output.find("Duration:"), std::string::npos) << run.output;
        }
    }
}

// The size answered is the one a player shows: a phone's picture, stored
// landscape with a quarter turn for the player, is answered upright.
TEST_F(InfoMode, AnswersTheSizeAPlayerShows) {
    // Quarter turns (90 and 270) swap the stored 320x240 to 240x320; half and no turn keep it.
    const struct {
        int rotation;
        const char* answer;
    } cases[] = {{0, "Duration:2 Width:320 Height:240\n"},
                 {90, "Duration:2 Width:240 Height:320\n"},
                 {180, "Duration:2 Width:320 Height:240\n"},
                 {270, "Duration:2 Width:240 Height:320\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        const std::string path = m_dir.File("phone" + std::to_string(c.rotation) + ".mp4");
        ASSERT_TRUE(MakeTestClip(path, PhoneClipRecipe(c.rotation)));
        const RunResult run = RunProgram({AvePath(), kAccessToken, "-info", path});
        EXPECT_EQ(run.status.code, 0);
        EXPECT_EQ(run.output, c.answer);
    }
}

// The converter parses only its first read of at most 100 bytes, so the
// answer must arrive whole in the first read.
TEST_F(InfoMode, AnswerComesInTheFirstRead) {
    const std::string path = m_dir.File("clip.avi");
    MakeClip(path, 2, "320x240");
    platform::SpawnOptions options;
    options.argv = {AvePath(), kAccessToken, "-info", path};
    options.input = platform::ChildStream::Null;
    options.output = platform::ChildStream::Pipe;
    options.error = platform::ChildStream::ToStdout;
    platform::Process ave;
    // Start answers an error code, so false means the process started.
    ASSERT_FALSE(ave.Start(options));
    // Waiting for the exit first means the single read below sees everything already written.
    ave.Wait(); // everything it wrote now waits in the pipe
    char buffer[100];
    // The 100-byte buffer matches the converter's read.
    const ssize_t n = ave.ReadOutput(buffer);
    ASSERT_GT(n, 0);
    int seconds = -1, width = -1, height = -1;
    const std::string first(buffer, static_cast<std::size_t>(n));
    // All three fields must parse from that one read.
    ASSERT_EQ(
        std::sscanf(first.c_str(), "Duration:%d Width:%d Height:%d", &seconds, &width, &height), 3);
    EXPECT_EQ(seconds, 2);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
}

TEST_F(InfoMode, WithoutTheTokenNothingIsDone) {
    const std::string clip = m_dir.File("clip.avi");
    MakeClip(clip, 1, "64x48");
    const std::string output = m_dir.File("out.avi");
    // No arguments, no token, a wrong token, and the real token with one extra character; the last
    // two also ask for a conversion.
    const std::vector<std::vector<std::string>> commands = {
        {AvePath()},
        {AvePath(), "-info", clip},
        {AvePath(), "wrong-token", "-info", clip},
        {AvePath(), "wrong-token", "-i", clip, "-y", output},
        {AvePath(), std::string(kAccessToken) + "x", "-i", clip, "-y", output},
    };
    for (const auto& command : commands) {
        const RunResult run = RunProgram(command);
        EXPECT_NE(run.status.code, 0);
        // One line on stderr, and no answer.
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
        EXPECT_EQ(run.output.find("Duration:"), std::string::npos);
    }
    // Neither conversion request may have written its output.
    EXPECT_FALSE(std::filesystem::exists(output));
}

} // namespace
