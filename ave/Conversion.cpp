#include "Conversion.h"

#include "Info.h"

#include "CommandLine.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

namespace ave {
namespace {

void WriteOut(std::string_view text) {
    WriteAll(STDOUT_FILENO, text);
}

// The parts' own files, named after this process and never after the
// output (whose name may hold anything), removed however the conversion ends.
class PartFiles {
public:
    PartFiles(const std::string& outputPath, const std::string& extension, std::size_t parts) {
        std::error_code error;
        const std::filesystem::path output = std::filesystem::absolute(outputPath, error);
        m_folder = (error ? std::filesystem::path(outputPath) : output).parent_path();
        const std::string stem = ".quorvel-" + std::to_string(::getpid());
        for (std::size_t i = 0; i < parts; ++i)
            m_parts.push_back(stem + "-part" + std::to_string(i + 1) + "." + extension);
        m_sound = stem + "-sound." + extension;
        m_list = stem + "-parts.txt";
    }
    ~PartFiles() {
        std::error_code ignored;
        for (const std::string& name : m_parts)
            std::filesystem::remove(m_folder / name, ignored);
        std::filesystem::remove(m_folder / m_sound, ignored);
        std::filesystem::remove(m_folder / m_list, ignored);
    }
    PartFiles(const PartFiles&) = delete;
    PartFiles& operator=(const PartFiles&) = delete;

    std::string Path(const std::string& name) const { return (m_folder / name).string(); }
    std::string Folder() const { return m_folder.string(); }
    const std::vector<std::string>& Parts() const { return m_parts; }
    const std::string& Sound() const { return m_sound; }
    const std::string& List() const { return m_list; }

private:
    std::filesystem::path m_folder;
    std::vector<std::string> m_parts;
    std::string m_sound;
    std::string m_list;
};

// One progress line for the parts together: the frames written by all of
// them, as the time they fill at the output's rate.
class PartsProgress {
public:
    PartsProgress(const FfmpegRuns& runs, const std::vector<Part>& parts, double rate)
        : m_runs(runs), m_parts(parts), m_rate(rate) {}

    // `joined`: the frames the file holds in the end, when known.
    std::string Line(long long joined = -1) {
        long long frames = 0, bytes = 0;
        double fps = 0, speed = 0;
        for (std::size_t i = 0; i < m_parts.size(); ++i) {
            const ProgressReader& progress = m_runs.At(i).progress;
            // A part's pre-roll and what it reads on into the next are not
            // its own.
            frames += OwnFrames(m_parts[i], progress.Frames());
            bytes += progress.Bytes();
            fps += progress.Fps();
            speed += progress.Speed();
        }
        const double seconds = static_cast<double>(frames) / m_rate;
        m_seconds = std::max(m_seconds, static_cast<long long>(seconds));
        char text[4][32];
        std::snprintf(text[0], sizeof text[0], "%.1f", fps);
        std::snprintf(text[1], sizeof text[1], "%.1fkbits/s",
                      seconds > 0 ? static_cast<double>(bytes) * 8 / seconds / 1000 : 0.0);
        std::snprintf(text[2], sizeof text[2], "%.3gx", speed);
        return ProgressLine(std::to_string(joined >= 0 ? joined : frames), text[0], {}, bytes,
                            m_seconds, text[1], text[2]);
    }

private:
    const FfmpegRuns& m_runs;
    const std::vector<Part>& m_parts;
    double m_rate;
    long long m_seconds = 0;
};

EncodingOutcome CannotStart(const std::error_code& failed) {
    const std::string message = "ave: cannot start ffmpeg: " + failed.message() + "\n";
    WriteAll(STDERR_FILENO, message);
    return {kToolExitFfmpegUnusable, false, 0};
}

} // namespace

EncodingOutcome ConvertWhole(const ConversionPlan& plan, StopState& stop, const sigset_t& waitMask,
                             std::atomic<int>& stopSignal) {
    FfmpegRuns runs;
    if (const std::error_code failed = runs.Start({plan.Arguments()}))
        return CannotStart(failed);
    runs.Watch(stop, waitMask, stopSignal, [](std::size_t, const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            WriteOut(line);
    });
    return {runs.Code(), runs.WriteFailed(), runs.At(0).progress.WrittenSeconds()};
}

EncodingOutcome ConvertInParts(const ConversionPlan& plan, const std::vector<Part>& parts,
                               bool sound, const std::string& outputPath, StopState& stop,
                               const sigset_t& waitMask, std::atomic<int>& stopSignal) {
    const double rate = FrameRateValue(plan.frameRate);
    const PartFiles files(outputPath, PartMuxer(plan.muxer), parts.size());
    std::vector<std::vector<std::string>> commands;
    for (std::size_t i = 0; i < parts.size(); ++i)
        commands.push_back(PartArguments(plan, parts[i], files.Path(files.Parts()[i])));
    if (sound)
        commands.push_back(SoundArguments(plan, files.Path(files.Sound())));

    FfmpegRuns runs;
    if (const std::error_code failed = runs.Start(commands))
        return CannotStart(failed);
    PartsProgress progress(runs, parts, rate);
    runs.Watch(stop, waitMask, stopSignal, [&](std::size_t run, const std::vector<std::string>&) {
        if (run < parts.size())
            WriteOut(progress.Line());
    });
    if ((runs.Code() != 0 && !stop.quitSent) || runs.WriteFailed())
        return {runs.Code() != 0 ? runs.Code() : 1, runs.WriteFailed(), 0};

    // The parts from the start on without a gap: a part that stopped short
    // (stopped, or the source ended before it said it would) is the last.
    std::vector<std::string> joined;
    std::vector<double> lengths;
    double seconds = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const long long written = OwnFrames(parts[i], runs.At(i).progress.Frames());
        if (written <= 0)
            break;
        joined.push_back(files.Parts()[i]);
        if (parts[i].frames == 0 || written < parts[i].frames) {
            // A part cut short holds what its file says: pictures the
            // encoder still held when it stopped never reached it.
            const double stated = ReadSourceHeader(files.Path(files.Parts()[i])).declaredSeconds;
            seconds += stated > 0 ? stated : static_cast<double>(written) / rate;
            break;
        }
        lengths.push_back(static_cast<double>(parts[i].frames) / rate);
        seconds += lengths.back();
    }
    if (joined.empty())
        return {runs.Code(), false, 0}; // stopped before the first picture
    {
        std::ofstream list(files.Path(files.List()), std::ios::binary | std::ios::trunc);
        list << ConcatList(joined, lengths, plan.heldFrames > 0);
        if (!list.flush())
            return {1, true, 0};
    }
    const std::optional<double> upTo =
        stop.quitSent ? std::optional<double>(seconds) : std::nullopt;
    FfmpegRuns join;
    std::error_code error;
    const std::string output = std::filesystem::absolute(outputPath, error).string();
    if (const std::error_code failed = join.Start(
            {JoinArguments(plan, files.List(), sound ? files.Path(files.Sound()) : std::string(),
                           upTo, error ? outputPath : output)},
            files.Folder()))
        return CannotStart(failed);
    // The join writes no frame of its own; the parts' line, repeated, tells
    // the converter the tool is still at work.
    join.Watch(stop, waitMask, stopSignal,
               [&](std::size_t, const std::vector<std::string>&) { WriteOut(progress.Line()); });
    // The last word is the joined file's own frame count.
    WriteOut(progress.Line(join.At(0).progress.Frames()));
    return {join.Code(), join.WriteFailed(), join.At(0).progress.WrittenSeconds()};
}

} // namespace ave
