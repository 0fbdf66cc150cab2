/*
 * Runs the command-line converter as a child process and checks that what it produces matches what
 * the window's own conversion path makes for the same files and choices. The check covers output
 * names, engine command lines and playable results. RunConvert forks the program, collects stdout
 * and stderr, splits stdout into lines, and can hand each line to a Watch callback while the
 * program still runs. JsonEvents and Events turn --json lines into checked event objects.
 * WindowPanel and WindowConversion rebuild the window's panel and job, so the expected output path
 * and command line come from the same engine calls the window uses. Other tests cover usage
 * errors, odd file names, parallel jobs, dates, failures mid-batch and stopping on a signal.
 */
#include "CommandLine.h"
#include "ConvertJob.h"
#include "FaultyFfmpeg.h"
#include "FfmpegEncoder.h"
#include "FormatCatalogue.h"
#include "JsonText.h"
#include "MediaSupport.h"
#include "TempDir.h"
#include "batch/BatchRules.h"
#include "platform/MachineShare.h"
#include "platform/Process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>

namespace fc = FormatCatalogue;
using nlohmann::json;

namespace {

// Everything one run of the program left behind, filled by RunConvert.
struct Outcome {
    // Exit code when the program exited. It is 1000 plus the signal number when a signal ended it,
    // so SIGKILL (9) gives 1009. It stays -1 when the pipes could not be made and nothing ran.
    int status = -1;
    // The program ended on its own; false when the ceiling was reached and
    // it had to be killed.
    bool ended = false;
    // All of stdout and all of stderr, byte for byte, including any last line that has no newline.
    std::string out;
    std::string err;
    // Only the complete stdout lines, without their newlines. A trailing fragment with no newline
    // is in out but never here.
    std::vector<std::string> lines;
};

// What a test may do while the program runs: see each line of its output as
// it comes, with the program's process id, and set how long the program may
// still take (a ceiling after which it is killed, never a timed assertion).
struct Watch {
    // Called once per complete stdout line, in order. It gets the Watch itself, so it can move the
    // ceiling, for example after sending a signal.
    std::function<void(const std::string&, pid_t, Watch&)> onLine;
    // Unset means no ceiling: RunConvert waits for the program however long it takes.
    std::optional<std::chrono::steady_clock::time_point> killAfter;

    // Counts from the moment of the call, so a later call replaces the earlier ceiling and can
    // shorten it as well as lengthen it.
    void AllowAtMost(std::chrono::seconds limit) {
        killAfter = std::chrono::steady_clock::now() + limit;
    }
};

Outcome RunConvert(const std::vector<std::string>& args, Watch watch = {}) {
    // Both pipes are O_CLOEXEC so the child's copies of the original descriptors close at exec.
    // The dup2 copies onto 1 and 2 do not carry the flag and stay open.
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return {};
    // In the child, stdout and stderr go to the pipes and the program runs with this process's
    // environment, which is how PATH changes made by a test reach it.
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        std::vector<char*> argv;
        // The program path is fixed at build time by QVC_CONVERT_PROGRAM. The args are copied
        // because execv needs non-const char pointers.
        std::string program = QVC_CONVERT_PROGRAM;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& arg : copies)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails; 127 then shows up as the outcome's status.
        _exit(127);
    }
    // The parent drops its write ends, so reads return 0 once the child and every process that
    // inherited its stdout or stderr have closed them.
    close(outPipe[1]);
    close(errPipe[1]);
    Outcome outcome;
    // Assumed true until the ceiling forces a kill. The flag also guards the kill so SIGKILL is
    // sent only once.
    outcome.ended = true;
    std::string partial;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    // Counts the pipes still open. The loop ends only when both have reached end of file or error.
    int open = 2;
    while (open > 0) {
        // Checked on each pass, so with the 500 ms poll timeout a kill comes at most about half a
        // second after the ceiling.
        if (watch.killAfter && std::chrono::steady_clock::now() > *watch.killAfter &&
            outcome.ended) {
            outcome.ended = false;
            kill(pid, SIGKILL);
        }
        // Woken now and then only to look at the ceiling.
        if (poll(fds, 2, 500) < 0 && errno != EINTR)
            break;
        // A pipe already closed has fd -1 and is skipped. POLLHUP and POLLERR also lead to a read,
        // which then returns 0 or less and closes that side.
        for (pollfd& p : fds) {
            if (p.fd < 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char chunk[4096];
            const ssize_t n = read(p.fd, chunk, sizeof chunk);
            if (n <= 0) {
                close(p.fd);
                p.fd = -1;
                --open;
                continue;
            }
            // stdout is kept both whole and in the partial buffer. Each newline found cuts one
            // line off the front of partial and passes it to onLine at once. For example, reads of
            // "a\nb" then "c\n" give the lines "a" and "bc".
            if (p.fd == outPipe[0]) {
                outcome.out.append(chunk, static_cast<std::size_t>(n));
                partial.append(chunk, static_cast<std::size_t>(n));
                for (std::size_t end; (end = partial.find('\n')) != std::string::npos;) {
                    outcome.lines.push_back(partial.substr(0, end));
                    partial.erase(0, end + 1);
                    if (watch.onLine)
                        watch.onLine(outcome.lines.back(), pid, watch);
                }
            } else {
                // stderr is only collected, never split into lines.
                outcome.err.append(chunk, static_cast<std::size_t>(n));
            }
        }
    }
    int status = 0;
    // Reaped only after both pipes are closed, so a child that keeps writing is never left blocked
    // on a full pipe.
    waitpid(pid, &status, 0);
    // For example, exit(2) gives 2, and a program ended by SIGTERM (15) gives 1015.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return outcome;
}

// One line of --json output, read by a strict parser; a line that is not one
// JSON object with a string "event" fails the test.
json Event(const std::string& line) {
    // Parsing without exceptions yields a discarded value for bad text. That value is not an
    // object, so the test records a failure and goes on with an empty object.
    json event = json::parse(line, nullptr, false);
    EXPECT_TRUE(event.is_object()) << "not a JSON object: " << line;
    if (!event.is_object())
        return json::object();
    EXPECT_TRUE(event.contains("event") && event["event"].is_string()) << line;
    return event;
}

// The text of a string field; nothing when absent.
std::optional<std::string> Text(const json& event, const std::string& key) {
    // Absent means nullopt with no failure. Present but not a string records a failure and also
    // gives nullopt.
    if (!event.contains(key))
        return std::nullopt;
    EXPECT_TRUE(event[key].is_string()) << key << " in " << event.dump();
    return event[key].is_string() ? std::optional(event[key].get<std::string>()) : std::nullopt;
}

bool IsNumberOrNull(const json& event, const std::string& key) {
    return event.contains(key) && (event[key].is_number() || event[key].is_null());
}

// Every line of a --json run, each checked against what its event carries.
std::vector<json> JsonEvents(const Outcome& outcome) {
    // Any unknown event kind records a failure but the event is still kept. Each kind must carry
    // its own fields: every kind except note has an input. progress has an integer percent, a
    // numeric speed, and fps and time-left fields that are numbers or null. done has output and
    // command, failed has reason, and note has text.
    std::vector<json> events;
    for (const std::string& line : outcome.lines) {
        json event = Event(line);
        const std::string kind = Text(event, "event").value_or("");
        const bool known = kind == "start" || kind == "progress" || kind == "done" ||
                           kind == "failed" || kind == "note" || kind == "not_started";
        EXPECT_TRUE(known) << line;
        if (kind != "note") {
            EXPECT_TRUE(Text(event, "input")) << line;
        }
        if (kind == "progress") {
            EXPECT_TRUE(event["percent"].is_number_integer()) << line;
            EXPECT_TRUE(event["speed"].is_number()) << line;
            for (const char* key : {"fps", "file_seconds_left", "batch_seconds_left"}) {
                EXPECT_TRUE(IsNumberOrNull(event, key)) << key << ": " << line;
            }
        }
        if (kind == "done") {
            EXPECT_TRUE(Text(event, "output") && Text(event, "command")) << line;
        }
        if (kind == "failed") {
            EXPECT_TRUE(Text(event, "reason")) << line;
        }
        if (kind == "note") {
            EXPECT_TRUE(Text(event, "text")) << line;
        }
        events.push_back(std::move(event));
    }
    return events;
}

