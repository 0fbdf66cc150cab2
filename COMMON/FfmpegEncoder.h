#pragma once

#include "EncoderProcess.h"
#include "ResultReport.h"
#include "VideoEncoder.h"

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

// The encoder driver.
// The engine: answers the catalogue questions, probes inputs and turns one
// job into one run of the encoder tool, with its progress to whoever runs it.
class CFfmpegEncoder : public CVideoEncoder, public IRunnerReceiver {
public:
    // shell may be null: what the user must be told then goes nowhere. A
    // program folder given is where the encoder tool and the script live;
    // without one the tool is the installed or built one and the script is
    // this user's file of the run.
    explicit CFfmpegEncoder(IShell* shell = nullptr, std::string programFolder = {});
    ~CFfmpegEncoder() override;

    int GetCodecName(int list, int index, char* text) override;
    int GetCodecCount(int list, int* count) override;
    void Reserved1(int) override {}
    int PrepareConversion(ConvertJob* job) override;
    int Reserved2(int, int) override { return 1; }
    int StopConversion() override;
    void ForgetStop() override;
    int RunConversion(const char* outputPath, int targetFamily) override;
    int SetProgressList(IProgressList* list) override;
    int Release() override { return 1; }
    int bGetMediaFileContent(const char* path, ConvertJob* job) override;
    void SetProgressRow(int row) override { m_progressRow = row; }

    int OnRunnerEvent(int kind, RunnerEventData data, int context) override;

    // Answers 0 and shows why when an FLV input asks for an odd frame size.
    int IsFrameSizeAccepted(const ConvertJob& job);
    // Asks the encoder tool's information mode; the three places count as
    // already known when positive. Answers 1 when a length and size are known.
    int ProbeWithInfoTool(const char* path, int* duration, int* width, int* height);
    // Writes the script for inputPath to scriptPath, a new file; 0 when the
    // input is read directly, -1 when the script could not be written.
    int WriteScript(const std::string& scriptPath, const char* inputPath);

    // Where the driver's notes and the encoder's output go; the program's
    // trace unless set.
    void SetTrace(TraceFile* trace) { m_trace = trace; }
    // The script of the prepared conversion, empty when the input is fed
    // directly. It is removed when the conversion is over.
    const std::string& ScriptPath() const { return m_scriptPath; }

    // Seconds the information probe waits for the tool before killing it.
    void SetInfoProbeTimeout(int seconds) { m_infoTimeoutSeconds = seconds; }

    const std::string& CommandLine() const { return m_commandLine; }
    // What kept the last conversion from working, in words; empty when
    // nothing was found.
    const std::string& LastCause() const { return m_lastCause; }
    // What the encoder tool's check of the last output said: why it failed,
    // or that the input ended early; nothing when it had nothing to say.
    const std::optional<ResultReport>& LastResultReport() const { return m_resultReport; }
    const ConvertJob& JobCopy() const { return m_job; }
    int LastPercent() const { return m_lastPercent; }

private:
    int OnLine(std::string line);
    void OnFinished(const RunnerEventData& data);
    void ShowProgress(int percent);
    void ReportLine(const std::string& line);
    void Trace(const std::string& text);
    // Names in the trace and the event log what kept the encoder from working.
    void ReportCause(const std::string& cause);
    std::string ToolPath() const;
    void RemoveScript();
    void RemoveUnfinishedOutput(const struct stat* before);

    IShell* m_shell;
    std::string m_programFolder;
    // Where scripts go when the caller names a folder; empty: the run's own.
    std::string m_scriptFolder;
    std::string m_commandLine;
    std::string m_scriptPath;
    std::string m_lastCause;
    std::optional<ResultReport> m_resultReport;
    TraceFile* m_trace = nullptr;
    ConvertJob m_job{};
    IProgressList* m_progressList = nullptr;
    // Touched by the interface thread's stop while the worker runs.
    std::atomic<long long> m_processHandle{0};
    std::atomic<int> m_stopSent{0};
    // A stop that came before the encoder was up waits here until the run
    // either skips the start or hands it on as soon as the encoder runs.
    std::mutex m_stopMutex;
    bool m_stopWaiting = false;
    bool m_encoderUp = false;
    bool m_stoppedThisRun = false;
    // The output file of the prepared conversion, as the command line names it.
    std::string m_outputPath;
    int m_errorFlag = 0;
    int m_progressRow = 0;
    int m_lastPercent = 0;
    int m_infoTimeoutSeconds = 20;
};
