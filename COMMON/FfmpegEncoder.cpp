#include "FfmpegEncoder.h"

#include "CommandLine.h"
#include "Diagnostics.h"
#include "FormatCatalogue.h"
#include "MediaInspector.h"
#include "ScriptWriter.h"
#include "Settings.h"
#include "TextUtil.h"
#include "platform/UserFiles.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace {

constexpr char kModuleName[] = "COMMON/CFfmpegEncoder";

// Reads "Duration:%d Width:%d Height:%d" the way a scanf would: values are
// stored one by one until the first mismatch.
void ParseInfoAnswer(const char* text, int* duration, int* width, int* height) {
    int values[3];
    const int parsed =
        std::sscanf(text, "Duration:%d Width:%d Height:%d", &values[0], &values[1], &values[2]);
    int* places[3] = {duration, width, height};
    for (int i = 0; i < parsed && i < 3; ++i)
        *places[i] = values[i];
}

} // namespace

CFfmpegEncoder::CFfmpegEncoder(IShell* shell, std::string programFolder)
    : m_shell(shell), m_programFolder(programFolder.empty() ? GetToolFolder() : programFolder),
      m_scriptFolder(std::move(programFolder)) {
    ResetJob(m_job);
}

CFfmpegEncoder::~CFfmpegEncoder() {
    RemoveScript();
}

void CFfmpegEncoder::Trace(const std::string& text) {
    (m_trace != nullptr ? *m_trace : ProgramTrace()).Write(text + "\r\n");
}

void CFfmpegEncoder::ReportCause(const std::string& cause) {
    m_lastCause = cause;
    Trace(cause);
    ReportError(cause);
}

std::string CFfmpegEncoder::ToolPath() const {
    return m_programFolder + kEncoderToolName;
}

namespace {

std::string StartFailure(const std::string& tool, int error) {
    if (error == ENOENT)
        return "the encoder tool " + tool + " was not found";
    return "the encoder tool " + tool +
           " could not be started: " + std::error_code(error, std::system_category()).message();
}

} // namespace

void CFfmpegEncoder::RemoveUnfinishedOutput(const struct stat* before) {
    struct stat after {};
    if (m_outputPath.empty() || ::lstat(m_outputPath.c_str(), &after) != 0 ||
        !S_ISREG(after.st_mode))
        return;
    // A file this run did not touch (the encoder gave up before opening it)
    // is an earlier conversion's, and stays.
    const bool touched = before == nullptr || before->st_ino != after.st_ino ||
                         before->st_size != after.st_size ||
                         before->st_mtim.tv_sec != after.st_mtim.tv_sec ||
                         before->st_mtim.tv_nsec != after.st_mtim.tv_nsec;
    if (!touched)
        return;
    if (std::remove(m_outputPath.c_str()) == 0)
        Trace("The conversion failed; its unfinished output " + m_outputPath + " was removed.");
}

void CFfmpegEncoder::RemoveScript() {
    if (!m_scriptPath.empty())
        std::remove(m_scriptPath.c_str());
    m_scriptPath.clear();
}

int CFfmpegEncoder::GetCodecName(int list, int index, char* text) {
    return FormatCatalogue::GetCodecName(list, index, text);
}

int CFfmpegEncoder::GetCodecCount(int list, int* count) {
    return FormatCatalogue::GetCodecCount(list, count);
}

int CFfmpegEncoder::SetProgressList(IProgressList* list) {
    m_progressList = list;
    return 1;
}

int CFfmpegEncoder::IsFrameSizeAccepted(const ConvertJob& job) {
    if (!EqualsIgnoringCase(ExtensionOf(job.szInputPath), ".flv"))
        return 1;
    if (job.nWidth % 2 == 0 && job.nHeight % 2 == 0)
        return 1;
    if (m_shell != nullptr) {
        BatchReason reason{
            ReasonCode::FrameSizeOdd, job.szInputPath, {job.nWidth, job.nHeight}, {}};
        m_shell->Report(reason);
    }
    return 0;
}

