/*
 * Reporter turns each published BatchState into output by comparing it with a Seen record per file
 * and a count of the notices already shown. Show reports each file's changes, then new notices
 * matched to an input by path, then redraws the terminal line; Finish shows the last state and
 * prints the counts. Ended and Note clear the in-place progress line before they emit, so their
 * lines do not land on top of it.
 */
#include "Reporting.h"

#include "JsonText.h"
#include "ProgressEstimate.h"
#include "batch/BatchRules.h"
#include "batch/ReasonWords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

std::string Number(double value) {
    char text[32];
    // Infinite or NaN figures print as 0.00, since JSON has no way to write them.
    std::snprintf(text, sizeof text, "%.2f", std::isfinite(value) ? value : 0.0);
    return text;
}

// An unknown figure is null, not a made-up number.
std::string NumberOrNull(double value, bool known) {
    return known ? Number(value) : "null";
}

std::string FileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // Only the part after the last slash: "/a/b.mkv" gives "b.mkv"; a name with no slash is kept
    // whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "1.3x 0:41 left, batch 2:05 left" once the speed is known.
std::string Times(const FileState& file, const BatchState& state) {
    if (file.secondsLeft < 0)
        return {};
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.1fx", file.speed);
    std::string text = std::string(speed) + " " + FormatDuration(file.secondsLeft) + " left";
    if (state.batchSecondsLeft >= 0)
        text += ", batch " + FormatDuration(state.batchSecondsLeft) + " left";
    return text;
}

} // namespace

// A terminal line is drawn only without --json, so JSON output is never mixed with redraws.
Reporter::Reporter(std::vector<std::string> names, bool json, bool terminal)
    : m_names(std::move(names)), m_json(json), m_terminal(terminal && !json),
      m_seen(m_names.size()) {}

void Reporter::Show(const BatchState& state) {
    // Files past the names given at construction are ignored, so m_seen is never indexed out of
    // range.
    for (std::size_t i = 0; i < state.files.size() && i < m_seen.size(); ++i)
        ShowFile(i, state.files[i], state);
    for (; m_noticesShown < state.notices.size(); ++m_noticesShown) {
        const BatchReason& notice = state.notices[m_noticesShown];
        const std::string* input = nullptr;
        // A notice with an empty path names no input; when several files share the path, the last
        // match wins.
        for (std::size_t i = 0; i < state.files.size() && i < m_names.size(); ++i) {
            if (!notice.path.empty() && state.files[i].input == notice.path)
                input = &m_names[i];
        }
        Note(input, ReasonSentence(notice));
    }
    Draw(state);
}

void Reporter::Finish(const BatchState& state) {
    Show(state);
    ClearLine();
    // A reason for the whole batch goes to stderr, so with --json stdout holds only the JSON
    // lines.
    if (state.reason)
        std::fprintf(stderr, "quorvel-convert: %s\n", ReasonSentence(state.reason).c_str());
    if (!m_json) {
        std::printf("%d converted, %d failed", state.converted, state.failed);
        if (state.stopped > 0)
            std::printf(", %d stopped", state.stopped);
        if (const int notStarted = state.NotStartedCount(); notStarted > 0)
            std::printf(", %d not started", notStarted);
        std::printf("\n");
    }
    std::fflush(stdout);
}

void Reporter::ShowFile(std::size_t file, const FileState& now, const BatchState& state) {
    Seen& seen = m_seen[file];
    // A file already reported as ended is never reported again, and a Waiting file has nothing to
    // show yet.
    if (seen.ended || now.status == FileStatus::Waiting)
        return;
    const bool finalStatus = now.status != FileStatus::Running;
    // NotStarted and Skipped files never get a start line; they go straight to Ended as not
    // started.
    if (!seen.started && now.status != FileStatus::NotStarted &&
        now.status != FileStatus::Skipped) {
        seen.started = true;
        if (m_json)
            Emit("{\"event\":\"start\"," + JsonPath("input", m_names[file]) + "}");
        else if (!m_terminal)
            Emit("start " + m_names[file]);
    }
    if (!finalStatus) {
        // Only a changed, positive percent is reported: 0 and repeats of the same percent produce
        // no line.
        if (now.percent != seen.percent && now.percent > 0) {
            seen.percent = now.percent;
            Progress(file, now, state);
        }
        return;
    }
    seen.ended = true;
    Ended(file, now);
}

