/*
 * Runs each conversion in a child process of this same program, started with --run-job, and turns
 * the lines it prints into progress and an outcome. Probe works in the parent and refuses special
 * and unreadable files before the engine looks at the content. Convert writes the job to the
 * child's input, closes it, reads its output to the end and only then reaps it. The mutex guards
 * m_stopped and m_live, so Stop from another thread signals a child only while it is started and
 * not yet reaped, and once Stop is called no further child starts.
 */
#include "ChildConverter.h"

#include "CommandLine.h"

#include "JobLines.h"
#include "MediaInspector.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Used only when the child gave no ending line; a signal number, when there is one, is reported
// instead of the exit code.
std::string ChildEnding(const platform::ExitStatus& status) {
    if (status.signal != 0)
        return "the conversion process ended on signal " + std::to_string(status.signal) + " (" +
               strsignal(status.signal) + ")";
    return "the conversion process ended with status " + std::to_string(status.code) +
           " before it said how the conversion went";
}

} // namespace

ChildConverter::ChildConverter(int encoders) : m_encoders(encoders) {
    m_prober.CreateEngine(ENGINE_FFMPEG);
}

bool ChildConverter::Probe(ConvertJob& job, BatchReason& reason) {
    const std::string path = job.szInputPath;
    if (IsSpecialFile(path)) {
        reason = {ReasonCode::SpecialFile, path, {}, {}};
        return false;
    }
    if (::access(path.c_str(), R_OK) != 0) {
        reason = {ReasonCode::NotMedia, path, {}, std::strerror(errno)};
        return false;
    }
    // Only a result of 1 counts as media; any other result is refused as NotMedia with no detail.
    if (m_prober.GetMediaFileContent(job.szInputPath, &job) == 1)
        return true;
    reason = {ReasonCode::NotMedia, path, {}, {}};
    return false;
}

ConvertOutcome ChildConverter::Convert(ConvertJob& job, IConversionProgress& progress) {
    platform::SpawnOptions options;
    options.program = "/proc/self/exe";
    options.argv = {"quorvel-convert", "--run-job"};
    // Reaches the encoder tool through the child and the engine.
    if (m_encoders > 0)
        options.environment = {std::string(kEncodersVariable) + "=" + std::to_string(m_encoders)};
    options.input = platform::ChildStream::Pipe;
    options.output = platform::ChildStream::Pipe;
    options.dieWithParent = true;
    {
        std::lock_guard lock(m_mutex);
        // Checked under the same lock that sets m_live, so a Stop either comes first and prevents
        // the start, or comes after and finds a child to kill.
        if (m_stopped)
            return {};
        if (const std::error_code failed = m_child.Start(options)) {
            ConvertOutcome outcome;
            outcome.reason = {ReasonCode::ConversionFailed,
                              job.szOutputPath,
                              {},
                              "cannot start the conversion process: " + failed.message()};
            return outcome;
        }
        m_live = true;
    }
    // A child that dies before reading it just closes the pipe: its ending
    // below tells what happened.
    (void)m_child.WriteInput({reinterpret_cast<const char*>(&job), sizeof job});
    m_child.CloseInput();

    joblines::ChildReport report;
    std::string pending;
    char buffer[4096];
    ssize_t n;
    while ((n = m_child.ReadOutput(buffer)) > 0) {
        pending.append(buffer, static_cast<std::size_t>(n));
        // Only whole lines are read; bytes after the last newline stay in pending until the next
        // read completes them.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            joblines::ReadLine(std::string_view(pending).substr(0, end), progress, report);
            pending.erase(0, end + 1);
        }
    }
    {
        std::lock_guard lock(m_mutex);
        // Cleared before Wait, so Stop never signals a process that has already been reaped.
        m_live = false;
    }
    const platform::ExitStatus status = m_child.Wait();
    // A fresh Process leaves nothing of this child for the next Convert.
    m_child = platform::Process();

    if (!report.output.empty()) {
        // Clipped to kMaxJobPath bytes, with the terminator written at index length.
        const std::size_t length = std::min(report.output.size(), kMaxJobPath);
        std::memcpy(job.szOutputPath, report.output.data(), length);
        job.szOutputPath[length] = '\0';
    }
    ConvertOutcome outcome = report.outcome;
    // Without an ending line or with a failed exit the conversion counts as not run; a reason the
    // child itself gave is kept, otherwise ChildEnding supplies one.
    if (!report.ended || !status.Success()) {
        outcome.ran = false;
        if (!outcome.reason)
            outcome.reason = {
                ReasonCode::ConversionFailed, job.szOutputPath, {}, ChildEnding(status)};
    }
    return outcome;
}

void ChildConverter::Stop() {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    if (m_live)
        m_child.Kill(SIGTERM);
}
