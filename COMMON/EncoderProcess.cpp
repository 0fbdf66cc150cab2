#include "EncoderProcess.h"

#include "CommandLine.h"
#include "Diagnostics.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <vector>

void EncoderProcess::Initialise(std::string commandLine, IRunnerReceiver* receiver, int context) {
    m_commandLine = std::move(commandLine);
    m_receiver = receiver;
    m_context = context;
    m_stopRequest.store(0);
    m_readError.clear();
    m_quitSentAt.reset();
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
            m_shell->Report({ReasonCode::RunnerBroke, {}, {}, {}});
        return 0;
    }

    RunnerEventData finished;
    finished.processStarted = true;
    finished.exit = WaitForEnd(process);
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
    m_quitSentAt.reset();
    // When a stop request was first seen while the encoder stayed silent.
    std::optional<Clock::time_point> stopSeenAt;
    while (true) {
        pollfd output{process.OutputFd(), POLLIN, 0};
        const int ready = ::poll(&output, 1, static_cast<int>(kStopCheckPeriod.count()));
        if (ready < 0 && errno != EINTR) {
            m_readError = std::error_code(errno, std::generic_category());
            break;
        }
        if (ready <= 0) {
            // The quit command normally rides on the encoder's next output; an
            // encoder that says nothing for long gets it anyway.
            if (m_stopRequest.load() == 0)
                continue;
            const Clock::time_point now = Clock::now();
            if (!stopSeenAt)
                stopSeenAt = now;
            if (now - *stopSeenAt < kSilentStopGrace)
                continue;
            SendQuit(process);
            break;
        }
        const ssize_t count = process.ReadOutput({chunk, kReadSize});
        if (count < 0) {
            m_readError = std::error_code(errno, std::generic_category());
            break;
        }
        if (m_stopRequest.load() != 0) {
            SendQuit(process);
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

void EncoderProcess::SendQuit(platform::Process& process) {
    process.WriteInput({kQuitCommand, sizeof kQuitCommand});
    m_stopRequest.store(0);
    m_quitSentAt = Clock::now();
}

platform::ExitStatus EncoderProcess::WaitForEnd(platform::Process& process) {
    TraceFile& trace = m_trace != nullptr ? *m_trace : ProgramTrace();
    // A stopped encoder may still be writing while it finishes its file; keep
    // its pipe drained so it can never block on a full pipe while we wait.
    std::vector<char> discard(kReadSize);
    bool terminated = false;
    Clock::time_point terminatedAt;
    // When the encoder was last seen working since the quit command.
    bool watching = false;
    Clock::time_point lastWork;
    Clock::time_point lastWorkCheck;
    unsigned long long lastTicks = 0;
    while (true) {
        // A stop that comes while the encoder ends on its own still bounds the wait.
        if (!m_quitSentAt && m_stopRequest.load() != 0)
            SendQuit(process);
        if (m_quitSentAt) {
            const Clock::time_point now = Clock::now();
            if (!watching) {
                watching = true;
                lastWork = lastWorkCheck = now;
                lastTicks = platform::CpuTicksOfTree(process.Pid());
            } else if (now - lastWorkCheck >= kWorkCheckPeriod) {
                const unsigned long long ticks = platform::CpuTicksOfTree(process.Pid());
                if (ticks != lastTicks)
                    lastWork = now;
                lastTicks = ticks;
                lastWorkCheck = now;
            }
            if (!terminated &&
                (now - lastWork >= kIdleQuitGrace || now - *m_quitSentAt >= kQuitLimit)) {
                trace.Write(kTerminatedTrace);
                process.Kill(SIGTERM);
                // A stopped encoder could not act on the terminate request.
                process.Kill(SIGCONT);
                terminated = true;
                terminatedAt = now;
            } else if (terminated && now - terminatedAt >= kTerminateGrace) {
                trace.Write(kKilledTrace);
                process.Kill(SIGKILL);
                // The encoder tool's ffmpeg dies with it; whatever still holds
                // the pipe is not waited for.
                process.CloseOutput();
                break;
            }
        }
        if (process.OutputFd() < 0) {
            if (process.TryWait())
                break;
            ::poll(nullptr, 0, static_cast<int>(kStopCheckPeriod.count()) / 2);
            continue;
        }
        pollfd output{process.OutputFd(), POLLIN, 0};
        if (::poll(&output, 1, static_cast<int>(kStopCheckPeriod.count())) > 0 &&
            process.ReadOutput(discard) <= 0)
            process.CloseOutput();
    }
    return process.Wait();
}

EncoderProcess& TheEncoderProcess() {
    static EncoderProcess runner;
    return runner;
}