// Runs the full checks of JsonEvents, then keeps only events whose "event" text equals kind. An
// event without that field never matches.
std::vector<json> Events(const Outcome& outcome, const std::string& kind) {
    std::vector<json> found;
    for (json& event : JsonEvents(outcome)) {
        if (Text(event, "event") == kind)
            found.push_back(std::move(event));
    }
    return found;
}

// The panel as the window shows it: the family's defaults, then the presets
// of the video codec the user picks, then the user's own choices.
struct WindowChoice {
    // A family number as used by the catalogue and as an index into kFamilyNames.
    int family;
    // Empty leaves the family's default video codec and applies no preset.
    std::string video;
    // Applied last, so these override both the defaults and the preset. A "volume" entry is parsed
    // as an integer rather than looked up as text.
    std::map<std::string, std::string> set; // combo name -> text shown
};

PanelSelection WindowPanel(const WindowChoice& choice) {
    // The family must have defaults; the result of DefaultsFor is dereferenced without a check.
    const fc::FamilyDefaults d = *fc::DefaultsFor(choice.family);
    std::map<std::string, std::string> shown = {
        {"video", std::string(d.videoCodec)},      {"audio", std::string(d.audioCodec)},
        {"rate", std::string(d.frameRate)},        {"vbitrate", std::string(d.videoBitrate)},
        {"abitrate", std::string(d.audioBitrate)}, {"samplerate", std::string(d.sampleRate)},
        {"size", std::string(d.frameSize)},        {"channels", std::string(d.channels)},
        {"aspect", std::string(d.aspect)},
    };
    int volume = d.volume;
    // Only the fields a preset actually sets replace the defaults. Frame rate, audio bit rate,
    // channels and aspect always come from the defaults or from the user's choices.
    if (!choice.video.empty()) {
        shown["video"] = choice.video;
        const fc::CodecPreset preset = fc::PresetFor(choice.family, choice.video);
        if (preset.videoBitrate)
            shown["vbitrate"] = *preset.videoBitrate;
        if (preset.frameSize)
            shown["size"] = *preset.frameSize;
        if (preset.audioCodec)
            shown["audio"] = *preset.audioCodec;
        if (preset.sampleRate)
            shown["samplerate"] = *preset.sampleRate;
    }
    for (const auto& [name, text] : choice.set) {
        if (name == "volume")
            volume = std::stoi(text);
        else
            shown[name] = text;
    }
    // Every combo's text becomes an index into that combo's own list, as the window would hold it.
    // The frame rate and video bit rate stay as text.
    PanelSelection panel;
    panel.videoCodec =
        fc::IndexOf(fc::CodecEntries(fc::VideoListOf(choice.family)), shown["video"]);
    panel.audioCodec =
        fc::IndexOf(fc::CodecEntries(fc::AudioListOf(choice.family)), shown["audio"]);
    panel.frameRateText = shown["rate"];
    panel.videoBitrateText = shown["vbitrate"];
    panel.audioBitrate = fc::IndexOf(fc::AudioBitrateList, shown["abitrate"]);
    panel.sampleRate = fc::IndexOf(fc::SampleRateList, shown["samplerate"]);
    panel.frameSize = fc::FrameSizeIndexOf(shown["size"], choice.family);
    panel.channels = fc::IndexOf(fc::ChannelList, shown["channels"]);
    panel.aspect = fc::IndexOf(fc::AspectsOf(choice.family), shown["aspect"]);
    panel.volume = volume;
    return panel;
}

struct WindowResult {
    std::string command;
    std::string output;
};

// What the window's batch makes of one file: the engine's probe, the output
// stem, the panel's choices and the engine's command line.
WindowResult WindowConversion(const WindowChoice& choice, const std::string& input,
                              const std::string& outputDir) {
    // Follows the window's batch steps in order: reset the job, probe the input, build the output
    // stem in outputDir, fill the job from the panel, then let the engine prepare. Each step's
    // result is checked where it returns one.
    CFfmpegEncoder engine;
    ConvertJob job;
    ResetJob(job);
    std::strcpy(job.szInputPath, input.c_str());
    EXPECT_EQ(engine.bGetMediaFileContent(job.szInputPath, &job), 1);
    EXPECT_TRUE(BuildOutputStem(outputDir, job));
    FillJobFromPanel(choice.family, WindowPanel(choice), job);
    EXPECT_EQ(engine.PrepareConversion(&job), 1);
    // Returns the command as the log shows it, so it can be compared with the program's "command"
    // field.
    return {CommandLineForLog(engine.CommandLine()), job.szOutputPath};
}

// The script the engine feeds an input through has a name of its run; the
// rest of the command line must be the same.
std::string WithoutScriptName(const std::string& command) {
    // Matches a double-quoted path whose last part is edit-<anything>.avs. For example,
    // "\"/tmp/run/edit-7.avs\"" becomes <script>, while the rest of the command must still match
    // exactly.
    static const std::regex script("\"[^\"]*/edit-[^\"/]*\\.avs\"");
    return std::regex_replace(command, script, "<script>");
}

// Index 0 is empty so a family number can index this table directly to get its --family spelling.
const char* const kFamilyNames[] = {"", "avi", "mpeg", "wmv", "mov", "swf", "mp4"};

struct Case {
    int family;
    // Given after --json, --family and --output-dir and before the input files.
    std::vector<std::string> options; // as given to the program
    // The same choices spelled as the window's combos show them.
    WindowChoice window;
};

class ConvertCommand : public ::testing::Test {
protected:
    // Two 2-second 160x120 clips and an empty "out" folder are shared by every test of this
    // fixture. A clip that cannot be made stops the test before its body runs.
    void SetUp() override {
        for (const char* name : {"first", "second"}) {
            const std::string path = dir.File(std::string(name) + ".mp4");
            ASSERT_TRUE(MakeVideo(path, 2.0, 160, 120));
            clips.push_back(path);
        }
        std::filesystem::create_directory(dir.File("out"));
    }

    // Runs the program on both clips and checks each done event against the window's own
    // conversion of the same clip. The output path must match exactly. The command line must match
    // once the script name is masked. The output must open, carry a video codec and run longer
    // than one second where the container records a length.
    void CheckLikeTheWindow(const Case& c) {
        // The folder is emptied first so files from an earlier case cannot affect this case's
        // names or checks.
        std::filesystem::remove_all(dir.File("out"));
        std::filesystem::create_directory(dir.File("out"));
        const std::string out = dir.File("out");
        std::vector<std::string> args = {"--json", "--family", kFamilyNames[c.family],
                                         "--output-dir", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), clips.begin(), clips.end());
        const Outcome outcome = RunConvert(args);
        ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        const std::vector<json> done = Events(outcome, "done");
        // One done event and one start event per clip. A done event is matched to its clip by its
        // input, not by its position.
        ASSERT_EQ(done.size(), clips.size()) << outcome.out;
        EXPECT_EQ(Events(outcome, "start").size(), clips.size());
        for (std::size_t i = 0; i < clips.size(); ++i) {
            const WindowResult window = WindowConversion(c.window, clips[i], out);
            std::optional<json> line;
            for (const json& event : done) {
                if (Text(event, "input") == clips[i])
                    line = event;
            }
            ASSERT_TRUE(line) << clips[i];
            EXPECT_EQ(Text(*line, "output"), window.output);
            EXPECT_EQ(WithoutScriptName(Text(*line, "command").value_or("")),
                      WithoutScriptName(window.command));
            const MediaFacts facts = ProbeMedia(window.output);
            EXPECT_TRUE(facts.opened) << window.output;
            EXPECT_FALSE(facts.videoCodec.empty()) << window.output;
            // SWF keeps no length in its header.
            if (facts.container != "swf") {
                EXPECT_GT(facts.duration, 1.0) << window.output;
            }
        }
    }

    TempDir dir;
    std::vector<std::string> clips;
};

