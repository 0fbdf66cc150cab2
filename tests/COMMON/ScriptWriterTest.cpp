/*
 * Exercises the script writer, from the choice of mode to the bytes on disk. ScriptModeForInput
 * maps an input's last extension, in any case, to a conversion mode, or to none when the encoder
 * reads the input itself. WriteScript returns 1 when it has written a new script, 0 when no script
 * is needed (nothing is created or changed), and -1 with an error code when it refuses or fails.
 * WriteRunScript picks a fresh name in a folder, and QuoteScriptString decides whether a path can
 * be quoted at all.
 */
#include "ScriptWriter.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <set>

#include <filesystem>

TEST(ScriptWriter, ExtensionTableDecidesTheMode) {
    using M = std::optional<ScriptMode>;
    // An empty optional means the input goes to the encoder directly and no script is written.
    const M plain = ScriptMode::Plain, convert = ScriptMode::ConvertFps,
            keep = ScriptMode::NoConvertFps, direct = std::nullopt;
    struct Case {
        const char* path;
        M mode;
    };
    // Only the text after the last dot of the final path component counts: "archive.avi.mkv" is
    // plain, a dot in a folder name is ignored, and a lone ".wmv" still counts as wmv.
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

// The expected file uses CRLF between its lines and has no line end after "return last".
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
        // Removed before each case because WriteScript refuses a path that already exists.
        std::filesystem::remove(script);
        ASSERT_EQ(WriteScript(script, c.input), 1) << c.input;
        EXPECT_EQ(ReadFile(script),
                  std::string("LoadPlugin(\"plugin\\DirectShowSource.dll\")\r\n") + c.source +
                      "\r\nreturn last");
    }
}

// Direct inputs return 0 and create no file at the script path.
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

TEST(ScriptWriter, OnlyANewCompleteFileCounts) {
    TempDir dir;
    const std::string other = dir.File("users-file");
    WriteFile(other, "the user's own text");
    struct Case {
        const char* name;
        std::function<std::string()> plant; // makes the situation, answers the script path
        std::errc error;
    };
    const Case cases[] = {
        {"no folder", [&] { return dir.File("missing-folder/edit.avs"); },
         std::errc::no_such_file_or_directory},
        {"an old script",
         [&] {
             WriteFile(dir.File("old.avs"), "stale");
             return dir.File("old.avs");
         },
         std::errc::file_exists},
        {"a link to a file of the user",
         [&] {
             std::filesystem::create_symlink(other, dir.File("link.avs"));
             return dir.File("link.avs");
         },
         std::errc::file_exists},
        {"a dangling link",
         [&] {
             std::filesystem::create_symlink(dir.File("nowhere"), dir.File("dangling.avs"));
             return dir.File("dangling.avs");
         },
         std::errc::file_exists},
        {"a file size limit below the script's size",
         [&] {
             // The soft limit only: a lowered hard limit may not come back.
             rlimit small{};
             getrlimit(RLIMIT_FSIZE, &small);
             // Forty bytes is below the script's size, so the write is cut short rather than
             // completed.
             small.rlim_cur = 40;
             setrlimit(RLIMIT_FSIZE, &small);
             return dir.File("cut.avs");
         },
         std::errc::file_too_large},
    };
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // With SIGXFSZ ignored, exceeding the size limit makes the write fail with file_too_large
    // instead of killing the test process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.plant();
        // is_symlink is checked as well because exists follows links and would report a dangling
        // link as absent.
        const bool existed = std::filesystem::is_symlink(path) || std::filesystem::exists(path);
        std::error_code error;
        // Every case expects -1; the matching error code is checked after the size limit is
        // restored.
        EXPECT_EQ(WriteScript(path, "/v/clip.wmv", &error), -1);
        // Restored straight after the write so that nothing later in this case or in the next one
        // is cut short.
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(error, c.error) << error.message();
        // Nothing half-written stays, and nothing that was there is touched.
        EXPECT_EQ(std::filesystem::is_symlink(path) || std::filesystem::exists(path), existed);
    }
    std::signal(SIGXFSZ, previous);
    // Neither the linked user file nor the old script may have been followed or overwritten.
    EXPECT_EQ(ReadFile(other), "the user's own text");
    EXPECT_EQ(ReadFile(dir.File("old.avs")), "stale");

    // A new file is the user's alone: it names one of the user's files.
    const std::string fresh = dir.File("fresh.avs");
    ASSERT_EQ(WriteScript(fresh, "/v/clip.wmv"), 1);
    // A script that is written gets owner read and write only.
    EXPECT_EQ(std::filesystem::status(fresh).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(ScriptWriter, EachRunGetsAFileOfItsOwn) {
    TempDir dir;
    std::set<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        std::string path;
        std::error_code error;
        // The folder string is joined directly to "edit-", so it must already end in a separator.
        ASSERT_EQ(WriteRunScript(dir.Folder(), "/v/clip.mov", &path, &error), 1);
        EXPECT_TRUE(path.starts_with(dir.Folder() + "edit-")) << path;
        EXPECT_TRUE(path.ends_with(".avs")) << path;
        paths.insert(path);
    }
    // Five runs must give five distinct paths.
    EXPECT_EQ(paths.size(), 5u);
    std::string path = "untouched";
    std::error_code error;
    // A direct input returns 0 and leaves the out-parameter unchanged.
    EXPECT_EQ(WriteRunScript(dir.Folder(), "/v/clip.avi", &path, &error), 0);
    EXPECT_EQ(path, "untouched");
    // A folder that does not exist gives -1 and no_such_file_or_directory.
    EXPECT_EQ(WriteRunScript(dir.File("missing/"), "/v/clip.mov", &path, &error), -1);
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(ScriptWriter, PathsWithQuotesUseTripleQuotesOrGoDirect) {
    EXPECT_EQ(QuoteScriptString("/v/a.mkv"), "\"/v/a.mkv\"");
    // A path containing quotes is wrapped in triple quotes, with its inner quotes kept as they
    // are.
    EXPECT_EQ(QuoteScriptString("/v/say \"hi\".mkv"), "\"\"\"/v/say \"hi\".mkv\"\"\"");
    EXPECT_EQ(QuoteScriptString("/v/a\"\"b.mkv"), "\"\"\"/v/a\"\"b.mkv\"\"\"");
    // A path is refused if it contains a triple quote, ends in a quote (which would run into the
    // closing triple), or contains CR or LF.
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
