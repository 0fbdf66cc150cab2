// Inputs given as the converter's three-line script.

#include "Script.h"
#include "AveTestSupport.h"

#include "CommandLine.h"
#include "ConvertJob.h"
#include "ScriptWriter.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace avetest;

namespace {

// Drops every carriage return, turning the converter's CRLF script into one with line feeds only.
std::string Lf(std::string text) {
    std::erase(text, '\r');
    return text;
}

// The whole suite shares one temporary directory and one three-second source, made once before the
// first test and deleted after the last.
class ScriptInput : public testing::Test {
protected:
    static void SetUpTestSuite() {
        m_dir = std::make_unique<TempDir>();
        // Blanks, letters outside ASCII and a double quote: everything the
        // script's quoting has to carry. 15 frames/s shows what the timing does.
        m_source = m_dir->File("my \"best\" clip – ñé ü.avi");
        MakeClip(m_source, 3, "160x120", 15, true, "-c:v mpeg4 -c:a pcm_s16le");
    }
    static void TearDownTestSuite() { m_dir.reset(); }

    // Runs the program the way the converter does: its path, the access token, the fixed
    // -async/-vsync head with the script as input, the options, then -y and the output.
    RunResult Convert(const std::string& script, const std::vector<std::string>& options,
                      const std::string& output) {
        std::vector<std::string> argv = {AvePath(), kAccessToken, "-async", "24",
                                         "-vsync",  "24",         "-i",     script};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"-y", output});
        return RunProgram(argv);
    }

    static std::unique_ptr<TempDir> m_dir;
    static std::string m_source;
};
std::unique_ptr<TempDir> ScriptInput::m_dir;
std::string ScriptInput::m_source;

struct ModeCase {
    ScriptMode mode;
    bool lineFeedsOnly;
    double frameRate; // of the output when no rate is asked for
};

// Plain and NoConvertFps keep the source's 15 frames/s, while ConvertFps turns it into 24000/1001.
// Each case also checks CRLF against LF-only scripts.
TEST_F(ScriptInput, EachModeKeepsSpeedAndSetsTheFrameRate) {
    const ModeCase cases[] = {
        {ScriptMode::Plain, false, 15.0},
        {ScriptMode::ConvertFps, false, 24000.0 / 1001},
        {ScriptMode::NoConvertFps, false, 15.0},
        {ScriptMode::ConvertFps, true, 24000.0 / 1001},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << static_cast<int>(c.mode) << (c.lineFeedsOnly ? " LF" : " CRLF"));
        // The same script file is rewritten in every iteration, so each case reads only its own
        // text.
        const std::string script = m_dir->File("edit.avs");
        const std::string text = ScriptText(m_source, c.mode);
        WriteFile(script, c.lineFeedsOnly ? Lf(text) : text);

        // Without a frame rate on the command line the script's timing shows.
        const std::string plain = m_dir->File("plain.avi");
        RunResult run = Convert(script, {"-vcodec", "mpeg4", "-acodec", "mp2"}, plain);
        ASSERT_TRUE(run.status.Success()) << run.output;
        std::optional<MediaFacts> facts = Inspect(plain, true);
        ASSERT_TRUE(facts);
        EXPECT_NEAR(facts->frameRate, c.frameRate, 0.01);
        // Play speed unchanged: three seconds of pictures and of sound.
        EXPECT_NEAR(facts->duration, 3.0, 0.3);
        // Frames decoded follow the rate at an unchanged length: 45 at 15 frames/s, about 72 at
        // 24000/1001, within two either way.
        EXPECT_NEAR(static_cast<double>(facts->decodedFrames), 3 * c.frameRate, 2);
        EXPECT_EQ(facts->audioCodec, "mp2");

        // The converter's own command line for the script.
        ConvertJob job;
        ResetJob(job);
        job.nTargetFamily = 1; // AVI, at its defaults
        job.nVideoBitrate = 1150;
        job.dFrameRate = 23.97;
        job.nAudioBitrate = 7; // 128
        job.nSampleRate = 3;   // 44100
        job.nChannels = 2;
        job.nVolume = 256;
        job.nWidth = 320;
        job.nHeight = 240;
        // snprintf cuts the path to the buffer and always ends it with a null.
        std::snprintf(job.szOutputPath, sizeof job.szOutputPath, "%s", m_dir->File("job").c_str());
        std::string commandLine = BuildCommandHead(QVC_PROGRAM_FOLDER, script);
        // BuildFamilyOptions gives 1 when it has appended the family's options to the command
        // line.
        ASSERT_EQ(BuildFamilyOptions(&job, &commandLine), 1);
        run = RunProgram(SplitCommandLine(commandLine));
        ASSERT_TRUE(run.status.Success()) << run.output;
        facts = Inspect(job.szOutputPath);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->width, 320);
        // The job asks for 23.97, which comes out as 24000/1001 whatever the script's mode.
        EXPECT_NEAR(facts->frameRate, 24000.0 / 1001, 0.01);
        EXPECT_NEAR(facts->duration, 3.0, 0.3);
    }
}