TEST_F(ConvertCommand, FamilyDefaultsGiveTheWindowsFilesAndCommandLines) {
    // Covers every family number from first to last at its defaults, with no options on the
    // command line and nothing chosen in the window.
    for (int family = fc::kFirstFamily; family <= fc::kLastFamily; ++family) {
        SCOPED_TRACE(kFamilyNames[family]);
        CheckLikeTheWindow({family, {}, {family, "", {}}});
    }
}

TEST_F(ConvertCommand, ExplicitOptionsGiveTheWindowsFilesAndCommandLines) {
    // Each case pairs command-line spellings with the window's texts. For example, "176x144"
    // matches "176 X 144", "25" matches "25.00", channels "1" matches "Mono", and --volume 50
    // matches a window volume of 128.
    const Case cases[] = {
        {fc::FamilyAvi,
         {"--video", "divx", "--audio", "mp2", "--size", "176x144", "--rate", "25", "--vbitrate",
          "512", "--abitrate", "96", "--channels", "1", "--samplerate", "44100", "--volume", "50"},
         {fc::FamilyAvi,
          "divx",
          {{"audio", "mp2"},
           {"size", "176 X 144"},
           {"rate", "25.00"},
           {"vbitrate", "512"},
           {"abitrate", "96"},
           {"channels", "Mono"},
           {"samplerate", "44100"},
           {"volume", "128"}}}},
        // A preset alone: the VCD's bit rate, size, audio and sample rate.
        {fc::FamilyMpeg, {"--video", "pal-vcd"}, {fc::FamilyMpeg, "pal-vcd", {}}},
        {fc::FamilyWmv,
         {"--video", "msmpeg4v2", "--audio", "wmav1", "--aspect", "16:9", "--size", "original"},
         {fc::FamilyWmv,
          "msmpeg4v2",
          {{"audio", "wmav1"}, {"aspect", "16:9"}, {"size", "Original"}}}},
        {fc::FamilyMov,
         {"--video", "h263", "--abitrate", "64", "--samplerate", "22050"},
         {fc::FamilyMov, "h263", {{"abitrate", "64"}, {"samplerate", "22050"}}}},
        {fc::FamilySwfFlv,
         {"--video", "flv", "--size", "320x240", "--rate", "15.00", "--vbitrate", "384"},
         {fc::FamilySwfFlv,
          "flv",
          {{"size", "320 X 240"}, {"rate", "15.00"}, {"vbitrate", "384"}}}},
        // WebM, with a 4K-list family's own "auto" and "original" spelled as
        // scripts would.
        {fc::FamilyMp4,
         {"--video", "vp9", "--vbitrate", "auto", "--rate", "original", "--aspect", "16:9",
          "--size", "320x240"},
         {fc::FamilyMp4, "vp9", {{"aspect", "16:9"}, {"size", "320 X 240"}}}},
        {fc::FamilyMp4,
         {"--video", "hevc", "--vbitrate", "512", "--rate", "25", "--channels", "1"},
         {fc::FamilyMp4, "hevc", {{"vbitrate", "512"}, {"rate", "25.00"}, {"channels", "Mono"}}}},
    };
    // SCOPED_TRACE labels any failure with the family's name, since several cases share a family.
    for (const Case& c : cases) {
        SCOPED_TRACE(kFamilyNames[c.family]);
        CheckLikeTheWindow(c);
    }
}

TEST_F(ConvertCommand, BadUsageIsRefusedWithStatusTwoAndTheValidValues) {
    // Each case is a bad command line and a part of the error text it must produce.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--family", "mkv", "x.mp4"}, "valid values: avi, mpeg, wmv, mov, swf"},
        {{"x.mp4"}, "--family is required"},
        {{"--family", "avi", "--video", "vp9", "x.mp4"},
         "valid values: xvid, divx, msmpeg4, h263, h263p, mjpeg"},
        {{"--family", "wmv", "--audio", "mp3", "x.mp4"}, "valid values: wmav2, wmav1"},
        {{"--family", "avi", "--size", "333x222", "x.mp4"}, "valid values: original, 80x60"},
        {{"--family", "avi", "--rate", "31", "x.mp4"}, "valid values: 10.00, 15.00"},
        {{"--family", "avi", "--vbitrate", "1000", "x.mp4"}, "valid values: 128, 192"},
        {{"--family", "avi", "--abitrate", "100", "x.mp4"}, "valid values: 32, 48"},
        {{"--family", "avi", "--channels", "6", "x.mp4"}, "valid values: 1 (mono), 2 (stereo)"},
        {{"--family", "avi", "--samplerate", "8000", "x.mp4"}, "valid values: 11025, 22050"},
        {{"--family", "avi", "--aspect", "21:9", "x.mp4"}, "valid values: 4:3, 1:1, 16:9"},
        {{"--family", "avi", "--volume", "400", "x.mp4"}, "valid values: 0 ... 300"},
        {{"--family", "avi", "--jobs", "0", "x.mp4"}, "valid values: 1 ... 64"},
        {{"--family", "avi", "--speed", "2", "x.mp4"}, "unknown option --speed"},
        {{"--family", "avi"}, "no input files"},
        {{"--family", "avi", "--video"}, "--video needs a value"},
    };
    // Every refusal exits with 2 and prints its reason, including the valid values where they
    // apply, on stderr, with nothing on stdout.
    for (const auto& c : cases) {
        const Outcome outcome = RunConvert(c.args);
        EXPECT_EQ(outcome.status, 2) << c.says;
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
        EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    }
    // --help and --version succeed. The version text goes to stdout and starts with the program's
    // name and a space.
    EXPECT_EQ(RunConvert({"--help"}).status, 0);
    const Outcome version = RunConvert({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find("quorvel-convert "), std::string::npos);
}

TEST_F(ConvertCommand, UnreadableFileFailsAloneWithStatusOne) {
    // A text file with a video extension, and a path that does not exist, sit between the two good
    // clips.
    const std::string notVideo = dir.File("notes.mp4");
    WriteFile(notVideo, "not a video at all\n");
    const std::string missing = dir.File("missing.mp4");
    const Outcome outcome = RunConvert({"--family", "avi", "--output-dir", dir.File("out"),
                                        clips[0], notVideo, missing, clips[1]});
    // Status 1 when any file fails, even though the other files still convert.
    EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
    // The window's naming gives the expected output path of each good clip, and both outputs must
    // open.
    for (const std::string& clip : clips) {
        const std::string output =
            WindowConversion({fc::FamilyAvi, "", {}}, clip, dir.File("out")).output;
        EXPECT_TRUE(ProbeMedia(output).opened) << output;
    }
    // Without --json the output is plain text: one "failed <path>" line per bad file, where a
    // missing file adds the system's reason, then a summary line with both counts.
    EXPECT_NE(outcome.out.find("failed " + notVideo), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("failed " + missing + ": No such file"), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("2 converted, 2 failed"), std::string::npos) << outcome.out;
}

