#include "ResultCheck.h"

#include "platform/Process.h"

#include <poll.h>

#include <algorithm>
#include <charconv>
#include <vector>

namespace ave {
namespace {

// "HH:MM:SS.cc" at the start of text, in seconds; -1 for anything else
// ("N/A").
double Clock(std::string_view text) {
    const char* end = text.data() + text.size();
    int hours = 0, minutes = 0;
    double seconds = 0;
    const auto [a, e1] = std::from_chars(text.data(), end, hours);
    if (e1 != std::errc() || a == end || *a != ':')
        return -1;
    const auto [b, e2] = std::from_chars(a + 1, end, minutes);
    if (e2 != std::errc() || b == end || *b != ':')
        return -1;
    const auto [c, e3] = std::from_chars(b + 1, end, seconds);
    return e3 == std::errc() ? hours * 3600.0 + minutes * 60.0 + seconds : -1;
}

std::string_view After(std::string_view line, std::string_view key) {
    const std::size_t at = line.find(key);
    return at == std::string_view::npos ? std::string_view{} : line.substr(at + key.size());
}

// The number just before " fps" in a stream's line, 0 when there is none.
double FrameRateOf(std::string_view line) {
    const std::size_t fps = line.find(" fps");
    if (fps == std::string_view::npos)
        return 0;
    std::size_t start = fps;
    while (start > 0 && line[start - 1] != ' ')
        --start;
    double rate = 0;
    const auto [end, error] = std::from_chars(line.data() + start, line.data() + fps, rate);
    return error == std::errc() && end == line.data() + fps ? rate : 0;
}

std::string Trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

// Runs ffmpeg with arguments and collects its messages. False when it could
// not run, or a stop signal came (the run is then killed).
bool Messages(const std::vector<std::string>& arguments, std::string& messages,
              const sigset_t& waitMask, const std::atomic<int>& stopSignal) {
    platform::SpawnOptions options;
    options.argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "level+info"};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.input = platform::ChildStream::Null;
    options.output = platform::ChildStream::Null;
    options.error = platform::ChildStream::Pipe;
    options.dieWithParent = true;
    platform::Process ffmpeg;
    if (ffmpeg.Start(options))
        return false;
    std::vector<char> buffer(4096);
    while (ffmpeg.ErrorFd() >= 0) {
        pollfd fd{ffmpeg.ErrorFd(), POLLIN, 0};
        const int n = ppoll(&fd, 1, nullptr, &waitMask);
        if (stopSignal.load() != 0)
            return false; // the destructor kills and reaps it
        if (n <= 0)
            continue;
        const ssize_t got = ffmpeg.ReadError(buffer);
        if (got <= 0)
            ffmpeg.CloseError();
        else
            messages.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ffmpeg.Wait();
    return true;
}

std::string Figure(double seconds) {
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

} // namespace

MediaDump ReadMediaDump(std::string_view messages) {
    MediaDump dump;
    bool inFirstInput = false;
    while (!messages.empty()) {
        const std::size_t cut = messages.find_first_of("\r\n");
        std::string_view line = messages.substr(0, cut);
        messages.remove_prefix(cut == std::string_view::npos ? messages.size() : cut + 1);
        // A message from inside a component names it first: "[mpeg4 @ 0x…] ".
        std::string_view context;
        if (line.starts_with('[') && line.find(" @ ") < line.find(']')) {
            const std::size_t end = line.find("] ");
            if (end == std::string_view::npos)
                continue;
            context = line.substr(1, line.find(" @ ") - 1);
            line.remove_prefix(end + 2);
        }
        // The null muxer that the decoding run writes into complains of
        // timestamps that players take in their stride (MPEG program
        // streams repeat an audio one); only the file's own faults count.
        if (context == "null")
            continue;
        if (line.starts_with("[error] ") || line.starts_with("[fatal] ") ||
            line.starts_with("[panic] ")) {
            if (dump.firstError.empty())
                dump.firstError = (context.empty() ? std::string() : std::string(context) + ": ") +
                                  Trimmed(line.substr(line.find(' ') + 1));
            continue;
        }
        if (!line.starts_with("[info] "))
            continue;
        const std::string_view text = line.substr(7);
        if (text.starts_with("Input #"))
            inFirstInput = text.starts_with("Input #0,");
        else if (text.starts_with("Output #") || text.starts_with("Stream mapping"))
            inFirstInput = false;
        if (const std::string_view time = After(text, " time="); !time.empty())
            dump.decodedSeconds = std::max(dump.decodedSeconds, Clock(time));
        if (!inFirstInput)
            continue;
        if (const std::string_view length = After(text, "Duration: "); !length.empty())
            dump.declaredSeconds = Clock(length);
        if (!text.starts_with("  Stream #"))
            continue;
        if (text.find(": Video: ") != std::string_view::npos) {
            if (!dump.video)
                dump.frameRate = FrameRateOf(text);
            dump.video = true;
        } else if (text.find(": Audio: ") != std::string_view::npos) {
            dump.audio = true;
        }
    }
    return dump;
}

std::optional<ResultReport> CheckResult(const SourceHeader& in, const std::string& output,
                                        double readSeconds, const sigset_t& waitMask,
                                        const std::atomic<int>& stopSignal) {
    ResultReport failed;
    failed.readSeconds = readSeconds;
    std::string result;
    if (!Messages({"-i", "file:" + output, "-map", "0:v?", "-map", "0:a?", "-f", "null", "-"},
                  result, waitMask, stopSignal)) {
        if (stopSignal.load() != 0)
            return std::nullopt;
        failed.what = "ffmpeg could not be run to check it";
        return failed;
    }
    const MediaDump out = ReadMediaDump(result);
    failed.outputSeconds = std::max(out.decodedSeconds, 0.0);
    if (!out.video)
        failed.what = "it holds no picture";
    else if (in.audio && !out.audio)
        failed.what = "it holds no sound, and the input has sound";
    else if (!out.firstError.empty())
        failed.what = "it does not decode cleanly (" + out.firstError + ")";
    if (!failed.what.empty())
        return failed;
    // A frame or two, at the output's own rate, and the sound's last block.
    const double frame = out.frameRate > 0 ? 1.0 / out.frameRate : 0.04;
    if (out.decodedSeconds < readSeconds - (2 * frame + 0.05)) {
        failed.what = "it lasts " + Figure(out.decodedSeconds) + " s of the " +
                      Figure(readSeconds) + " s the encoder read";
        return failed;
    }
    // Lengths declared in a header are rounded and may leave out a last
    // frame; a cut file misses far more than that.
    if (in.declaredSeconds > 0 &&
        readSeconds < in.declaredSeconds - std::max(1.0, in.declaredSeconds * 0.02)) {
        ResultReport early;
        early.kind = ResultReport::Kind::InputEndedEarly;
        early.readSeconds = readSeconds;
        early.declaredSeconds = in.declaredSeconds;
        return early;
    }
    return std::nullopt;
}

} // namespace ave
