#pragma once

#include "Diagnostics.h"
#include "EngineSeams.h"
#include "platform/Process.h"

#include <atomic>
#include <string>
#include <system_error>

// Notifications from the runner to its receiver.
enum RunnerEventKind : int {
    RunnerStarted = 997,
    RunnerLine = 998,
    RunnerFinished = 999,
};

// What comes with a notification. Started: the child's process id in value.
// Line: the line, owned by the receiver from now on. Finished: in value the
// error that ended reading (0 when the output simply ended), and whether a
// process ran at all and how it exited.
struct RunnerEventData {
    long long value = 0;
    std::string line;
    bool processStarted = false;
    platform::ExitStatus exit;
};

class IRunnerReceiver {
public:
    virtual ~IRunnerReceiver() = default;
    virtual int OnRunnerEvent(int kind, RunnerEventData data, int context) = 0;
};

// Runs the encoder for one command line: starts it with its output and error
// on one pipe and its input on another, splits the output into lines for the
// receiver, sends the quit command on request, and waits for the end. The
// whole run happens inside Run on the calling thread.
class EncoderProcess {
public:
    // Bytes read from the encoder at a time.
    static constexpr std::size_t kReadSize = 1024;
    // What a stop writes to the encoder's input: "q" and nine zero bytes.
    static constexpr char kQuitCommand[10] = {'q'};

    void Initialise(std::string commandLine, IRunnerReceiver* receiver, int context);
    // Where a failure inside the run is shown; may be null.
    void SetShell(IShell* shell) { m_shell = shell; }
    // Where the command line and the output go; the program's trace unless set.
    void SetTrace(TraceFile* trace) { m_trace = trace; }
    // Answers 1 when the encoder ran to its end (also after a stop), 0 when it
    // could not be started or the run broke down (the encoder is then killed).
    // Blocks for the whole run.
    int Run();
    // From any thread: send the quit command at the next output.
    void RequestStop() { m_stopRequest.store(1); }
    bool StopPending() const { return m_stopRequest.load() != 0; }

private:
    void ReadLoop(platform::Process& process);
    void Notify(int kind, RunnerEventData data);

    std::string m_commandLine;
    IRunnerReceiver* m_receiver = nullptr;
    IShell* m_shell = nullptr;
    TraceFile* m_trace = nullptr;
    int m_context = 0;
    std::atomic<int> m_stopRequest{0};
    std::error_code m_readError;
};

// The program's one runner: there is never more than one encoder run at a time.
EncoderProcess& TheEncoderProcess();