// Linux names are bytes: one that is not UTF-8 and holds a newline still
// gives lines any JSON reader takes, and the whole name comes back.
TEST_F(ConvertCommand, NamesThatAreNotTextStayWholeInValidJson) {
    // A name with bytes that are not UTF-8 and a newline inside it. The newline would break
    // line-based output if it were written raw.
    const std::string odd = dir.File("bytes \xff\xfe and\na newline.mp4");
    std::filesystem::copy_file(clips[0], odd);
    const Outcome outcome =
        RunConvert({"--json", "--family", "avi", "--output-dir", dir.File("out"), odd});
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    // Every stdout line must parse as JSON on its own, so no newline can have escaped into the
    // output unescaped.
    for (const std::string& line : outcome.lines)
        EXPECT_FALSE(json::parse(line, nullptr, false).is_discarded()) << line;
    const std::vector<json> done = Events(outcome, "done");
    ASSERT_EQ(done.size(), 1u) << outcome.out;
    // Turns each pair of hex digits into one byte, so "61ff" gives 'a' followed by byte 0xff. A
    // lone last digit is ignored.
    const auto fromHex = [](const std::string& hex) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return bytes;
    };
    // The readable input field cannot carry the raw bytes, so the exact name comes back through
    // input_hex, and the readable field must contain a substituted sequence.
    EXPECT_EQ(fromHex(Text(done[0], "input_hex").value_or("")), odd);
    EXPECT_NE(Text(done[0], "input").value_or("").find("\xef\xbf\xbd"), std::string::npos);
    const std::string output =
        WindowConversion({fc::FamilyAvi, "", {}}, odd, dir.File("out")).output;
    // The output name inherits the odd bytes, so it too has a hex twin, and that twin must decode
    // to the window's output path.
    EXPECT_EQ(fromHex(Text(done[0], "output_hex").value_or("")), output);
    EXPECT_TRUE(ProbeMedia(output).opened) << output;
}

TEST(JsonText, EveryNameBecomesValidJson) {
    struct TextCase {
        std::string text;
        bool utf8;
        std::string json;
    };
    for (const TextCase& c : {
             TextCase{"plain", true, "\"plain\""},
             TextCase{"quote \" and \\ and\nline", true, "\"quote \\\" and \\\\ and\\u000aline\""},
             TextCase{"\xc3\xa9t\xc3\xa9", true, "\"\xc3\xa9t\xc3\xa9\""},
             TextCase{"\xf0\x9f\x8e\xac", true, "\"\xf0\x9f\x8e\xac\""},
             // A stray byte, an overlong '/', a surrogate, a cut character.
             TextCase{"a\xff"
                      "b",
                      false, "\"a\\ufffdb\""},
             TextCase{"\xc0\xaf", false, "\"\\ufffd\\ufffd\""},
             TextCase{"\xed\xa0\x80", false, "\"\\ufffd\\ufffd\\ufffd\""},
             TextCase{"end\xc3", false, "\"end\\ufffd\""},
         }) {
        EXPECT_EQ(IsUtf8(c.text), c.utf8) << c.text;
        EXPECT_EQ(JsonString(c.text), c.json) << c.text;
        // Whatever the input bytes, the quoted result must parse as JSON.
        EXPECT_FALSE(json::parse(JsonString(c.text), nullptr, false).is_discarded()) << c.text;
    }
    // JsonPath adds a key_hex field, in lowercase hex, only when the text is not valid UTF-8.
    // Plain "a" gets just the one field.
    EXPECT_EQ(JsonPath("input", "a\xff"), "\"input\":\"a\\ufffd\",\"input_hex\":\"61ff\"");
    EXPECT_EQ(JsonPath("input", "a"), "\"input\":\"a\"");
}

TEST_F(ConvertCommand, TwoJobsConvertEveryFileAndKeepSameNamesApart) {
    std::filesystem::create_directory(dir.File("other"));
    // A file named first in another folder, with a different extension, has the same stem as
    // clips[0].
    const std::string twin = dir.File("other/first.mov");
    ASSERT_TRUE(MakeVideo(twin, 2.0, 160, 120));
    const std::string third = dir.File("third.avi");
    ASSERT_TRUE(MakeVideo(third, 2.0, 160, 120));
    // Two files convert at once. The four inputs lead to exactly one note, about the later
    // same-named file.
    const Outcome outcome = RunConvert({"--json", "--jobs", "2", "--family", "wmv", "--output-dir",
                                        dir.File("out"), clips[0], clips[1], twin, third});
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    const std::vector<json> notes = Events(outcome, "note");
    ASSERT_EQ(notes.size(), 1u) << outcome.out;
    EXPECT_EQ(Text(notes[0], "input"), twin);
    std::set<std::string> outputs;
    for (const json& done : Events(outcome, "done"))
        outputs.insert(Text(done, "output").value_or(""));
    // The window's names; the second "first" gets "-2" on its stem.
    const WindowChoice wmv = {fc::FamilyWmv, "", {}};
    const std::string out = dir.File("out");
    const std::string first = WindowConversion(wmv, clips[0], out).output;
    // The part of the window's name after "out/first". For example, if first is out/first_X.wmv,
    // the twin is expected at out/first-2_X.wmv.
    const std::string suffix = first.substr(dir.File("out/first").size());
    const std::set<std::string> expected = {first, WindowConversion(wmv, clips[1], out).output,
                                            dir.File("out/first-2") + suffix,
                                            WindowConversion(wmv, third, out).output};
    // Compared as sets, since with two jobs the done events can come in either order.
    EXPECT_EQ(outputs, expected);
    // Each output must open as wmv2 and last the input's 2 seconds, give or take 0.6.
    for (const std::string& output : expected) {
        const MediaFacts facts = ProbeMedia(output);
        EXPECT_TRUE(facts.opened) << output;
        EXPECT_EQ(facts.videoCodec, "wmv2") << output;
        EXPECT_NEAR(facts.duration, 2.0, 0.6) << output;
    }
}

// The files converting at once and the parts of each share the machine's
// cores: with two files at once each conversion gets half of them.
TEST_F(ConvertCommand, FilesAtOnceAndTheirPartsShareTheCores) {
    // A missing PATH falls back to a fixed list so that it can be restored at the end.
    const char* path = std::getenv("PATH");
    const std::string saved = path != nullptr ? path : "/usr/bin:/bin";
    const std::string real = platform::FindProgram("ffmpeg").value_or("/usr/bin/ffmpeg");
    TempDir tools;
    const std::string told = tools.File("told");
    // A wrapper script named ffmpeg. Only for runs whose arguments include -progress as a whole
    // word, it appends the value of the program's encoder-count environment variable to the told
    // file, then hands every call to the real ffmpeg.
    std::ofstream(tools.File("ffmpeg"))
        << "#!/bin/sh\n"
        << "case \" $* \" in *' -progress '*) echo \"$QUORVEL_ENCODERS\" >> '" << told
        << "';; esac\nexec '" << real << "' \"$@\"\n";
    ::chmod(tools.File("ffmpeg").c_str(), 0755);
    ::setenv("PATH", (tools.Path().string() + ":" + saved).c_str(), 1);
    const int cores = platform::UsableCores();
    // Each round starts without a told file, so its lines come only from that round's two
    // conversions.
    for (const int jobs : {1, 2}) {
        std::filesystem::remove(told);
        const Outcome outcome = RunConvert({"--jobs", std::to_string(jobs), "--family", "avi",
                                            "--output-dir", dir.File("out"), clips[0], clips[1]});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        std::ifstream lines(told);
        int runs = 0;
        for (std::string line; std::getline(lines, line); ++runs)
            EXPECT_EQ(line, std::to_string(std::max(1, cores / jobs))) << jobs << " at once";
        // One -progress run per clip gives 2 lines in both rounds.
        EXPECT_EQ(runs, 2) << jobs << " at once";
    }
    ::setenv("PATH", saved.c_str(), 1);
}

// An output named like another input would be written over it before it is
// read; that input is converted whole, and the first output gets a name of
// its own.
TEST_F(ConvertCommand, AnOutputNeverReplacesAnotherInput) {
    // The longer clip is placed in the output folder, under the very name the avi defaults would
    // give clips[0].
    const std::string out = dir.File("out");
    const std::string longer = out + "/first_xvid_mp3.avi";
    ASSERT_TRUE(MakeVideo(longer, 5.0, 160, 120));
    const Outcome outcome =
        RunConvert({"--json", "--family", "avi", "--output-dir", out, clips[0], longer});
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    const std::vector<json> notes = Events(outcome, "note");
    ASSERT_EQ(notes.size(), 1u) << outcome.out;
    // The note names the input whose output would have replaced the other input, which is
    // clips[0].
    EXPECT_EQ(Text(notes[0], "input"), clips[0]);
    EXPECT_NE(Text(notes[0], "text").value_or("").find("would replace another input"),
              std::string::npos)
        << outcome.out;
    const std::vector<json> done = Events(outcome, "done");
    ASSERT_EQ(done.size(), 2u) << outcome.out;
    // clips[0] is converted under the -2 stem instead, and done events follow the input order.
    EXPECT_EQ(Text(done[0], "output"), out + "/first-2_xvid_mp3.avi");
    // The second input was read whole: its output lasts its 5 s, not the
    // first clip's 2 s.
    EXPECT_NEAR(ProbeMedia(Text(done[1], "output").value_or("")).duration, 5.0, 0.6);
    // The longer input itself stays untouched at its 5 seconds.
    EXPECT_NEAR(ProbeMedia(longer).duration, 5.0, 0.6);
}

