// The encoder tool: checks the access token, answers the information probe
// from libavformat, and runs ffmpeg for a conversion given in the option
// dialect the converter speaks.

#include "Conversion.h"
#include "Info.h"
#include "Request.h"
#include "ResultCheck.h"
#include "Script.h"
#include "Translate.h"

#include "CommandLine.h"
#include "platform/MachineShare.h"
#include "platform/Process.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ave::WriteAll;

// Often enough that the converter, which only notices a stop request when
// something arrives, reacts promptly.
constexpr double kProgressPeriod = 0.25;

std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnStopSignal(int signal) {
    gStopSignal.store(signal);
}

int Fail(const std::string& message, int code) {
    WriteAll(2, "ave: " + message + "\n");
    return code;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A finished or stopped file takes its name; a failed one goes. It takes the
// modification time of its source (a regular file) too, so that photo
// libraries and cloud drives file it under the day it was recorded; it
// takes it before the rename, so that nobody ever sees the file dated today.
int Finish(const std::string& partial, const std::string& output, const std::string& source,
           int code, bool stopped) {
    struct stat written {};
    const bool made = ::stat(partial.c_str(), &written) == 0 && written.st_size > 0;
    if ((code == 0 || stopped) && made) {
        std::error_code error;
        if (std::filesystem::is_regular_file(source, error)) {
            const auto modified = std::filesystem::last_write_time(source, error);
            // A time that cannot be set leaves the file whole, only dated by
            // the conversion: no reason to lose it.
            if (!error)
                std::filesystem::last_write_time(partial, modified, error);
        }
        if (::rename(partial.c_str(), output.c_str()) == 0)
            return code;
        const std::string why = std::strerror(errno);
        ::unlink(partial.c_str());
        return Fail("cannot name the output " + output + ": " + why, 1);
    }
    ::unlink(partial.c_str());
    return code;
}

int Convert(const std::vector<std::string>& arguments) {
    // Said first, before anything else can fail: nothing works without it.
    if (!platform::FindProgram("ffmpeg"))
        return Fail(kNoFfmpegText, kToolExitNoFfmpeg);
    std::string error;
    const std::optional<ave::Request> request = ave::ParseRequest(arguments, &error);
    if (!request)
        return Fail(error, 2);

    std::string media = request->input;
    ave::SourceTiming timing = ave::SourceTiming::Keep;
    if (ave::IsScriptPath(request->input)) {
        std::ifstream file(request->input, std::ios::binary);
        if (!file)
            return Fail("cannot open the script " + request->input + ": " + std::strerror(errno),
                        1);
        std::ostringstream text;
        text << file.rdbuf();
        const std::optional<ave::Script> script = ave::ParseScript(text.str(), &error);
        if (!script)
            return Fail(request->input + ": " + error, 2);
        media = script->sourcePath;
        // As in AviSynth, a relative source is found beside the script.
        if (media.front() != '/')
            media = FolderOf(request->input) + media;
        timing = script->timing;
    }
    // The output is written under a hidden name of its own beside the final
    // one, and takes the final name only when ffmpeg is done or was stopped:
    // a run that fails leaves an earlier file of that name as it was.
    ave::Request writing = *request;
    writing.output = PartialOutputName(request->output, ::getpid());
    const ave::SourceHeader header = ave::ReadSourceHeader(media);
    ave::Source source{media, timing, {}, header.transfer};
    if (header.recorded)
        source.recorded = ave::RecordingTimeTag(*header.recorded).value_or("");
    if (header.transfer != ave::Transfer::Standard)
        WriteAll(STDERR_FILENO, std::string(kToolNotePrefix) +
                                    "the picture is in high dynamic range (" +
                                    (header.transfer == ave::Transfer::Pq ? "PQ" : "HLG") +
                                    "); it is tone-mapped to standard range\n");
    // Read once at most: a conversion in parts is planned twice.
    std::optional<std::optional<ave::ShownPicture>> shownOnce;
    const ave::ShownPictureLookup shown = [&] {
        if (!shownOnce)
            shownOnce = ave::ShownPictureOf(media);
        return *shownOnce;
    };
    ave::ConversionPlan plan = ave::PlanPieces(writing, source, kProgressPeriod, shown);
    std::error_code notFile;
    const std::vector<ave::Part> parts =
        ave::PartsOf(plan, header.declaredSeconds, std::filesystem::is_regular_file(media, notFile),
                     ave::EncodersAllowed());
    if (parts.size() > 1)
        plan = ave::PlanPieces(writing, source, kProgressPeriod, shown, true);

    // A stop signal asks ffmpeg to finish the file, as "q" does. The signals
    // stay blocked except while waiting, so none slips in between a check
    // and the wait.
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stopSignals, s);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &action, nullptr);
    // The converter going away must not end the conversion half-written.
    signal(SIGPIPE, SIG_IGN);

    // SVT-AV1 writes its banner and settings to ffmpeg's error stream at any
    // log level ffmpeg is given; errors only, unless the user asks otherwise.
    ::setenv("SVT_LOG", "1", 0);
    // The encoders may fill every core; the desktop keeps its way.
    platform::LowerToBackgroundPriority();

    if (parts.size() > 1)
        WriteAll(STDERR_FILENO, std::string(kToolNotePrefix) + "the video is encoded in " +
                                    std::to_string(parts.size()) +
                                    " parts at once, one per core, and joined\n");
    ave::StopState stop;
    const ave::EncodingOutcome encoded =
        parts.size() < 2 ? ave::ConvertWhole(plan, stop, waitMask, gStopSignal)
                         : ave::ConvertInParts(plan, parts, header.audio, writing.output, stop,
                                               waitMask, gStopSignal);
    int code = encoded.code;
    if (code == 0 && encoded.writeFailed)
        code = 1; // what was written is broken, whatever ffmpeg says
    // A finished file counts only once it is seen to hold what was asked.
    // A stopped one stays as far as it got, checked or not.
    if (code == 0 && !stop.quitSent) {
        if (const auto report = ave::CheckResult(header, writing.output, encoded.writtenSeconds,
                                                 waitMask, gStopSignal)) {
            WriteAll(STDERR_FILENO, ResultReportLine(*report));
            if (report->kind == ResultReport::Kind::Failed)
                code = 1;
        }
    }
    return Finish(writing.output, request->output, media, code,
                  stop.quitSent && !encoded.writeFailed);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string_view(argv[1]) != kAccessToken)
        return Fail("this tool is run by the video converter and needs its access token", 2);
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    if (!arguments.empty() && arguments.front() == "-info") {
        if (arguments.size() != 2)
            return Fail("usage: -info FILE", 2);
        const std::optional<std::string> answer = ave::InfoAnswer(arguments[1]);
        if (!answer)
            return Fail("no picture can be read from " + arguments[1], 1);
        // In one write: the converter parses only the start of its first read.
        WriteAll(STDOUT_FILENO, *answer);
        return 0;
    }
    return Convert(arguments);
}
