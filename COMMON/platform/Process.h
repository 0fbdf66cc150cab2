#pragma once

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

// Where a child's standard stream goes.
enum class ChildStream {
    Inherit,  // the parent's own stream
    Pipe,     // a pipe whose other end the parent holds
    Null,     // /dev/null
    ToStdout, // stderr only: wherever the child's stdout goes (one merged pipe)
};

struct SpawnOptions {
    // argv[0] names the program. Without a '/' it is looked up in PATH, as a
    // shell would; `program`, when set, is run instead and argv[0] is only
    // what the child sees.
    std::vector<std::string> argv;
    std::string program;
    std::string workingDirectory; // empty: the parent's
    ChildStream input = ChildStream::Pipe;
    ChildStream output = ChildStream::Inherit;
    ChildStream error = ChildStream::Inherit;
    // The kernel kills the child (SIGKILL) when the parent goes away, so a
    // crashed or killed parent leaves no orphan behind. The kernel ties this to
    // the *thread* that spawned the child, not the process: the child must be
    // spawned, waited for and reaped on one thread that lives as long as the
    // child should.
    bool dieWithParent = false;
    // "NAME=value" entries set for the child on top of the parent's
    // environment (an entry of a name already there replaces it).
    std::vector<std::string> environment;
};

// How a child ended.
struct ExitStatus {
    int code = 0;   // exit code when it exited
    int signal = 0; // terminating signal when it was killed, else 0

    bool Success() const { return signal == 0 && code == 0; }
    // The shell's convention: the exit code, or 128 + the signal.
    int ShellCode() const { return signal != 0 ? 128 + signal : code; }
};

// One child process and the parent's ends of its pipes. Every descriptor the
// parent holds is close-on-exec, so no other child inherits them. Destroying
// the object kills (SIGKILL) and reaps a child that still runs and closes the
// pipes: a child never outlives its owner.
class Process {
public:
    Process() = default;
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts the child. Fails (with the reason, e.g. no such file) when the
    // pipes, the fork or the exec fail; in that case nothing is left running.
    // Starting over a running child is refused.
    std::error_code Start(const SpawnOptions& options);

    bool Running() const { return m_pid > 0 && !m_status; }
    pid_t Pid() const { return m_pid; }
    // The parent's pipe ends, -1 when the stream is not a pipe or was closed.
    int InputFd() const { return m_input; }
    int OutputFd() const { return m_output; }
    int ErrorFd() const { return m_error; }

    // Writes all of data to the child's stdin, retrying after signals.
    // A child that has closed its stdin gives EPIPE, never a SIGPIPE that
    // would kill the caller.
    std::error_code WriteInput(std::span<const char> data);
    void CloseInput();

    // Reads what is there (blocking until something is), retrying after
    // signals. 0 means end of stream; -1 an error (errno tells).
    ssize_t ReadOutput(std::span<char> buffer) { return ReadFrom(m_output, buffer); }
    ssize_t ReadError(std::span<char> buffer) { return ReadFrom(m_error, buffer); }
    void CloseOutput();
    void CloseError();

    // Sends a signal to a child that has not been reaped yet.
    bool Kill(int signal);
    // Blocks until the child ends and reaps it. Must run on the spawning thread
    // when dieWithParent is set (see above).
    ExitStatus Wait();
    // The status when the child has ended (and is then reaped), else nothing.
    std::optional<ExitStatus> TryWait();

private:
    static ssize_t ReadFrom(int fd, std::span<char> buffer);
    void Release();
    void CloseAll();

    pid_t m_pid = -1;
    std::optional<ExitStatus> m_status;
    int m_input = -1;
    int m_output = -1;
    int m_error = -1;
};

// The processor time (in clock ticks) that a process and everything below it
// have used so far, counting the ones still running. A process tree whose
// count stops growing is doing no work: stopped, or waiting on something that
// does not come.
unsigned long long CpuTicksOfTree(pid_t root);

// The absolute path PATH gives for a program name, or the name itself when it
// holds a '/'; nothing when no executable file is found.
std::optional<std::string> FindProgram(const std::string& name);

} // namespace platform