TEST_F(ConvertCommand, AnOutputNameTooLongForTheDiskIsNamedAsTheCause) {
    // The input's own name is 254 bytes. Adding the avi suffix "_xvid_mp3.avi" (13 bytes) gives a
    // 263-byte output name, past the usual 255-byte name limit of Linux file systems.
    const std::string longInput = dir.File(std::string(250, 'n') + ".mp4");
    std::filesystem::copy_file(clips[0], longInput);
    const Outcome outcome = RunConvert(
        {"--json", "--family", "avi", "--output-dir", dir.File("out"), longInput, clips[1]});
    // Only that file fails, with its own code and a reason naming the length. The second clip
    // still converts.
    EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
    const std::vector<json> failed = Events(outcome, "failed");
    ASSERT_EQ(failed.size(), 1u) << outcome.out;
    EXPECT_EQ(Text(failed[0], "code"), "output_name_too_long");
    EXPECT_NE(Text(failed[0], "reason").value_or("").find("longer than the file system allows"),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(Events(outcome, "done").size(), 1u) << outcome.out;
}

// The output is written under a hidden name and takes its own only when the
// encoder is done: a run that breaks half-way leaves the earlier file whole.
TEST_F(ConvertCommand, AFailedRunLeavesTheEarlierOutputAsItWas) {
    // A 30-second 640x480 input scaled up to 1280x720 in h264 runs long enough for the encoder to
    // be killed mid-file.
    const std::string out = dir.File("out");
    const std::string input = dir.File("long.mp4");
    ASSERT_TRUE(MakeVideo(input, 30.0, 640, 480));
    const WindowChoice mov = {fc::FamilyMov, "h264", {{"size", "1280 X 720"}}};
    // The window's name for this output gets an earlier file planted under it, and its bytes are
    // kept for comparison.
    const std::string output = WindowConversion(mov, input, out).output;
    // An earlier run's good file under the same name.
    ASSERT_TRUE(MakeVideo(output, 4.0, 160, 120));
    const std::string earlier = ReadFile(output);

    bool crashed = false;
    Watch watch;
    watch.onLine = [&](const std::string& line, pid_t pid, Watch& w) {
        const json event = json::parse(line, nullptr, false);
        // Acts once, on the first progress event with a percent above 0, when the encoder is
        // surely running.
        if (crashed || !event.is_object() || event.value("event", "") != "progress" ||
            event.value("percent", 0) <= 0)
            return;
        // The encoder crashes half-way.
        for (int ffmpeg : DescendantsNamed("ffmpeg", pid))
            crashed = kill(ffmpeg, SIGKILL) == 0 || crashed;
        // After the kill the program gets one more minute; the 5-minute ceiling set before the run
        // only covers a run that never reports progress.
        w.AllowAtMost(std::chrono::seconds(60));
    };
    watch.AllowAtMost(std::chrono::minutes(5));
    const Outcome outcome = RunConvert({"--json", "--family", "mov", "--video", "h264", "--size",
                                        "1280x720", "--output-dir", out, input},
                                       watch);
    // Without a crash the rest proves nothing, so the test stops here.
    ASSERT_TRUE(crashed) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
    EXPECT_EQ(Events(outcome, "failed").size(), 1u) << outcome.out;
    EXPECT_TRUE(ReadFile(output) == earlier) << "the earlier output was touched";
    // Nothing half-written is left beside it.
    std::vector<std::string> left;
    // Only the planted file may be in the folder; the input lives outside it.
    for (const auto& entry : std::filesystem::directory_iterator(out))
        left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{output});
}

// An encoder that ends with success but leaves a file without its sound, or
// with its second half gone, has not converted the file: the output is
// checked before it takes its name, and the earlier file of that name stays.
TEST_F(ConvertCommand, AResultThatFailsItsCheckIsAFailureAndLeavesTheEarlierOutput) {
    const std::string out = dir.File("out");
    const std::string input = dir.File("clip.mp4");
    ASSERT_TRUE(MakeVideo(input, 6.0, 320, 240));
    // A fault for the fake encoder and the text the failure's reason must contain. The empty text
    // matches any reason, since find("") returns 0.
    struct Fault {
        FaultyFfmpeg::Fault fault;
        const char* found;
    };
    for (const Fault& c : {Fault{FaultyFfmpeg::Fault::DropsSound, "no sound"},
                           Fault{FaultyFfmpeg::Fault::CutsOutputShort, ""}}) {
        SCOPED_TRACE(c.found);
        // The earlier file is planted again on each pass, because each pass ends by deleting it.
        const std::string output = WindowConversion({fc::FamilyAvi, "", {}}, input, out).output;
        ASSERT_TRUE(MakeVideo(output, 1.0, 160, 120));
        const std::string earlier = ReadFile(output);
        Outcome outcome;
        {
            // The faulty ffmpeg is in effect only inside this block, so the window conversions
            // around it use the real encoder.
            const FaultyFfmpeg faulty(c.fault);
            outcome = RunConvert({"--json", "--family", "avi", "--output-dir", out, input});
        }
        EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
        const std::vector<json> failed = Events(outcome, "failed");
        ASSERT_EQ(failed.size(), 1u) << outcome.out;
        EXPECT_EQ(Text(failed[0], "code"), "result_check_failed") << failed[0].dump();
        EXPECT_NE(Text(failed[0], "reason").value_or("").find(c.found), std::string::npos)
            << failed[0].dump();
        // What the encoder read of the 6 s input, and what the output held.
        EXPECT_NEAR(failed[0].value("read_seconds", 0.0), 6.0, 0.5) << failed[0].dump();
        if (c.fault == FaultyFfmpeg::Fault::CutsOutputShort) {
            EXPECT_LT(failed[0].value("output_seconds", 99.0), 4.5) << failed[0].dump();
        }
        EXPECT_TRUE(ReadFile(output) == earlier) << "the earlier output was replaced";
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(out))
            left.push_back(entry.path().string());
        EXPECT_EQ(left, std::vector<std::string>{output});
        std::filesystem::remove(output);
    }
}

// The creation date ASF keeps in its File Properties Object (FILETIME: 100 ns
// steps since 1601), which ffprobe does not show; nothing without one.
std::optional<std::chrono::sys_seconds> AsfCreationDate(const std::string& path) {
    // The 16-byte id the search looks for to find the object in the header.
    static constexpr unsigned char kFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9,
                                                          0xCF, 0x11, 0x8E, 0xE4, 0x00, 0xC0,
                                                          0x0C, 0x20, 0x53, 0x65};
    // Only the first 64 KiB (1 << 16 bytes) are searched; substr keeps less when the file is
    // shorter.
    const std::string header = ReadFile(path).substr(0, 1 << 16);
    const std::size_t at =
        header.find(std::string(reinterpret_cast<const char*>(kFileProperties), 16));
    // The object's size and the file's id and size come before the date.
    constexpr std::size_t kDateAt = 16 + 8 + 16 + 8;
    // The 8 date bytes must lie fully within what was read, at offsets 48 to 55 after the id (16 +
    // 8 + 16 + 8 = 48).
    if (at == std::string::npos || at + kDateAt + 8 > header.size())
        return std::nullopt;
    std::uint64_t ticks = 0;
    // The eight bytes are read little-endian, lowest byte first. ticks / 10,000,000 turns 100 ns
    // steps into whole seconds, so 10,000,000 ticks is one second after the epoch.
    for (int i = 7; i >= 0; --i)
        ticks = ticks << 8 | static_cast<unsigned char>(header[at + kDateAt + i]);
    using namespace std::chrono;
    const sys_seconds windowsEpoch = sys_days{1601y / January / 1};
    return windowsEpoch + seconds(ticks / 10'000'000);
}