void Reporter::Progress(std::size_t file, const FileState& now, const BatchState& state) {
    const std::string& input = m_names[file];
    if (m_json) {
        // A negative secondsLeft or fps means unknown, and each is written as null instead of a
        // number.
        const bool known = now.secondsLeft >= 0;
        Emit("{\"event\":\"progress\"," + JsonPath("input", input) +
             ",\"percent\":" + std::to_string(now.percent) + ",\"speed\":" + Number(now.speed) +
             ",\"fps\":" + NumberOrNull(now.last.fps, now.last.fps >= 0) +
             ",\"file_seconds_left\":" + NumberOrNull(now.secondsLeft, known) +
             ",\"batch_seconds_left\":" +
             NumberOrNull(state.batchSecondsLeft, state.batchSecondsLeft >= 0) + "}");
    } else if (!m_terminal) {
        Emit(input + " " + std::to_string(now.percent) + "% " + Times(now, state));
    }
}

void Reporter::Ended(std::size_t file, const FileState& now) {
    const std::string& input = m_names[file];
    ClearLine();
    if (now.status == FileStatus::NotStarted || now.status == FileStatus::Skipped) {
        if (m_json)
            Emit("{\"event\":\"not_started\"," + JsonPath("input", input) + "}");
        else
            Emit("not started " + input);
        return;
    }
    const bool done = now.status == FileStatus::Converted;
    const bool stopped = now.status == FileStatus::Stopped;
    if (m_json) {
        std::string event = std::string("{\"event\":\"") + (done ? "done" : "failed") + "\"," +
                            JsonPath("input", input);
        if (!now.output.empty())
            event += "," + JsonPath("output", now.output);
        if (!now.command.empty())
            event += ",\"command\":" + JsonString(now.command);
        if (done && now.inputEnded)
            event += ",\"partial\":{\"read_seconds\":" + Number(now.inputEnded.readSeconds) +
                     ",\"declared_seconds\":" + Number(now.inputEnded.declaredSeconds) + "}";
        // A stopped file is reported as failed with a Stopped reason built here, carrying the
        // output path, instead of the file's own reason.
        if (!done) {
            const BatchReason reason =
                stopped ? BatchReason{ReasonCode::Stopped, now.output, {}, {}} : now.reason;
            event += ",\"reason\":" + JsonString(ReasonSentence(reason)) +
                     ",\"code\":" + JsonString(ReasonCodeName(reason.code));
            if (reason.code == ReasonCode::ResultCheckFailed)
                event += ",\"output_seconds\":" + Number(reason.figures[0] / 1000.0) +
                         ",\"read_seconds\":" + Number(reason.figures[1] / 1000.0);
        }
        Emit(event + "}");
    } else if (done) {
        Emit("done " + input + " -> " + now.output);
        if (now.inputEnded)
            Emit("note: " + input + " " + InputEndedSentence(now.inputEnded));
    } else if (stopped) {
        Emit("failed " + input + ": " +
             (IsMadeFile(now.output) ? "stopped, partial file " + now.output : "stopped"));
    } else {
        Emit("failed " + input + ": " + ReasonSentence(now.reason));
    }
}

void Reporter::Note(const std::string* input, const std::string& text) {
    ClearLine();
    if (m_json) {
        std::string event = "{\"event\":\"note\"";
        if (input != nullptr)
            event += "," + JsonPath("input", *input);
        Emit(event + ",\"text\":" + JsonString(text) + "}");
    } else {
        Emit("note: " + (input != nullptr ? *input + " " : std::string()) + text);
    }
}

void Reporter::Draw(const BatchState& state) {
    if (!m_terminal)
        return;
    std::string line;
    const FileState* first = nullptr;
    int running = 0;
    for (const FileState& file : state.files)
        running += file.status == FileStatus::Running ? 1 : 0;
    for (std::size_t i = 0; i < state.files.size() && i < m_names.size(); ++i) {
        const FileState& file = state.files[i];
        if (file.status != FileStatus::Running)
            continue;
        first = first != nullptr ? first : &file;
        const int percent = std::max(0, file.percent);
        if (running == 1) {
            // The percent is held to 0..100: 45% fills 45*30/100 = 13 columns and leaves 17
            // dashes.
            const int filled = std::min(percent, 100) * 30 / 100;
            line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
                    std::string(static_cast<std::size_t>(30 - filled), '-') + "] ";
        }
        line += std::to_string(percent) + "% " + FileName(m_names[i]) + " ";
    }
    if (first == nullptr)
        return;
    // The times come from the first running file only.
    line += Times(*first, state);
    // Capped at 150 bytes so a long line does not wrap, which would break the carriage-return
    // redraw.
    if (line.size() > 150)
        line.resize(150);
    // \r returns to the start of the line and \033[K erases to its end, so the new line replaces
    // the old one without a newline.
    std::printf("\r\033[K%s", line.c_str());
    std::fflush(stdout);
    m_lineShown = true;
}

void Reporter::ClearLine() {
    if (m_terminal && m_lineShown) {
        std::printf("\r\033[K");
        m_lineShown = false;
    }
}

void Reporter::Emit(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}
