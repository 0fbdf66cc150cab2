#pragma once

#include "Diagnostics.h"
#include "EngineSeams.h"
#include "platform/Process.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>

// Notifications from the runner to its receiver. The numbers 997 to 999 are
// kept so that receivers written against the numbered notifications keep working.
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

// The encoder runner's listener: started, each output line, finished.
class IRunnerReceiver {
public:
    virtual ~IRunnerReceiver() = default;
    virtual int OnRunnerEvent(int kind, RunnerEventData data, int context) = 0;
};

// Runs the encoder for one command line: starts it with its output and error
// on one pipe and its input on another, splits the output into lines for the
// receiver, sends the quit command on request, and waits for the end. The
// whole run happens inside Run on the calling thread.
//
// A stop always ends the run within a bounded time, even when the encoder
// hangs (a stuck mount, a stopped ffmpeg): the quit command goes out with the
// encoder's next output, or after kSilentStopGrace without output. An encoder
// that then does no work (uses no processor time) for kIdleQuitGrace, or has
// not ended kQuitLimit after the quit command, is terminated (SIGTERM, which
// the encoder tool answers by killing its ffmpeg), and kTerminateGrace later
// killed. An encoder still finishing its file is given the time it works.
class EncoderProcess {
public:
    using Clock = std::chrono::steady_clock;

    // Bytes read from the encoder at a time.
    static constexpr std::size_t kReadSize = 1024;
    // What a stop writes to the encoder's input: "q" and nine zero bytes.
    static constexpr char kQuitCommand[10] = {'q'};
    static constexpr std::chrono::milliseconds kSilentStopGrace{2000};
    static constexpr std::chrono::milliseconds kIdleQuitGrace{3000};
    static constexpr std::chrono::milliseconds kQuitLimit{8000};
    static constexpr std::chrono::milliseconds kTerminateGrace{2000};
    // How often a silent encoder's run looks at the stop request.
    static constexpr std::chrono::milliseconds kStopCheckPeriod{100};
    // How often a stopping encoder is checked for work.
    static constexpr std::chrono::milliseconds kWorkCheckPeriod{500};
    // What the trace says when the quit command was not enough.
    static constexpr char kTerminatedTrace[] =
        "\r\nThe encoder did not end after the quit command and had to be terminated.\r\n";
    static constexpr char kKilledTrace[] =
        "\r\nThe encoder did not end after the quit command and had to be killed.\r\n";

    void Initialise(std::string commandLine, IRunnerReceiver* receiver, int context);
    // Where a failure inside the run is shown; may be null.
    void SetShell(IShell* shell) { m_shell = shell; }
    // Where the command line and the output go; the program's trace unless set.
    void SetTrace(TraceFile* trace) { m_trace = trace; }
    // Answers 1 when the encoder ran to its end (also after a stop, and after
    // a stop that had to terminate or kill it: the exit status tells), 0 when
    // it could not be started or the run broke down (the encoder is then
    // killed). Blocks for the whole run.
    int Run();
    // From any thread: send the quit command at the next output.
    void RequestStop() { m_stopRequest.store(1); }
    bool StopPending() const { return m_stopRequest.load() != 0; }

private:
    void ReadLoop(platform::Process& process);
    // Sends the quit command and remembers when, so the wait can escalate.
    void SendQuit(platform::Process& process);
    // Keeps the encoder's output drained until it has ended, escalating after
    // a quit command that it does not follow.
    platform::ExitStatus WaitForEnd(platform::Process& process);
    void Notify(int kind, RunnerEventData data);

    std::string m_commandLine;
    IRunnerReceiver* m_receiver = nullptr;
    IShell* m_shell = nullptr;
    TraceFile* m_trace = nullptr;
    int m_context = 0;
    std::atomic<int> m_stopRequest{0};
    std::error_code m_readError;
    std::optional<Clock::time_point> m_quitSentAt;
};

// The program's one runner: there is never more than one encoder run at a time.
EncoderProcess& TheEncoderProcess();