// Where each family's output keeps the recording date, if anywhere.
enum class DateIn { Tag, AsfHeader, Nowhere };

// One output family: its options, the expected extension, where its date lives, and whether it
// keeps the location.
struct DatedCase {
    std::vector<std::string> options;
    const char* extension;
    DateIn date;
    // Null for every case that is not DateIn::Tag; it is read only in that case.
    const char* tag; // for DateIn::Tag
    bool location;   // the container keeps the location tag
};

// A phone clip converts to a file dated the day it was recorded, not the day
// it was converted: in the container wherever it holds a date, and in the
// file's modification time everywhere.
TEST_F(ConvertCommand, EveryOutputKeepsTheRecordingDate) {
    using namespace std::chrono;
    // The same moment as a time value, as the metadata text, and as a location tag, all written
    // into a 1-second clip.
    const sys_seconds recorded = sys_days{2024y / June / 1} + 10h + 20min + 30s;
    const std::string stated = "2024-06-01T10:20:30.000000Z";
    const std::string location = "+48.8584+002.2945/";
    const std::string input = dir.File("phone.mov");
    ClipRecipe clip;
    clip.seconds = 1;
    clip.options = "-pix_fmt yuv420p -shortest -metadata creation_time=" + stated +
                   " -metadata location=" + location;
    ASSERT_TRUE(MakeTestClip(input, clip));
    // Copied to the phone's card that afternoon.
    const timespec copied{duration_cast<seconds>((recorded + 3h).time_since_epoch()).count(),
                          250'000'000};
    const timespec times[2] = {copied, copied};
    ASSERT_EQ(::utimensat(AT_FDCWD, input.c_str(), times, 0), 0);
    struct stat in {};
    ASSERT_EQ(::stat(input.c_str(), &in), 0);

    const DatedCase cases[] = {
        {{"--family", "avi"}, ".avi", DateIn::Tag, "date", false},
        {{"--family", "mpeg"}, ".mpg", DateIn::Nowhere, nullptr, false},
        {{"--family", "wmv"}, ".wmv", DateIn::AsfHeader, nullptr, true},
        {{"--family", "mov"}, ".mov", DateIn::Tag, "creation_time", true},
        {{"--family", "swf"}, ".swf", DateIn::Nowhere, nullptr, false},
        {{"--family", "swf", "--video", "flv"}, ".flv", DateIn::Tag, "creation_time", true},
    };
    for (const DatedCase& c : cases) {
        // Labels a failure with the family name and extension, for example "swf.flv", since two
        // cases share swf.
        SCOPED_TRACE(c.options[1] + c.extension);
        const std::string out = dir.File("out");
        // The folder is removed rather than emptied. The program is expected to make it again, and
        // no earlier case's output can be picked up.
        std::filesystem::remove_all(out);
        std::vector<std::string> args = {"--json", "--output-dir", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(input);
        const Outcome outcome = RunConvert(args);
        ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        const std::vector<json> done = Events(outcome, "done");
        ASSERT_EQ(done.size(), 1u) << outcome.out;
        const std::string output = Text(done[0], "output").value_or("");
        ASSERT_TRUE(output.ends_with(c.extension)) << output;

        struct stat made {};
        ASSERT_EQ(::stat(output.c_str(), &made), 0) << output;
        EXPECT_EQ(made.st_mtim.tv_sec, in.st_mtim.tv_sec);
        EXPECT_EQ(made.st_mtim.tv_nsec, in.st_mtim.tv_nsec);

        const std::map<std::string, std::string> tags = ContainerTags(output);
        const std::optional<sys_seconds> asfDate = AsfCreationDate(output);
        switch (c.date) {
        case DateIn::Tag:
            // A missing tag shows as "(none)", so the comparison reports it instead of throwing.
            EXPECT_EQ(tags.count(c.tag) ? tags.at(c.tag) : "(none)", stated);
            break;
        case DateIn::AsfHeader:
            ASSERT_TRUE(asfDate);
            // Compared as whole seconds, the unit AsfCreationDate returns.
            EXPECT_EQ(asfDate->time_since_epoch().count(), recorded.time_since_epoch().count());
            break;
        case DateIn::Nowhere:
            // Nothing holds it, so nothing may claim another date either.
            EXPECT_EQ(tags.count("creation_time") + tags.count("date"), 0u);
            break;
        }
        // The location tag must appear exactly in the containers marked to keep it, with the
        // input's value, and be absent from all others.
        EXPECT_EQ(tags.count("location") ? tags.at("location") : "(none)",
                  c.location ? location : "(none)");
    }
}

// A cut or damaged input converts as far as it goes, and says how far that was.
TEST_F(ConvertCommand, AnInputThatEndsEarlyConvertsAndSaysHowMuchItHeld) {
    // An 8-second mkv whose data stops early, while its header still declares the full length.
    const std::string out = dir.File("out");
    const std::string input = dir.File("cut short.mkv");
    ASSERT_TRUE(MakeCutClip(input, 8.0));
    const Outcome outcome = RunConvert({"--json", "--family", "avi", "--output-dir", out, input});
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    const std::vector<json> done = Events(outcome, "done");
    ASSERT_EQ(done.size(), 1u) << outcome.out;
    // The done event carries a partial object: declared_seconds near the 8 declared, and
    // read_seconds strictly between 2 and 6.
    ASSERT_TRUE(done[0].contains("partial")) << done[0].dump();
    const double read = done[0]["partial"].value("read_seconds", 0.0);
    EXPECT_NEAR(done[0]["partial"].value("declared_seconds", 0.0), 8.0, 0.2) << done[0].dump();
    EXPECT_GT(read, 2.0);
    EXPECT_LT(read, 6.0);
    // The output lasts as long as what was read, within half a second.
    EXPECT_NEAR(ProbeMedia(*Text(done[0], "output")).duration, read, 0.5);

    // A whole input says nothing of the kind; people get a note.
    const Outcome plain = RunConvert({"--family", "avi", "--output-dir", out, input, clips[0]});
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    EXPECT_NE(plain.out.find("note: " + input + " the input ended early"), std::string::npos)
        << plain.out;
    EXPECT_EQ(plain.out.find("note: " + clips[0]), std::string::npos) << plain.out;
    // A complete input's done event has no partial field.
    const Outcome whole = RunConvert({"--json", "--family", "avi", "--output-dir", out, clips[1]});
    ASSERT_EQ(Events(whole, "done").size(), 1u) << whole.out;
    EXPECT_FALSE(Events(whole, "done")[0].contains("partial")) << whole.out;
}

TEST_F(ConvertCommand, OutputDirOptionPutsEveryOutputThereAndMakesAMissingOne) {
    // Blanks and both kinds of quotes in the folder and in an input's name.
    const std::string folder = dir.File("out dir \"quoted\" and 'single'");
    std::filesystem::create_directory(folder);
    const std::string odd = dir.File("my \"odd\" clip's name.mp4");
    std::filesystem::copy_file(clips[0], odd);
    const Outcome outcome =
        RunConvert({"--json", "--family", "avi", "--output-dir=" + folder, odd, clips[1]});
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    const std::vector<json> done = Events(outcome, "done");
    ASSERT_EQ(done.size(), 2u) << outcome.out;
    EXPECT_EQ(Text(done[0], "input"), odd);
    for (const json& event : done) {
        const std::string output = Text(event, "output").value_or("");
        EXPECT_EQ(std::filesystem::path(output).parent_path(), folder) << output;
        EXPECT_TRUE(ProbeMedia(output).opened) << output;
    }
    // The window's naming for this folder gives the same path, and the fixture's own "out" folder
    // stays empty.
    EXPECT_EQ(Text(done[0], "output"),
              WindowConversion({fc::FamilyAvi, "", {}}, odd, folder).output);
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("out")));

    // A folder that is not there yet is made, parents and all, and the user
    // is told.
    const std::string missing = dir.File("new folder/below");
    const Outcome made =
        RunConvert({"--json", "--family", "avi", "--output-dir", missing, odd, clips[1]});
    EXPECT_EQ(made.status, 0) << made.out << made.err;
    ASSERT_EQ(Events(made, "done").size(), 2u) << made.out;
    EXPECT_EQ(
        std::filesystem::path(Text(Events(made, "done")[0], "output").value_or("")).parent_path(),
        missing);
    const std::vector<json> notes = Events(made, "note");
    ASSERT_EQ(notes.size(), 1u) << made.out;
    EXPECT_EQ(Text(notes[0], "text"), "made the output folder " + missing);

    // A file where the folder should be is refused once, before anything starts.
    const std::string file = dir.File("a file");
    WriteFile(file, "not a folder");
    const Outcome refused =
        RunConvert({"--json", "--family", "avi", "--output-dir", file, odd, clips[1]});
    EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
    EXPECT_NE(refused.err.find(file + " is not a folder"), std::string::npos) << refused.err;
    EXPECT_TRUE(refused.out.empty()) << refused.out;
}

