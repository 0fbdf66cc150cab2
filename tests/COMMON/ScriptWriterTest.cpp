#include "ScriptWriter.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(ScriptWriter, ExtensionTableDecidesTheMode) {
    using M = std::optional<ScriptMode>;
    const M plain = ScriptMode::Plain, convert = ScriptMode::ConvertFps,
            keep = ScriptMode::NoConvertFps, direct = std::nullopt;
    struct Case {
        const char* path;
        M mode;
    };
    for (Case c : {
             Case{"/v/clip.WMV", convert},
             Case{"/v/a.rm", convert},
             Case{"/v/a.RmVb", convert},
             Case{"/v/a.asf", convert},
             Case{"/v/a.ram", convert},
             Case{"/v/clip.Mov", keep},
             Case{"/v/a.mp4", keep},
             Case{"/v/a.swf", direct},
             Case{"/v/a.flv", direct},
             Case{"/v/a.vob", direct},
             Case{"/v/a.vro", direct},
             Case{"/v/a.vbo", direct},
             Case{"/v/a.h264", direct},
             Case{"/v/a.h261", direct},
             Case{"/v/a.H263", direct},
             Case{"/v/a.mpg", direct},
             Case{"/v/clip.avi", direct},
             Case{"/v/a.3gp", direct},
             Case{"/v/clip.MPEG", direct},
             Case{"/v/clip.mkv", plain},
             Case{"/v/noextension", plain},
             Case{"/v.d/noextension", plain},
             Case{"/v/archive.avi.mkv", plain},
             Case{"/v/.wmv", convert},
             Case{"/v/a.wmv2", plain},
             Case{"", plain},
         })
        EXPECT_EQ(ScriptModeForInput(c.path), c.mode) << c.path;
}

TEST(ScriptWriter, ExactBytesForEachMode) {
    TempDir dir;
    const std::string script = dir.File("edit.avs");
    struct Case {
        const char* input;
        const char* source;
    };
    for (Case c :
         {Case{"D:\\clips\\party.rmvb",
               "DirectShowSource(\"D:\\clips\\party.rmvb\", fps=23.976, convertfps=true )"},
          Case{"/v/My Clip.mov",
               "DirectShowSource(\"/v/My Clip.mov\", fps=23.976, convertfps=false )"},
          Case{"/v/clip.mkv", "DirectShowSource(\"/v/clip.mkv\")"}}) {
        ASSERT_EQ(WriteScript(script, c.input), 1) << c.input;
        EXPECT_EQ(ReadFile(script),
                  std::string("LoadPlugin(\"plugin\\DirectShowSource.dll\")\r\n") + c.source +
                      "\r\nreturn last");
    }
}

TEST(ScriptWriter, DirectInputsWriteNothing) {
    TempDir dir;
    const std::string script = dir.File("edit.avs");
    for (const char* input : {"/v/clip.avi", "/v/clip.MPEG", "/v/a.swf", "/v/a.flv"}) {
        EXPECT_EQ(WriteScript(script, input), 0) << input;
        EXPECT_FALSE(std::filesystem::exists(script)) << input;
    }
    // An earlier script is left as it was, not truncated.
    WriteFile(script, "earlier");
    EXPECT_EQ(WriteScript(script, "/v/clip.avi"), 0);
    EXPECT_EQ(ReadFile(script), "earlier");
}

TEST(ScriptWriter, UnwritableScriptStillSelectsTheScriptInput) {
    TempDir dir;
    EXPECT_EQ(WriteScript(dir.File("missing-folder/edit.avs"), "/v/clip.wmv"), 1);
}

TEST(ScriptWriter, PathsWithQuotesUseTripleQuotesOrGoDirect) {
    EXPECT_EQ(QuoteScriptString("/v/a.mkv"), "\"/v/a.mkv\"");
    EXPECT_EQ(QuoteScriptString("/v/say \"hi\".mkv"), "\"\"\"/v/say \"hi\".mkv\"\"\"");
    EXPECT_EQ(QuoteScriptString("/v/a\"\"b.mkv"), "\"\"\"/v/a\"\"b.mkv\"\"\"");
    for (const char* unsafe : {"/v/a\"\"\"b.mkv", "/v/ends\"", "/v/line\nbreak.mkv", "/v/cr\r.mkv"})
        EXPECT_FALSE(QuoteScriptString(unsafe)) << unsafe;

    TempDir dir;
    const std::string script = dir.File("edit.avs");
    ASSERT_EQ(WriteScript(script, "/v/say \"hi\".wmv"), 1);
    EXPECT_NE(ReadFile(script).find("DirectShowSource(\"\"\"/v/say \"hi\".wmv\"\"\", fps="),
              std::string::npos);
    // A name that neither form can carry is read by the encoder itself.
    EXPECT_EQ(WriteScript(dir.File("other.avs"), "/v/line\nbreak.wmv"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("other.avs")));
}