int CFfmpegEncoder::WriteScript(const std::string& scriptPath, const char* inputPath) {
    return ::WriteScript(scriptPath, inputPath != nullptr ? inputPath : "");
}

int CFfmpegEncoder::PrepareConversion(ConvertJob* job) {
    if (job == nullptr)
        return 0;
    RemoveScript();
    m_outputPath.clear();
    m_lastCause.clear();
    m_resultReport.reset();
    m_job = *job;
    m_processHandle.store(0);
    m_errorFlag = 0;
    if (!IsFrameSizeAccepted(*job))
        return 0;
    try {
        if (job->bUseScript == 1)
            job->bUseScript = IsCoreEnabled() ? 1 : 0;
        bool viaScript = false;
        if (job->bUseScript == 1) {
            std::error_code why;
            const int written =
                WriteRunScript(m_scriptFolder, job->szInputPath, &m_scriptPath, &why);
            viaScript = written == 1;
            if (written == -1)
                Trace("The script for " + std::string(job->szInputPath) +
                      " could not be written in " + ScriptFolder(m_scriptFolder) + " (" +
                      why.message() + "); the encoder reads the input directly.");
        }
        m_commandLine =
            BuildCommandHead(m_programFolder, viaScript ? m_scriptPath : job->szInputPath);
        int result = 0;
        if (FormatCatalogue::IsValidFamily(job->nTargetFamily))
            result = BuildFamilyOptions(job, &m_commandLine);
        const std::string logged = CommandLineForLog(m_commandLine);
        if (!logged.empty())
            ReportInformation(logged);
        // No run follows a refused preparation to clean up after it.
        if (result != 1)
            RemoveScript();
        m_outputPath = result == 1 ? job->szOutputPath : "";
        return result;
    } catch (...) {
        RemoveScript();
        ReportError(EventText::UnableToGetInterface(kModuleName, __LINE__));
        return 0;
    }
}

int CFfmpegEncoder::RunConversion(const char*, int) {
    m_stopSent.store(0);
    {
        // A stop that came while the conversion was being prepared ends it
        // before any encoder starts.
        std::lock_guard lock(m_stopMutex);
        m_encoderUp = false;
        m_stoppedThisRun = false;
        if (std::exchange(m_stopWaiting, false)) {
            RemoveScript();
            Trace("Stopped before the encoder started: " + std::string(m_job.szInputPath));
            return 0;
        }
    }
    EncoderProcess& runner = TheEncoderProcess();
    runner.Initialise(m_commandLine, this, 0);
    runner.SetShell(m_shell);
    runner.SetTrace(m_trace);
    struct stat before {};
    const bool existed = !m_outputPath.empty() && ::lstat(m_outputPath.c_str(), &before) == 0;
    const int ran = runner.Run();
    RemoveScript();
    // A tool that was killed could not clear away the file it was writing.
    if (const long long pid = m_processHandle.load(); pid > 0 && !m_outputPath.empty())
        std::remove(PartialOutputName(m_outputPath, static_cast<long>(pid)).c_str());
    bool stopped = false;
    {
        std::lock_guard lock(m_stopMutex);
        m_encoderUp = false;
        stopped = m_stoppedThisRun;
    }
    // A failed file under its final name passes for a converted one. A file
    // the user stopped stays: it plays up to where it got.
    if ((ran == 0 || m_errorFlag != 0) && !stopped)
        RemoveUnfinishedOutput(existed ? &before : nullptr);
    if (!runner.StopPending())
        m_stopSent.store(0);
    if (ran == 0)
        return 0;
    return m_errorFlag == 0 ? 1 : 0;
}

int CFfmpegEncoder::StopConversion() {
    if (m_stopSent.load() == 1)
        return 1;
    std::lock_guard lock(m_stopMutex);
    if (!m_encoderUp || m_processHandle.load() == 0) {
        // Too early for the encoder: remembered, and delivered once it runs.
        m_stopWaiting = true;
        return 1;
    }
    TheEncoderProcess().RequestStop();
    m_stopSent.store(1);
    m_stoppedThisRun = true;
    return 1;
}