// A phone's clip is stored landscape with a quarter turn for the player.
// "original" is the size the player shows: the output stands upright, with
// no turn left to apply, in the shape of the source's picture.
TEST_F(ConvertCommand, OriginalSizeOfAPhoneClipComesOutUpright) {
    const std::string phone = dir.File("phone.mp4");
    // A clip made with a 90-degree turn in its metadata.
    ASSERT_TRUE(MakeTestClip(phone, PhoneClipRecipe(90)));
    const std::string out = dir.File("out");
    for (const char* family : {"avi", "mov"}) {
        SCOPED_TRACE(family);
        const Outcome outcome = RunConvert(
            {"--json", "--family", family, "--size", "original", "--output-dir", out, phone});
        ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        const std::vector<json> done = Events(outcome, "done");
        ASSERT_EQ(done.size(), 1u) << outcome.out;
        // The requested size has width and height of the upright picture, here 240x320. The output
        // must play upright and need no turn.
        EXPECT_NE(Text(done[0], "command").value_or("").find(" -s 240x320 "), std::string::npos)
            << outcome.out;
        const std::string output = Text(done[0], "output").value_or("");
        EXPECT_TRUE(IsUprightPhoneClip(output, phone));
    }
    // A clip without a turn is asked for as it always was.
    const Outcome plain = RunConvert(
        {"--json", "--family", "avi", "--size", "original", "--output-dir", out, clips[0]});
    ASSERT_EQ(Events(plain, "done").size(), 1u) << plain.out << plain.err;
    EXPECT_NE(Text(Events(plain, "done")[0], "command")
                  .value_or("")
                  .find(" -s 160x120 -r 23.97 -aspect 4:3 "),
              std::string::npos)
        << plain.out;
}

// Today's family at its defaults keeps what a phone recorded: the picture
// upright at its own size and rate, and high dynamic range brought into the
// standard range every screen shows, not washed out.
TEST_F(ConvertCommand, TodaysFamilyKeepsAPhonesClipAsRecorded) {
    // A 1-second 60 fps phone clip with a quarter turn.
    ClipRecipe portrait = PhoneClipRecipe(90);
    portrait.rate = 60;
    portrait.seconds = 1;
    const std::string phone = dir.File("portrait 60.mp4");
    ASSERT_TRUE(MakeTestClip(phone, portrait));
    // The same scene in standard range, and as a phone records it in HLG.
    ClipRecipe scene;
    scene.seconds = 1;
    scene.width = 320;
    scene.height = 240;
    // The standard-range scene: the same content as the HLG clip, kept as the reference.
    scene.options = "-c:v libx264 -crf 10 -pix_fmt yuv420p -c:a aac -shortest -f mp4";
    const std::string standard = dir.File("scene.mp4");
    ASSERT_TRUE(MakeTestClip(standard, scene));
    // The same scene marked bt2020 with the HLG transfer, made by converting the picture's colour
    // in zscale and encoding 10-bit.
    scene.options =
        "-vf zscale=tin=bt709:min=bt709:pin=bt709:rin=tv:p=bt2020:t=arib-std-b67:m=bt2020nc:r=tv,"
        "format=yuv420p10le -c:v libx265 -x265-params log-level=error -color_primaries bt2020 "
        "-color_trc arib-std-b67 -colorspace bt2020nc -c:a aac -shortest -f mp4";
    const std::string hlg = dir.File("hlg.mp4");
    ASSERT_TRUE(MakeTestClip(hlg, scene));
    // The HLG marking must have survived, or the check on the mapped output below would prove
    // nothing.
    ASSERT_EQ(ProbeShownVideo(hlg).transfer, "arib-std-b67");

    const std::string out = dir.File("out");
    const Outcome outcome =
        RunConvert({"--json", "--family", "mp4", "--output-dir", out, phone, hlg});
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    // Output names at the mp4 defaults are the input stem plus "_h264_aac.mp4".
    const std::string upright = out + "/portrait 60_h264_aac.mp4";
    const ShownVideo shown = ProbeShownVideo(upright);
    ASSERT_TRUE(shown.read) << outcome.out;
    EXPECT_EQ(shown.width, 240);
    EXPECT_EQ(shown.height, 320);
    EXPECT_EQ(shown.rotation, 0);
    const std::optional<MediaFacts> facts = Inspect(upright, true);
    ASSERT_TRUE(facts);
    // The frame rate stays 60, and one second of it decodes to 60 frames.
    EXPECT_NEAR(facts->frameRate, 60, 0.01);
    EXPECT_EQ(facts->decodedFrames, 60);
    // PictureLikeness above 30 means the output looks like the source, not distorted by the turn
    // or the scaling.
    EXPECT_GT(PictureLikeness(upright, phone), 30);

    const std::string mapped = out + "/hlg_h264_aac.mp4";
    const ShownVideo standardRange = ProbeShownVideo(mapped);
    // The mapped output is 8-bit yuv420p marked bt709, not the HLG transfer.
    EXPECT_EQ(standardRange.pixelFormat, "yuv420p");
    EXPECT_EQ(standardRange.transfer, "bt709");
    // Read as if it were standard range, the HLG picture scores about 16 dB
    // against the scene; mapped, about 23.
    EXPECT_GT(PictureLikeness(mapped, standard), 20);
}

TEST_F(ConvertCommand, AFailureInTheMiddleIsCountedAndTheBatchGoesOn) {
    const std::string first = dir.File("first with blanks.mp4");
    std::filesystem::copy_file(clips[0], first);
    // A real clip cut short: its index, at the end, is gone.
    const std::string broken = dir.File("cut \"short\".mp4");
    // The broken file keeps the first third of clips[1]'s bytes.
    const std::string whole = ReadFile(clips[1]);
    WriteFile(broken, whole.substr(0, whole.size() / 3));
    const std::string third = dir.File("third.mp4");
    ASSERT_TRUE(MakeVideo(third, 2.0, 160, 120));
    const std::string out = dir.File("out");
    // Text output. The batch continues after the middle file and exits with 1.
    const Outcome outcome =
        RunConvert({"--family", "wmv", "--output-dir", out, first, broken, third});
    EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
    const WindowChoice wmv = {fc::FamilyWmv, "", {}};
    const std::string firstOutput = WindowConversion(wmv, first, out).output;
    const std::string thirdOutput = WindowConversion(wmv, third, out).output;
    // Each done line is "done <input> -> <output>" with the window's output name, and the summary
    // sits on its own line.
    EXPECT_NE(outcome.out.find("done " + first + " -> " + firstOutput + "\n"), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("failed " + broken + ": "), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("done " + third + " -> " + thirdOutput + "\n"), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("\n2 converted, 1 failed\n"), std::string::npos) << outcome.out;
    // The third file's output lasts its full 2 seconds, give or take 0.6.
    EXPECT_NEAR(ProbeMedia(thirdOutput).duration, 2.0, 0.6) << thirdOutput;
}

