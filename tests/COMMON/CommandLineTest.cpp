/*
 * Tests command-line assembly for each target family. BuildCommandHead produces the tool path,
 * access token, sync flags and quoted input, and BuildFamilyOptions (or a family builder such as
 * BuildAviOptions) appends the options and the quoted output. The builders also complete the job's
 * output path in place by adding "_<video>_<audio><ext>" to the stem. Further tests cover number
 * formatting under different locales, refusal of bad jobs without side effects, the path-length
 * limit, Windows-style quoting and splitting, and the log form of the line that hides the token
 * and the tool folder.
 */
#include "CommandLine.h"
#include "ConvertJob.h"
#include "FormatCatalogue.h"
#include "LocaleSupport.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fc = FormatCatalogue;

namespace {

// Builds a family-1 job with xvid and mp3 at 320x240, 23.97 fps and 1150k. Tests change single
// fields of it.
ConvertJob ExampleJob() {
    ConvertJob job;
    ResetJob(job);
    job.nTargetFamily = fc::FamilyAvi;
    job.nVideoCodec = 0;
    job.nAudioCodec = 0;
    job.nVideoBitrate = 1150;
    job.nWidth = 320;
    job.nHeight = 240;
    job.dFrameRate = 23.97;
    job.nAspect = 0;
    job.nAudioBitrate = 7; // "128"
    job.nChannels = 2;
    job.nSampleRate = 3; // "44100"
    job.nVolume = 256;
    std::strcpy(job.szInputPath, "D:\\clips\\party.wmv");
    std::strcpy(job.szOutputPath, "D:\\out\\party");
    return job;
}

// BuildFamilyOptions returns 1 on success; the check sits here so each caller gets it.
std::string BuildLine(ConvertJob& job, const std::string& folder) {
    std::string line = BuildCommandHead(folder, job.szInputPath);
    EXPECT_EQ(BuildFamilyOptions(&job, &line), 1);
    return line;
}

// Replaces every occurrence of `from` with `to`.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // scanned again.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

TEST(CommandLine, ExampleLinesByteForByte) {
    const std::string folder = GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    // A folder containing a space would make the head quote the tool path, and the literal
    // expected line would no longer match.
    ASSERT_EQ(folder.find(' '), std::string::npos) << "this build folder would need quoting";

    ConvertJob avi = ExampleJob();
    EXPECT_EQ(BuildLine(avi, folder),
              folder + "ave uxozazh-ujeq-esowrzehrpkiap -async 24 -vsync 24 -i "
                       "\"D:\\clips\\party.wmv\" -vcodec  libxvid -vtag xvid  -b 1150k -s 320x240 "
                       "-r 23.97 -aspect 4:3 -acodec  libmp3lame  -ab 128k  -ac 2 -ar 44100 -vol "
                       "256 -scodec copy  -y \"D:\\out\\party_xvid_mp3.avi\"");
    // The builder writes the final output name back into the job, so the stem becomes the full
    // file name.
    EXPECT_STREQ(avi.szOutputPath, "D:\\out\\party_xvid_mp3.avi");

    ConvertJob dvd = ExampleJob();
    dvd.nTargetFamily = fc::FamilyMpeg;
    // Index 5 of the MPEG video list is ntsc-dvd, and sample rate index 4 is "48000".
    dvd.nVideoCodec = 5;
    dvd.nVideoBitrate = 6000;
    dvd.nWidth = 720;
    dvd.nHeight = 480;
    dvd.dFrameRate = 29.97;
    dvd.nSampleRate = 4;
    const std::string head = BuildCommandHead(folder, dvd.szInputPath);
    std::string line = head;
    ASSERT_EQ(BuildMpegOptions(&dvd, &line), 1);
    // Only the part after the head is compared. Note the family's own spacing, such as the three
    // spaces after "-qmin 2".
    EXPECT_EQ(line.substr(head.size()),
              " -target ntsc-dvd -b 6000k -r 29.97 -s 720x480 -aspect 4:3 -acodec ac3 -ab 128k "
              "-ac 2 -ar 48000 -mbd 2 -qmin 2   -scodec copy  -vol 256 -y "
              "\"D:\\out\\party_ntsc-dvd_ac3.mpg\"");
}

// Every family, video index and audio index: the options as each family
// writes them, with {V} and {A} standing for the codec part of each.
TEST(CommandLine, EveryFamilyVideoAndAudioIndex) {
    // Options are the exact text one family writes, with {V} and {A} as placeholders. videoParts
    // and audioParts give the text each codec index produces. extensions has one entry for the
    // whole family, or one per video index.
    struct Family {
        int number;
        std::string options; // after the head, before " -y "
        std::vector<std::string> videoParts, audioParts, extensions;
    };
    const std::vector<Family> families = {
        {1,
         " -vcodec {V} -b 1150k -s 320x240 -r 23.97 -aspect 4:3 -acodec {A} -ab 128k  -ac 2 -ar "
         "44100 -vol 256 -scodec copy ",
         {" libxvid -vtag xvid ", " mpeg4 -vtag divx ", "msmpeg4 -vtag MP43 ", "h263", "h263p",
          "mjpeg"},
         {" libmp3lame ", "mp2", "pcm_s16le", "pcm_s16be"},
         {".avi"}},
        {2,
         " {V} -b 1150k -r 23.97 -s 320x240 -aspect 4:3 -acodec {A} -ab 128k -ac 2 -ar 44100 "
         "-mbd 2 -qmin 2   -scodec copy  -vol 256",
         {"-target pal-vcd", "-target ntsc-vcd", "-target pal-svcd", "-target ntsc-svcd",
          "-target pal-dvd", "-target ntsc-dvd", "-vcodec mpeg1video", "-vcodec mpeg2video"},
         {"ac3", "mp2"},
         {".mpg"}},
        {3,
         " -vcodec {V} -b 1150k -s 320x240 -r 23.97 -aspect 4:3 -acodec {A} -ab 128k -ac 2 -ar "
         "44100 -vol 256  -scodec copy ",
         {"wmv2", "wmv1", "msmpeg4", "msmpeg4v2"},
         {"wmav2", "wmav1"},
         {".wmv", ".wmv", ".wmv", ".asf"}},
        {4,
         " -vcodec {V} -b 1150k -s 320x240 -r 23.97 -aspect 4:3 -acodec {A} -ab 128k -ac 2 -ar "
         "44100 -vol 256  -scodec copy ",
         {" libxvid ", " libx264 ", "h263", "mpeg4", "svq1"},
         {" libfaac ", "pcm_alaw", "pcm_s16le", "pcm_s16be"},
         {".mov"}},
        {5,
         " {V} -b 1150k -s 320x240 -r 23.97 -aspect 4:3 -acodec {A} -ab 128k -ac 2 -ar 44100  "
         "-scodec copy  -vol 256",
         {"-g 0  -f swf", "-vcodec flv"},
         {" libmp3lame "},
         {".swf", ".flv"}},
    };
    const std::string folder = "/opt/quorvel/";
    for (const Family& f : families) {
        // The video codecs of family n are in list n and its audio codecs in list n + 5.
        const auto videoIds = fc::CodecEntries(f.number);
        const auto audioIds = fc::CodecEntries(f.number + 5);
        ASSERT_EQ(videoIds.size(), f.videoParts.size());
        ASSERT_EQ(audioIds.size(), f.audioParts.size());
        for (std::size_t v = 0; v < f.videoParts.size(); ++v) {
            for (std::size_t a = 0; a < f.audioParts.size(); ++a) {
                SCOPED_TRACE("family " + std::to_string(f.number) + " video " + std::to_string(v) +
                             " audio " + std::to_string(a));
                ConvertJob job = ExampleJob();
                job.nTargetFamily = f.number;
                job.nVideoCodec = static_cast<int>(v);
                job.nAudioCodec = static_cast<int>(a);
                std::strcpy(job.szOutputPath, "/out/party");
                // WMV and SWF/FLV pick their extension by video index (msmpeg4v2 gives .asf, flv
                // gives .flv); the other families use a single extension.
                const std::string extension = f.extensions[f.extensions.size() == 1 ? 0 : v];
                // The expected name is the stem, then "_" and the video id, "_" and the audio id,
                // then the extension. For example: "/out/party_wmv2_wmav2.wmv".
                const std::string name = "/out/party_" + std::string(videoIds[v]) + "_" +
                                         std::string(audioIds[a]) + extension;
                const std::string expected =
                    Replace(Replace(f.options, "{V}", f.videoParts[v]), "{A}", f.audioParts[a]) +
                    " -y \"" + name + "\"";
                const std::string head = BuildCommandHead(folder, job.szInputPath);
                std::string line = head;
                ASSERT_EQ(BuildFamilyOptions(&job, &line), 1);
                EXPECT_EQ(line.substr(head.size()), expected);
                EXPECT_EQ(job.szOutputPath, name);
                // OutputExtension must agree with the extension the builder added to the name.
                EXPECT_EQ(OutputExtension(f.number, static_cast<int>(v), static_cast<int>(a)),
                          extension);
            }
        }
    }
}

// The MP4/WebM family leaves out what keeps the input's own, and its file type
// follows the pair of codecs.
TEST(CommandLine, TheMp4FamilyKeepsWhatTheInputHasUnlessAsked) {
    struct Case {
        const char* what;
        void (*change)(ConvertJob&);
        const char* options;
        const char* name;
    };
    const Case cases[] = {
        {"the defaults", [](ConvertJob&) {},
         " -vcodec h264 -acodec aac -ab 128k -ar 48000 -vol 256 -scodec copy ",
         "/out/party_h264_aac.mp4"},
        {"every choice given",
         [](ConvertJob& j) {
             j.nVideoCodec = 1;
             j.nVideoBitrate = 2500;
             j.nWidth = 1280;
             j.nHeight = 720;
             j.dFrameRate = 25;
             j.nAspect = 3; // 16:9
             j.nChannels = 1;
         },
         " -vcodec hevc -b 2500k -s 1280x720 -r 25.00 -aspect 16:9 -acodec aac -ab 128k -ac 1 "
         "-ar 48000 -vol 256 -scodec copy ",
         "/out/party_hevc_aac.mp4"},
        {"vp9 with opus is WebM",
         [](ConvertJob& j) {
             j.nVideoCodec = 3;
             j.nAudioCodec = 1;
         },
         " -vcodec vp9 -acodec opus -ab 128k -ar 48000 -vol 256 -scodec copy ",
         "/out/party_vp9_opus.webm"},
        {"av1 with opus is WebM",
         [](ConvertJob& j) {
             j.nVideoCodec = 2;
             j.nAudioCodec = 1;
         },
         " -vcodec av1 -acodec opus -ab 128k -ar 48000 -vol 256 -scodec copy ",
         "/out/party_av1_opus.webm"},
        {"av1 with aac stays MP4", [](ConvertJob& j) { j.nVideoCodec = 2; },
         " -vcodec av1 -acodec aac -ab 128k -ar 48000 -vol 256 -scodec copy ",
         "/out/party_av1_aac.mp4"},
        {"h264 with opus stays MP4", [](ConvertJob& j) { j.nAudioCodec = 1; },
         " -vcodec h264 -acodec opus -ab 128k -ar 48000 -vol 256 -scodec copy ",
         "/out/party_h264_opus.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConvertJob job = ExampleJob();
        job.nTargetFamily = fc::FamilyMp4;
        // As the panel's defaults leave it for a 1920x1080 input.
        job.nSrcWidth = job.nWidth = 1920;
        job.nSrcHeight = job.nHeight = 1080;
        job.nVideoBitrate = 0;
        job.dFrameRate = 0;
        job.nAspect = 0;
        job.nSampleRate = 4; // "48000"
        std::strcpy(job.szOutputPath, "/out/party");
        c.change(job);
        // The line starts empty, so the MP4 options are checked without any head.
        std::string line;
        ASSERT_EQ(BuildFamilyOptions(&job, &line), 1);
        EXPECT_EQ(line, std::string(c.options) + " -y \"" + c.name + "\"");
        EXPECT_STREQ(job.szOutputPath, c.name);
    }
}

TEST(CommandLine, NumbersAreFormattedTheSameInEveryLocale) {
    struct Case {
        double rate;
        const char* text;
    };
    // Runs the same frame-rate checks under whichever numeric locale is active when it is called.
    const auto expectPointDecimals = [] {
        // Rates are written with two decimals and a point. 23.976 rounds to 23.98, and whole
        // numbers get ".00".
        for (Case c : {Case{25, " -r 25.00 "}, Case{23.976, " -r 23.98 "},
                       Case{29.97, " -r 29.97 "}, Case{10, " -r 10.00 "}}) {
            ConvertJob job = ExampleJob();
            job.dFrameRate = c.rate;
            std::string line;
            ASSERT_EQ(BuildAviOptions(&job, &line), 1);
            EXPECT_NE(line.find(c.text), std::string::npos) << line;
        }
    };
    {
        SCOPED_TRACE("C");
        // The plain C locale is checked first, and its scope ends before the comma-decimal locale
        // is set.
        ScopedNumericLocale plain("C");
        ASSERT_TRUE(plain.Active());
        expectPointDecimals();
    }
    // The desktop of a comma-decimal language is where "23,98" would appear.
    const std::optional<std::string> comma = CommaDecimalLocale();
    // Without an installed comma-decimal locale the second half cannot run, so the test is skipped
    // rather than passed.
    if (!comma)
        GTEST_SKIP() << "no comma-decimal locale (de_DE.UTF-8, fr_FR.UTF-8, ...) is installed";
    SCOPED_TRACE(*comma);
    ScopedNumericLocale commaDecimals(comma->c_str());
    ASSERT_TRUE(commaDecimals.Active());
    // Confirms that the locale is really in effect, so a later pass proves the builder does not
    // follow it.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    expectPointDecimals();
}

TEST(CommandLine, BuildersRefuseMissingArgumentsAndBadJobs) {
    ConvertJob job = ExampleJob();
    std::string line = "head";
    EXPECT_EQ(BuildAviOptions(nullptr, &line), 0);
    EXPECT_EQ(BuildAviOptions(&job, nullptr), 0);
    EXPECT_EQ(BuildFamilyOptions(nullptr, &line), 0);

    // One past the last family number is refused, and so is family 0, which ResetJob leaves.
    job.nTargetFamily = fc::kLastFamily + 1;
    EXPECT_EQ(BuildFamilyOptions(&job, &line), 0);
    ResetJob(job);
    EXPECT_EQ(BuildFamilyOptions(&job, &line), 0);

    // Indexes outside the catalogue would read past its lists.
    for (auto spoil :
         {+[](ConvertJob& j) { j.nVideoCodec = 6; }, +[](ConvertJob& j) { j.nAudioCodec = -1; },
          +[](ConvertJob& j) { j.nAspect = 3; }, +[](ConvertJob& j) { j.nAudioBitrate = 15; },
          +[](ConvertJob& j) { j.nSampleRate = 5; }}) {
        job = ExampleJob();
        spoil(job);
        EXPECT_EQ(BuildAviOptions(&job, &line), 0);
        EXPECT_STREQ(job.szOutputPath, "D:\\out\\party");
    }
    // No failed call above added anything to the line.
    EXPECT_EQ(line, "head");
}

TEST(CommandLine, OutputNameMustFitTheRecord) {
    const std::string suffix = "_xvid_mp3.avi";
    ConvertJob job = ExampleJob();
    // The stem is sized so that adding the 13-character "_xvid_mp3.avi" gives exactly kMaxJobPath
    // characters, which is accepted.
    const std::string fits(kMaxJobPath - suffix.size(), 'a');
    std::strcpy(job.szOutputPath, fits.c_str());
    std::string line;
    ASSERT_EQ(BuildAviOptions(&job, &line), 1);
    EXPECT_EQ(std::strlen(job.szOutputPath), kMaxJobPath);
    EXPECT_EQ(job.szOutputPath, fits + suffix);

    job = ExampleJob();
    // One character more would overflow, so the build is refused and both the path and the line
    // stay unchanged.
    const std::string tooLong = fits + "a";
    std::strcpy(job.szOutputPath, tooLong.c_str());
    line = "head";
    EXPECT_EQ(BuildAviOptions(&job, &line), 0);
    EXPECT_EQ(job.szOutputPath, tooLong);
    EXPECT_EQ(line, "head");

    // A stem without its terminator is not a path at all.
    job = ExampleJob();
    // Filling the whole array leaves no terminator, and the builder must refuse the stem instead
    // of reading past the array.
    std::memset(job.szOutputPath, 'b', sizeof job.szOutputPath);
    EXPECT_EQ(BuildAviOptions(&job, &line), 0);
    EXPECT_EQ(line, "head");
}

TEST(CommandLine, QuotedPathsSplitBackExactly) {
    // Cases include spaces, embedded quotes, trailing and doubled backslashes before quotes, a
    // tab, non-ASCII text, a lone quote and the empty string. These are the inputs where quoting
    // rules tend to fail.
    const std::vector<std::string> paths = {
        "/home/ann/My Videos/party.avi",
        "/tmp/say \"cheese\".mkv",
        "/tmp/ends with backslash\\",
        "/tmp/two\\\\\"quoted\\\".avi",
        "/tmp/\\\\server\\share\\",
        "/tmp/tab\there",
        "/tmp/ünïcødé ファイル.mp4",
        "\"",
        "\\\"",
        "",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::string quoted;
        AppendQuotedArgument(quoted, path);
        EXPECT_EQ(SplitCommandLine(quoted), std::vector<std::string>{path});

        // The same path as input, as output stem and as program folder.
        ConvertJob job = ExampleJob();
        // Leaves room for the codec suffix the builder appends to the stem.
        ASSERT_LT(path.size() + 20, kMaxJobPath);
        std::strcpy(job.szInputPath, path.c_str());
        std::strcpy(job.szOutputPath, path.c_str());
        const std::string folder = path + "/";
        const std::string line = BuildLine(job, folder);
        const std::vector<std::string> args = SplitCommandLine(line);
        // The split line is: tool, token, "-async", "24", "-vsync", "24", "-i", input, and so on,
        // ending with "-y" and the output.
        ASSERT_GE(args.size(), 8u);
        EXPECT_EQ(args[0], folder + "ave");
        EXPECT_EQ(args[1], kAccessToken);
        EXPECT_EQ(args[6], "-i");
        EXPECT_EQ(args[7], path);
        EXPECT_EQ(args[args.size() - 2], "-y");
        EXPECT_EQ(args.back(), job.szOutputPath);
    }
}

TEST(CommandLine, SplittingFollowsTheWindowsRules) {
    struct Case {
        const char* text;
        std::vector<std::string> args;
    };
    // The rules: 2n backslashes before a quote give n backslashes and the quote opens or closes
    // quoting; 2n+1 give n backslashes and a literal quote; backslashes not followed by a quote
    // stay as they are; "" inside quotes gives one literal quote; and an empty quoted pair gives
    // an empty argument.
    const std::vector<Case> cases = {
        {"a b\t c", {"a", "b", "c"}},
        {"  lead and trail  ", {"lead", "and", "trail"}},
        {R"("a b" c)", {"a b", "c"}},
        {R"(a\\b c\d)", {R"(a\\b)", R"(c\d)"}},
        {R"(a\"b)", {R"(a"b)"}},
        {R"(a\\"b c")", {R"(a\b c)"}},
        {R"(a\\\"b)", {R"(a\"b)"}},
        {R"("in ""quotes"" here")", {R"(in "quotes" here)"}},
        {R"(x"y z"w)", {"xy zw"}},
        {R"("" b)", {"", "b"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.text), c.args) << c.text;
}

TEST(CommandLine, HeadQuotesTheToolOnlyWhenItMust) {
    // The tool path is quoted only when the folder contains a space, while the input is always
    // quoted.
    EXPECT_EQ(BuildCommandHead("/opt/q/", "/in.avi"),
              "/opt/q/ave uxozazh-ujeq-esowrzehrpkiap -async 24 -vsync 24 -i \"/in.avi\"");
    EXPECT_EQ(BuildCommandHead("/opt/Quorvel Converter/", "/opt/Quorvel Converter/edit.avs"),
              "\"/opt/Quorvel Converter/ave\" uxozazh-ujeq-esowrzehrpkiap -async 24 -vsync 24 -i "
              "\"/opt/Quorvel Converter/edit.avs\"");
}

TEST(CommandLine, LoggedTextStartsAtTheInputAndHidesTheToken) {
    ConvertJob job = ExampleJob();
    // The second folder itself contains "-i" (twice), so the log text must start at the real input
    // flag, not at a match inside the folder.
    for (const std::string folder : {"/opt/q/", "/opt/my-inputs/-i/"}) {
        job = ExampleJob();
        const std::string line = BuildLine(job, folder);
        const std::string logged = CommandLineForLog(line);
        EXPECT_EQ(logged.rfind("-i \"D:\\clips\\party.wmv\"", 0), 0u) << logged;
        EXPECT_EQ(logged.find(kAccessToken), std::string::npos);
        EXPECT_EQ(logged.find(folder), std::string::npos);
        EXPECT_TRUE(logged.ends_with("_xvid_mp3.avi\""));
    }
    // A line with no input flag gives an empty log text.
    EXPECT_EQ(CommandLineForLog("/opt/q/ave uxozazh-ujeq-esowrzehrpkiap"), "");
}