void CFfmpegEncoder::ForgetStop() {
    std::lock_guard lock(m_stopMutex);
    m_stopWaiting = false;
}

int CFfmpegEncoder::OnRunnerEvent(int kind, RunnerEventData data, int) {
    switch (kind) {
    case RunnerStarted: {
        std::lock_guard lock(m_stopMutex);
        m_processHandle.store(data.value);
        m_encoderUp = true;
        if (std::exchange(m_stopWaiting, false)) {
            TheEncoderProcess().RequestStop();
            m_stopSent.store(1);
            m_stoppedThisRun = true;
        }
        return 1;
    }
    case RunnerFinished:
        OnFinished(data);
        return m_errorFlag == 0 ? 1 : 0;
    default:
        return OnLine(std::move(data.line));
    }
}

void CFfmpegEncoder::ReportLine(const std::string& line) {
    ReportError(EventText::EncoderOutputError(line.c_str()));
}

int CFfmpegEncoder::OnLine(std::string text) {
    if (text.empty())
        return 1;
    // Progress lines are short; only the first 511 characters are looked at.
    const std::string line = text.substr(0, Utf8CutLength(text, 511));
    try {
        const std::optional<ProgressRecord> record = ParseProgressLine(line);
        if (!record) {
            // Every line the tool says is in the trace already; a note tells
            // what it did and is neither logged nor a failure.
            if (line.starts_with(kToolNotePrefix))
                return m_errorFlag == 0 ? 1 : 0;
            ReportLine(line);
            if (auto report = ParseResultReportLine(line)) {
                if (report->kind == ResultReport::Kind::Failed) {
                    m_lastCause = "the output failed its check: " + report->what;
                    m_errorFlag = 1;
                }
                m_resultReport = std::move(report);
                return m_errorFlag == 0 ? 1 : 0;
            }
            // ffmpeg ends with success even when the disk filled up under its
            // last writes; the file is broken all the same.
            if (IsOutputWriteError(line)) {
                m_lastCause = "The encoder could not write the output: " + line;
                Trace(m_lastCause);
                m_errorFlag = 1;
            }
            return m_errorFlag == 0 ? 1 : 0;
        }
        if (m_progressList != nullptr)
            m_progressList->OnProgressRecord(m_progressRow, *record);
        const int seconds = record->seconds;
        // A zero length would divide by zero; such a job shows no progress.
        const double ratio =
            m_job.dDuration > 0 ? static_cast<double>(seconds) / m_job.dDuration * 100.0 : 0.0;
        const int percent = static_cast<int>(std::clamp(std::trunc(ratio), -1e9, 1e9));
        if (percent > 0) {
            ShowProgress(percent);
            m_lastPercent = percent;
        } else if (m_lastPercent == 0) {
            if (m_progressList != nullptr)
                m_progressList->SetCellProgress(m_progressRow, kProgressColumn, 1);
            m_lastPercent = 1;
        }
        if (percent >= 100) {
            ReportLine(line);
            m_lastPercent = 100;
        }
    } catch (...) {
        m_errorFlag = 1;
        ReportLine(line);
        return 0;
    }
    return m_errorFlag == 0 ? 1 : 0;
}

void CFfmpegEncoder::OnFinished(const RunnerEventData& data) {
    // An encoder that never ran, or that failed, has not made the file: the row
    // must not claim 100.
    const bool encoderFailed = !data.processStarted || !data.exit.Success();
    if (!data.processStarted)
        ReportCause(StartFailure(ToolPath(), static_cast<int>(data.value)));
    else if (data.exit.signal == 0 && data.exit.code == kToolExitNoFfmpeg) {
        // The tool has said so in its own last line, which the trace holds
        // already; that line only wants its end.
        m_lastCause = kNoFfmpegText;
        Trace("");
        ReportError(kNoFfmpegText);
    }
    if (encoderFailed) {
        m_errorFlag = 1;
        return;
    }
    bool stopped = false;
    {
        std::lock_guard lock(m_stopMutex);
        stopped = m_stoppedThisRun;
    }
    // A stopped file holds what the encoder reached, not the whole input:
    // its bar stays where it got.
    if (stopped)
        return;
    if (m_errorFlag == 0 || m_lastPercent >= 60) {
        ShowProgress(100);
        m_lastPercent = 100;
    }
}