// A signal while files convert and others wait: with one file at a time and
// with two.
struct StopCase {
    // The signal sent to the program, and the number of files it converts at once.
    int signal;
    int jobs;
};

// Parameterised over signal and jobs. One 60-second clip is made once and copied for each test.
class StopMidBatch : public ::testing::TestWithParam<StopCase> {
protected:
    // One long clip for the whole suite: long enough that every conversion
    // still runs when the signal comes.
    static void SetUpTestSuite() {
        // Kept on the heap so it is created in SetUpTestSuite and deleted in TearDownTestSuite,
        // once per suite.
        s_clips = new TempDir;
        ASSERT_TRUE(MakeVideo(s_clips->File("long.mp4"), 60.0, 640, 480, "-c:v mpeg4 -q:v 8"));
    }
    static void TearDownTestSuite() {
        delete s_clips;
        s_clips = nullptr;
    }

    static TempDir* s_clips;
};

TempDir* StopMidBatch::s_clips = nullptr;

TEST_P(StopMidBatch, RunningFilesStopQueuedOnesNeverStartAndTheStatusNamesTheSignal) {
    const auto [signal, jobs] = GetParam();
    TempDir dir;
    const std::string out = dir.File("out");
    std::filesystem::create_directory(out);
    std::vector<std::string> inputs;
    // Three copies of the long clip, with blanks and quotes in their names. With jobs equal to 1
    // or 2, at least one always waits.
    for (const char* name : {"one long.mp4", "two \"long\".mp4", "three 'long'.mp4"}) {
        inputs.push_back(dir.File(name));
        std::filesystem::copy_file(s_clips->File("long.mp4"), inputs.back());
    }
    std::set<std::string> progressed;
    bool sent = false;
    std::vector<int> below;    // the batch's children, their encoder tools and ffmpegs
    std::vector<int> encoders; // the ffmpegs among them
    Watch watch;
    watch.onLine = [&](const std::string& line, pid_t pid, Watch& w) {
        const json event = json::parse(line, nullptr, false);
        if (sent || !event.is_object() || event.value("event", "") != "progress" ||
            event.value("percent", 0) <= 0)
            return;
        // Every file under way shows progress: each has its encoder.
        progressed.insert(event.value("input", ""));
        if (progressed.size() < static_cast<std::size_t>(jobs))
            return;
        sent = true;
        // The process tree and its ffmpegs are recorded just before the signal, so each of them
        // can be checked afterwards.
        below = DescendantProcesses(pid);
        encoders = DescendantsNamed("ffmpeg", pid);
        kill(pid, signal);
        w.AllowAtMost(std::chrono::seconds(60));
    };
    // The first ceiling only covers a run that never reports progress; after the signal it is cut
    // to one minute.
    watch.AllowAtMost(std::chrono::minutes(5));
    std::vector<std::string> args = {
        "--json", "--jobs", std::to_string(jobs), "--family",     "mov", "--video",
        "h264",   "--size", "1280x720",           "--output-dir", out};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const Outcome outcome = RunConvert(args, watch);

    ASSERT_TRUE(sent) << outcome.out << outcome.err;
    // If the ceiling had to kill the program, its status would be 1009 and the checks below would
    // mislead, so the test stops here.
    ASSERT_TRUE(outcome.ended) << "still running a minute after the signal\n" << outcome.out;
    // The usual shell value for a signal: SIGINT (2) gives 130 and SIGTERM (15) gives 143.
    EXPECT_EQ(outcome.status, 128 + signal) << outcome.err;
    EXPECT_TRUE(Events(outcome, "done").empty()) << outcome.out;
    // Files that run together end in either order; they are told apart by input.
    std::map<std::string, json> failed;
    for (const json& event : Events(outcome, "failed"))
        failed.emplace(Text(event, "input").value_or(""), event);
    // One failed event for each running file, no more.
    ASSERT_EQ(failed.size(), static_cast<std::size_t>(jobs)) << outcome.out;
    const WindowChoice mov = {fc::FamilyMov, "h264", {{"size", "1280 X 720"}}};
    // The first `jobs` inputs are the ones that started. Each must report "stopped" with the
    // window's output path.
    for (std::size_t i = 0; i < static_cast<std::size_t>(jobs); ++i) {
        ASSERT_TRUE(failed.contains(inputs[i])) << inputs[i] << "\n" << outcome.out;
        const json& event = failed[inputs[i]];
        EXPECT_EQ(Text(event, "reason"), "stopped");
        const std::string output = WindowConversion(mov, inputs[i], out).output;
        EXPECT_EQ(Text(event, "output"), output);
        // What was written stays, and plays up to where it got.
        const MediaFacts facts = ProbeMedia(output);
        EXPECT_TRUE(facts.opened) << output;
        EXPECT_GT(facts.duration, 0.0) << output;
        // The partial output stays and opens, lasting more than 0 and less than 55 of the input's
        // 60 seconds.
        EXPECT_LT(facts.duration, 55.0) << output;
    }
    std::set<std::string> notStarted;
    for (const json& event : Events(outcome, "not_started"))
        notStarted.insert(Text(event, "input").value_or(""));
    // The remaining inputs are reported as not started: inputs 1 and 2 with one job, input 2 with
    // two. Their outputs do not exist.
    EXPECT_EQ(notStarted, std::set<std::string>(inputs.begin() + jobs, inputs.end()))
        << outcome.out;
    for (std::size_t i = static_cast<std::size_t>(jobs); i < inputs.size(); ++i)
        EXPECT_FALSE(ProbeMedia(WindowConversion(mov, inputs[i], out).output).opened);
    EXPECT_EQ(Events(outcome, "start").size(), static_cast<std::size_t>(jobs)) << outcome.out;
    // A stopped file is not the whole input: no event claims it reached 100 %.
    for (const json& event : Events(outcome, "progress"))
        EXPECT_LT(event.value("percent", 0), 100) << event.dump();
    // At least one ffmpeg per running file was seen before the signal. Every recorded process must
    // have ended, and the call with no process id must return an empty list.
    EXPECT_GE(encoders.size(), static_cast<std::size_t>(jobs));
    for (int pid : below)
        EXPECT_TRUE(ProcessEnded(pid)) << pid;
    EXPECT_TRUE(DescendantProcesses().empty());
}

// Builds each instance's name. For example, {SIGTERM, 2} gives "SigtermJobs2". Any signal other
// than SIGINT is labelled Sigterm.
std::string StopCaseName(const ::testing::TestParamInfo<StopCase>& param) {
    return std::string(param.param.signal == SIGINT ? "Sigint" : "Sigterm") + "Jobs" +
           std::to_string(param.param.jobs);
}

// Both signals with one file at a time and with two.
INSTANTIATE_TEST_SUITE_P(SignalsAndJobs, StopMidBatch,
                         ::testing::Values(StopCase{SIGINT, 1}, StopCase{SIGTERM, 1},
                                           StopCase{SIGINT, 2}, StopCase{SIGTERM, 2}),
                         StopCaseName);

// Stems take the output folder and the input's name without its folder and extension. A name with
// no extension gives the same stem.
TEST(ConvertOptionsParsing, OutputStemsOfSameNamedInputsAreDistinct) {
    std::vector<std::size_t> renamed;
    const std::vector<std::string> stems = UniqueOutputStems(
        "/out", {"/a/clip.mp4", "/b/clip.avi", "/c/clip", "/a/other.mp4"}, &renamed);
    // Later same-named inputs get -2 and -3 in input order, and renamed holds their positions, 1
    // and 2. The first clip and other.mp4 keep their names.
    EXPECT_EQ(stems,
              (std::vector<std::string>{"/out/clip", "/out/clip-2", "/out/clip-3", "/out/other"}));
    EXPECT_EQ(renamed, (std::vector<std::size_t>{1, 2}));
}

} // namespace
