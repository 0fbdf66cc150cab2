#include "EncoderProcess.h"

#include "CommandLine.h"
#include "Diagnostics.h"

#include <cerrno>
#include <vector>

void EncoderProcess::Initialise(std::string commandLine, IRunnerReceiver* receiver, int context) {
    m_commandLine = std::move(commandLine);
    m_receiver = receiver;
    m_context = context;
    m_stopRequest.store(0);
    m_readError.clear();
}

void EncoderProcess::Notify(int kind, RunnerEventData data) {
    if (m_receiver != nullptr)
        m_receiver->OnRunnerEvent(kind, std::move(data), m_context);
}

int EncoderProcess::Run() {
    const std::vector<std::string> arguments = SplitCommandLine(m_commandLine);
    platform::Process process;
    platform::SpawnOptions options;
    options.argv = arguments;
    options.input = platform::ChildStream::Pipe;
    options.output = platform::ChildStream::Pipe;
    options.error = platform::ChildStream::ToStdout;
    // The encoder must not outlive the converter, even if the converter dies.
    options.dieWithParent = true;
    const std::error_code started = arguments.empty()
                                        ? std::make_error_code(std::errc::invalid_argument)
                                        : process.Start(options);
    if (started) {
        RunnerEventData data;
        data.value = started.value();
        Notify(RunnerFinished, std::move(data));
        return 0;
    }
    RunnerEventData startedData;
    startedData.value = process.Pid();
    Notify(RunnerStarted, std::move(startedData));

    try {
        ReadLoop(process);
    } catch (...) {
        // Nothing sensible can follow; the process object kills and reaps the
        // encoder, and the run counts as failed.
        if (m_shell != nullptr)
            m_shell->ShowMessage("ERROR", kProductTitle, MessageIcon::Error);
        return 0;
    }

    // A stopped encoder may still be writing while it finishes its file; keep
    // its pipe drained so it can never block on a full pipe while we wait.
    std::vector<char> discard(kReadSize);
    while (process.OutputFd() >= 0 && process.ReadOutput(discard) > 0) {
    }
    RunnerEventData finished;
    finished.processStarted = true;
    finished.exit = process.Wait();
    finished.value = m_readError.value();
    process.CloseInput();
    process.CloseOutput();
    Notify(RunnerFinished, std::move(finished));
    return 1;
}

void EncoderProcess::ReadLoop(platform::Process& process) {
    std::string pending;
    TraceFile& trace = m_trace != nullptr ? *m_trace : ProgramTrace();
    trace.Write(m_commandLine + "\r\n");
    char chunk[kReadSize + 1];
    m_readError.clear();
    while (true) {
        const ssize_t count = process.ReadOutput({chunk, kReadSize});
        if (count < 0) {
            m_readError = std::error_code(errno, std::generic_category());
            break;
        }
        if (m_stopRequest.load() != 0) {
            process.WriteInput({kQuitCommand, sizeof kQuitCommand});
            m_stopRequest.store(0);
            break;
        }
        if (count == 0)
            break;
        const std::string_view text(chunk, static_cast<std::size_t>(count));
        std::size_t from = 0;
        for (std::size_t lf = text.find('\n'); lf != std::string_view::npos;
             lf = text.find('\n', from)) {
            std::size_t end = lf;
            // Only a carriage return seen in the same chunk as its line feed is dropped.
            if (end > from && text[end - 1] == '\r')
                --end;
            pending.append(text.substr(from, end - from));
            trace.Write(pending);
            RunnerEventData line;
            line.line = std::move(pending);
            pending.clear();
            Notify(RunnerLine, std::move(line));
            from = lf + 1;
        }
        pending.append(text.substr(from));
    }
    if (m_readError && !pending.empty())
        ReportError(EventText::PendingOutputError(pending.c_str()));
    if (!pending.empty()) {
        RunnerEventData line;
        line.line = std::move(pending);
        Notify(RunnerLine, std::move(line));
    }
}

EncoderProcess& TheEncoderProcess() {
    static EncoderProcess runner;
    return runner;
}