void CFfmpegEncoder::ShowProgress(int percent) {
    if (m_progressList != nullptr)
        m_progressList->SetCellProgress(m_progressRow, kProgressColumn, percent);
}

int CFfmpegEncoder::bGetMediaFileContent(const char* path, ConvertJob* job) {
    if (path == nullptr || job == nullptr)
        return 0;
    // Neither the inspection nor the tool may open a FIFO or a device: the
    // open alone can wait for ever.
    if (IsSpecialFile(path))
        return 0;
    try {
        MediaFileInfo info;
        if (CMediaInspector::Inspect(path, info) == kInspectTimedOut) {
            // The tool reads with the same library and would wait as long.
            Trace("No answer from " + std::string(path) + " within " +
                  std::to_string(CMediaInspector::Deadline().count() / 1000) +
                  " s; it is not added.");
            return 0;
        }
        job->dDuration = info.duration;
        job->nSrcWidth = info.width;
        job->nSrcHeight = info.height;
        job->bHasVideo = info.hasVideo;
        job->bHasAudio = info.hasAudio;
        job->dSrcFrameRate = info.frameRate;
        job->nSrcVideoBitrate = info.videoBitrate;
        job->nSrcAudioBitrate = info.audioBitrate;
        job->nSrcSampleRate = info.sampleRate;
        job->nSrcChannels = info.channels;
        if (job->dDuration > 0 && job->nSrcWidth > 0 && job->nSrcHeight > 0) {
            job->bUseScript = 1;
            job->dDuration += 1.0;
            return 1;
        }
        int duration = 0;
        const int result = ProbeWithInfoTool(path, &duration, &job->nSrcWidth, &job->nSrcHeight);
        job->dDuration = duration + 1.0;
        job->bUseScript = 0;
        return result;
    } catch (...) {
        int duration = 0;
        if (ProbeWithInfoTool(path, &duration, &job->nSrcWidth, &job->nSrcHeight) == 1) {
            job->dDuration = duration;
            job->bUseScript = 0;
            return 1;
        }
        ReportError(EventText::MediaContentException());
        return 0;
    }
}

int CFfmpegEncoder::ProbeWithInfoTool(const char* path, int* duration, int* width, int* height) {
    if (path == nullptr || duration == nullptr || width == nullptr || height == nullptr)
        return 0;
    platform::Process tool;
    platform::SpawnOptions options;
    // Handed over word by word: an install folder or a file name may hold
    // blanks or quotes.
    options.argv = {ToolPath(), kAccessToken, "-info", path};
    options.input = platform::ChildStream::Null;
    options.output = platform::ChildStream::Pipe;
    options.error = platform::ChildStream::ToStdout;
    options.dieWithParent = true;
    if (const std::error_code failed = tool.Start(options)) {
        ReportCause(StartFailure(ToolPath(), failed.value()));
    } else {
        // A tool that hangs must not hang the window: reading stops at the
        // deadline, and the process object kills and reaps the tool.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(m_infoTimeoutSeconds);
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd ready{tool.OutputFd(), POLLIN, 0};
            const int polled =
                poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled <= 0)
                break;
            char buffer[1025] = {};
            const ssize_t count = tool.ReadOutput({buffer, 100});
            if (count <= 0)
                break;
            buffer[count] = '\0';
            ParseInfoAnswer(buffer, duration, width, height);
            if (*duration > 0 && *width > 0 && *height > 0)
                break;
        }
        tool.CloseOutput();
        // The answer is in; the tool ends by itself a moment later. Reap it
        // then, or kill it if it lingers.
        for (int i = 0; i < 100 && !tool.TryWait(); ++i)
            poll(nullptr, 0, 10);
    }
    if (*duration == 0 && *width > 0 && *height > 0)
        *duration = 600;
    return (*duration >= 0 && *width > 0 && *height > 0) ? 1 : 0;
}
