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

namespace {

constexpr char kModuleName[] = "COMMON/CFfmpegEncoder";

// "%*s %*s %*s %*s %*s %*s %*s %*s time=%d": the ninth blank-separated word
// must be time= and whole seconds.
bool ParseProgressTime(const char* line, int* seconds) {
    return std::sscanf(line, "%*s %*s %*s %*s %*s %*s %*s %*s time=%d", seconds) == 1;
}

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
      m_scriptPath(programFolder.empty() ? std::string() : m_programFolder + kScriptFileName) {
    ResetJob(m_job);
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
    if (m_shell != nullptr)
        m_shell->ShowMessage(" Destionation File Width/Height must be a multiple of 2 ! ", "Info",
                             MessageIcon::Information);
    return 0;
}

int CFfmpegEncoder::WriteScript(const std::string& scriptPath, const char* inputPath) {
    return ::WriteScript(scriptPath, inputPath != nullptr ? inputPath : "");
}

int CFfmpegEncoder::PrepareConversion(ConvertJob* job) {
    if (job == nullptr)
        return 0;
    m_job = *job;
    m_processHandle.store(0);
    m_errorFlag = 0;
    if (!IsFrameSizeAccepted(*job))
        return 0;
    try {
        if (job->bUseScript == 1)
            job->bUseScript = IsCoreEnabled() ? 1 : 0;
        const std::string scriptPath =
            m_scriptPath.empty() ? platform::ScriptFilePath() : m_scriptPath;
        const bool viaScript = job->bUseScript == 1 && !scriptPath.empty() &&
                               WriteScript(scriptPath, job->szInputPath) == 1;
        m_commandLine =
            BuildCommandHead(m_programFolder, viaScript ? scriptPath : job->szInputPath);
        int result = 0;
        if (FormatCatalogue::IsValidFamily(job->nTargetFamily))
            result = BuildFamilyOptions(job, &m_commandLine);
        const std::string logged = CommandLineForLog(m_commandLine);
        if (!logged.empty())
            ReportInformation(logged);
        return result;
    } catch (...) {
        ReportError(EventText::UnableToGetInterface(kModuleName, __LINE__));
        return 0;
    }
}

int CFfmpegEncoder::RunConversion(const char*, int) {
    m_stopSent.store(0);
    EncoderProcess& runner = TheEncoderProcess();
    runner.Initialise(m_commandLine, this, 0);
    runner.SetShell(m_shell);
    const int ran = runner.Run();
    if (!runner.StopPending())
        m_stopSent.store(0);
    if (ran == 0)
        return 0;
    return m_errorFlag == 0 ? 1 : 0;
}

int CFfmpegEncoder::StopConversion() {
    if (m_stopSent.load() == 1)
        return 1;
    if (m_processHandle.load() == 0)
        return 1;
    TheEncoderProcess().RequestStop();
    m_stopSent.store(1);
    return 1;
}

int CFfmpegEncoder::OnRunnerEvent(int kind, RunnerEventData data, int) {
    switch (kind) {
    case RunnerStarted:
        m_processHandle.store(data.value);
        return 1;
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
        int seconds = 0;
        if (!ParseProgressTime(line.c_str(), &seconds)) {
            ReportLine(line);
            return m_errorFlag == 0 ? 1 : 0;
        }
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
    if (encoderFailed) {
        m_errorFlag = 1;
        return;
    }
    if (m_errorFlag == 0 || m_lastPercent >= 60) {
        ShowProgress(100);
        m_lastPercent = 100;
    }
}

void CFfmpegEncoder::ShowProgress(int percent) {
    if (m_progressList != nullptr)
        m_progressList->SetCellProgress(m_progressRow, kProgressColumn, percent);
    UpdateTrayTip(percent);
}

void CFfmpegEncoder::UpdateTrayTip(int percent) {
    if (m_shell == nullptr)
        return;
    std::string tip = std::string(m_job.szInputPath) + " " + std::to_string(percent) + "%";
    tip.resize(Utf8CutLength(tip, kTrayTipCapacity));
    m_shell->SetTrayTip(tip);
}

int CFfmpegEncoder::bGetMediaFileContent(const char* path, ConvertJob* job) {
    if (path == nullptr || job == nullptr)
        return 0;
    try {
        MediaFileInfo info;
        CMediaInspector::Inspect(path, info);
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
    std::string commandLine = m_programFolder + kEncoderToolName;
    commandLine += " ";
    commandLine += kAccessToken;
    commandLine += " -info ";
    AppendQuotedArgument(commandLine, path);

    platform::Process tool;
    platform::SpawnOptions options;
    options.argv = SplitCommandLine(commandLine);
    options.input = platform::ChildStream::Null;
    options.output = platform::ChildStream::Pipe;
    options.error = platform::ChildStream::ToStdout;
    options.dieWithParent = true;
    if (!tool.Start(options)) {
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