// The extension is in capitals, so the file is still taken as a script; its text is not the
// converter's, so the run must fail with an "ave: " message and leave no output.
TEST_F(ScriptInput, AnyOtherScriptIsRefused) {
    const std::string script = m_dir->File("other.AVS");
    WriteFile(script, "Version()\r\nreturn last");
    const std::string output = m_dir->File("never.avi");
    const RunResult run = Convert(script, {"-vcodec", "mpeg4"}, output);
    EXPECT_NE(run.status.code, 0);
    EXPECT_NE(run.output.find("ave: "), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(output));
}

// Accepts only the plugin line, one DirectShowSource call with a quoted path, and "return last",
// with CRLF or LF line ends. A path in tripled quotes keeps any quotes inside it as they stand.
// Only fps=23.976 with convertfps=true changes the timing. Any other argument, call, plugin,
// closing line, extra line or broken or empty quoting is refused.
TEST(ScriptReader, ReadsOnlyTheConvertersScript) {
    const std::string head = "LoadPlugin(\"plugin\\DirectShowSource.dll\")\r\n";
    struct Case {
        std::string text;
        std::optional<std::string> path; // nothing: refused
        // Stays Keep unless a case says otherwise, so convertfps=false with fps=23.976 reads the
        // same as no arguments.
        ave::SourceTiming timing = ave::SourceTiming::Keep;
    };
    const Case cases[] = {
        {head + "DirectShowSource(\"/m/a b.avi\")\r\nreturn last", "/m/a b.avi"},
        {head + "DirectShowSource(\"/m/a.rm\", fps=23.976, convertfps=true )\r\nreturn last",
         "/m/a.rm", ave::SourceTiming::ConvertTo23976},
        {head + "DirectShowSource(\"/m/a.mov\", fps=23.976, convertfps=false )\r\nreturn last",
         "/m/a.mov"},
        {head + "DirectShowSource(\"\"\"/m/say \"hi\" \"\"now\"\".avi\"\"\")\r\nreturn last",
         "/m/say \"hi\" \"\"now\"\".avi"},
        {Lf(head) + "DirectShowSource(\"/m/a.avi\")\nreturn last\n", "/m/a.avi"},
        // Everything else.
        {"", std::nullopt},
        {head + "DirectShowSource(\"/m/a.avi\")\r\n", std::nullopt},
        {head + "DirectShowSource(\"/m/a.avi\")\r\nreturn last\r\nreturn last", std::nullopt},
        {"LoadPlugin(\"other.dll\")\r\nDirectShowSource(\"/m/a.avi\")\r\nreturn last",
         std::nullopt},
        {head + "AviSource(\"/m/a.avi\")\r\nreturn last", std::nullopt},
        {head + "DirectShowSource(\"/m/a.avi\", fps=25)\r\nreturn last", std::nullopt},
        {head + "DirectShowSource(\"/m/a.avi)\r\nreturn last", std::nullopt},
        {head + "DirectShowSource(\"\"\"/m/a.avi\")\r\nreturn last", std::nullopt},
        {head + "DirectShowSource(\"\")\r\nreturn last", std::nullopt},
        {head + "DirectShowSource(/m/a.avi)\r\nreturn last", std::nullopt},
        {head + "DirectShowSource(\"/m/a.avi\")\r\nreturn first", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::optional<ave::Script> script = ave::ParseScript(c.text, &error);
        // Whether a script is read must match whether a path is expected, and a refusal's message
        // is printed when it does not.
        ASSERT_EQ(script.has_value(), c.path.has_value()) << error;
        if (script) {
            EXPECT_EQ(script->sourcePath, *c.path);
            EXPECT_EQ(script->timing, c.timing);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

} // namespace
