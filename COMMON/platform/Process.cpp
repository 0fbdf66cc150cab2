/*
 * Starts child processes with fork and execve and owns them until they are reaped. Start builds
 * every argument, environment array and pipe before the fork, puts the child's ends onto its
 * standard streams with dup2, and learns through a close-on-exec status pipe whether the exec
 * worked. The Process object then holds the parent's pipe ends, used by WriteInput and the reads,
 * and the pid, used by Kill, Wait and TryWait until the exit status is stored in m_status.
 * Release, run by the destructor, move assignment and a failed Start, kills and reaps a child
 * still running and closes the pipes.
 */
#include "Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// The process's current environment, either filtered into the child's own array or passed to
// execve unchanged.
extern char** environ;

namespace platform {
namespace {

// A descriptor that closes itself; used for the ends that exist only while
// the child is being started.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int Get() const { return m_fd; }
    // Hands the descriptor to the caller, who then must close it; this Fd closes nothing
    // afterward.
    int Release() { return std::exchange(m_fd, -1); }
    // Closes the descriptor held so far before taking the new one, so replacing one never leaves
    // the old one open.
    void Reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// Must run right after the failing call, before anything else can change errno.
std::error_code LastError() {
    return {errno, std::system_category()};
}

// The child's ends go onto 0, 1 and 2; keeping them off those numbers makes
// the dup2 calls in the child independent of their order.
bool MoveAboveStandardStreams(Fd& fd) {
    // Only descriptors 0, 1 and 2 move; -1 and higher numbers stay. Example: with stdin closed,
    // pipe2 may answer 0 and 3, and the 0 end is moved to the lowest free number from 3 up.
    if (fd.Get() < 0 || fd.Get() > 2)
        return true;
    // F_DUPFD_CLOEXEC sets close-on-exec on the copy; Reset then closes the low original.
    const int moved = ::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0)
        return false;
    fd.Reset(moved);
    return true;
}

bool MakePipe(Fd& readEnd, Fd& writeEnd) {
    int fds[2];
    // Both ends are close-on-exec; a child keeps its ends only as the copies dup2 makes on 0, 1
    // and 2, which carry no such flag.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.Reset(fds[0]);
    writeEnd.Reset(fds[1]);
    // On failure the ends made so far stay in the caller's Fd objects and close when those go out
    // of scope.
    return MoveAboveStandardStreams(readEnd) && MoveAboveStandardStreams(writeEnd);
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a program is accepted, while S_ISREG rejects a
    // directory that has the x bit.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Only async-signal-safe calls from here on: the parent may have other
// threads, and one of them may have held a lock at the moment of the fork.
[[noreturn]] void ReportAndExit(int errorPipe) {
    // errno is saved before the write can change it; the parent reads exactly one int, and 127 is
    // the shell's exit code for a command that could not be run.
    const int error = errno;
    ssize_t ignored = ::write(errorPipe, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
}

} // namespace

std::optional<std::string> FindProgram(const std::string& name) {
    if (name.empty())
        return std::nullopt;
    // A name with a slash is taken as a path, relative or absolute, without checking; execve then
    // reports a missing file.
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    // Without PATH, a fixed list of the usual directories is searched.
    const std::string directories = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t from = 0;
    // The <= lets a trailing ':' give one last empty entry: for "/usr/bin:" the loop tries
    // /usr/bin/name, then ./name, then stops when from reaches 10, past the size 9.
    while (from <= directories.size()) {
        std::size_t to = directories.find(':', from);
        if (to == std::string::npos)
            to = directories.size();
        std::string candidate = directories.substr(from, to - from);
        // An empty entry means the current directory.
        candidate = (candidate.empty() ? std::string(".") : candidate) + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
        from = to + 1;
    }
    return std::nullopt;
}

Process::~Process() {
    Release();
}

// Each field is taken with exchange, so the moved-from object holds no pid or descriptor and its
// destructor does nothing.
Process::Process(Process&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_status(std::exchange(other.m_status, std::nullopt)),
      m_input(std::exchange(other.m_input, -1)), m_output(std::exchange(other.m_output, -1)),
      m_error(std::exchange(other.m_error, -1)) {}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // The child this object already owns is killed, reaped and its pipes closed before the
        // other's child is taken over.
        Release();
        m_pid = std::exchange(other.m_pid, -1);
        m_status = std::exchange(other.m_status, std::nullopt);
        m_input = std::exchange(other.m_input, -1);
        m_output = std::exchange(other.m_output, -1);
        m_error = std::exchange(other.m_error, -1);
    }
    return *this;
}

void Process::Release() {
    // A running child is killed and reaped so no zombie is left; an already reaped one is not
    // signalled again.
    if (Running()) {
        Kill(SIGKILL);
        Wait();
    }
    CloseAll();
    m_pid = -1;
    m_status.reset();
}

void Process::CloseAll() {
    CloseInput();
    CloseOutput();
    CloseError();
}

void Process::CloseInput() {
    // Closing the parent's write end gives the child end of file on its stdin.
    if (m_input >= 0)
        ::close(m_input);
    m_input = -1;
}

void Process::CloseOutput() {
    if (m_output >= 0)
        ::close(m_output);
    m_output = -1;
}

void Process::CloseError() {
    if (m_error >= 0)
        ::close(m_error);
    m_error = -1;
}

std::error_code Process::Start(const SpawnOptions& options) {
    // Checked before Release, which would otherwise kill the running child.
    if (Running())
        return std::make_error_code(std::errc::device_or_resource_busy);
    // ToStdout has a meaning only for stderr, and an empty argv leaves no program name.
    if (options.argv.empty() || options.input == ChildStream::ToStdout ||
        options.output == ChildStream::ToStdout)
        return std::make_error_code(std::errc::invalid_argument);
    // Clears the stored status and any pipes left from a child that has already ended.
    Release();

    const std::optional<std::string> program =
        FindProgram(options.program.empty() ? options.argv.front() : options.program);
    if (!program)
        return std::make_error_code(std::errc::no_such_file_or_directory);

    // Everything the child needs is made before the fork; the child itself
    // allocates nothing.
    std::vector<std::string> arguments = options.argv;
    // execve takes non-const char pointers, so they point into the local copy; the list ends with
    // the null execve requires.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    Fd nullDevice;
    const auto usesNull = [](ChildStream s) { return s == ChildStream::Null; };
    if (usesNull(options.input) || usesNull(options.output) || usesNull(options.error)) {
        // One read-write /dev/null descriptor serves every stream that asks for Null.
        nullDevice.Reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
        if (nullDevice.Get() < 0 || !MoveAboveStandardStreams(nullDevice))
            return LastError();
    }
    // Every Fd closes itself on the early returns below, so a failed start leaves none of these
    // descriptors open.
    Fd inRead, inWrite, outRead, outWrite, errRead, errWrite, statusRead, statusWrite;
    if (options.input == ChildStream::Pipe && !MakePipe(inRead, inWrite))
        return LastError();
    if (options.output == ChildStream::Pipe && !MakePipe(outRead, outWrite))
        return LastError();
    if (options.error == ChildStream::Pipe && !MakePipe(errRead, errWrite))
        return LastError();
    // Built before the fork: the child of a threaded parent may not allocate.
    std::vector<char*> childEnvironment;
    // An empty list passes the parent's environ on unchanged.
    if (!options.environment.empty()) {
        const auto named = [&](const char* entry) {
            const std::string_view text(entry);
            for (const std::string& extra : options.environment) {
                // A parent entry is replaced when both share the text up to and including the
                // extra's first '='. Example: with "LANG=C", "LANG=en_US.UTF-8" is dropped, while
                // "LANGUAGE=de" compares "LANGU" with "LANG=" and is kept.
                const std::size_t equals = extra.find('=');
                if (equals != std::string::npos && text.size() > equals &&
                    text.substr(0, equals + 1) == std::string_view(extra).substr(0, equals + 1))
                    return true;
            }
            return false;
        };
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (!named(*entry))
                childEnvironment.push_back(*entry);
        }
        // Extras come last, in the given order; an extra without '=' replaces nothing but is still
        // added.
        for (const std::string& extra : options.environment)
            childEnvironment.push_back(const_cast<char*>(extra.c_str()));
        childEnvironment.push_back(nullptr);
    }
    char** const envp = childEnvironment.empty() ? environ : childEnvironment.data();
    // Closed by a successful exec; otherwise carries the exec's errno.
    if (!MakePipe(statusRead, statusWrite))
        return LastError();

    // Answers the descriptor to put on the child's stream, or -1 to leave the inherited one;
    // ToStdout also gives -1 and is handled by mergeError instead.
    const auto childEnd = [&](ChildStream stream, const Fd& pipeEnd) {
        switch (stream) {
        case ChildStream::Pipe:
            return pipeEnd.Get();
        case ChildStream::Null:
            return nullDevice.Get();
        default:
            return -1;
        }
    };
    const int childIn = childEnd(options.input, inRead);
    const int childOut = childEnd(options.output, outWrite);
    const int childErr = childEnd(options.error, errWrite);
    const bool mergeError = options.error == ChildStream::ToStdout;
    const char* directory =
        options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();
    // Taken before the fork so the child can compare it with getppid afterward.
    const pid_t parent = ::getpid();
    const int statusFd = statusWrite.Get();

    const pid_t pid = ::fork();
    if (pid < 0)
        return LastError();
    if (pid == 0) {
        // Signals the parent blocks or ignores for its own reasons must not
        // change how the child behaves.
        sigset_t none;
        // A blocked signal mask survives execve, so it is emptied here.
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        // Only SIGPIPE's disposition is reset; an ignored one would survive execve, while handlers
        // the parent installed reset by themselves.
        sigaction(SIGPIPE, &defaultAction, nullptr);
        if (options.dieWithParent) {
            // A failing prctl ends the child with its errno sent back, so Start fails with it.
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
                ReportAndExit(statusFd);
            // The parent may have died before the prctl took effect.
            if (::getppid() != parent)
                ::_exit(127);
        }
        // Order matters: stdout is set before the merge, so dup2(1, 2) copies the new stdout. All
        // sources sit above 2, so no dup2 overwrites a source still needed.
        if ((childIn >= 0 && ::dup2(childIn, 0) < 0) ||
            (childOut >= 0 && ::dup2(childOut, 1) < 0) ||
            (childErr >= 0 && ::dup2(childErr, 2) < 0) || (mergeError && ::dup2(1, 2) < 0))
            ReportAndExit(statusFd);
        // A failing chdir ends the child, and Start answers its errno, e.g. ENOENT.
        if (directory != nullptr && ::chdir(directory) != 0)
            ReportAndExit(statusFd);
        // Descriptors another thread opened without close-on-exec stay behind.
        if (statusFd > 3)
            ::close_range(3, static_cast<unsigned>(statusFd) - 1, 0);
        ::close_range(static_cast<unsigned>(statusFd) + 1, UINT_MAX, 0);
        ::execve(program->c_str(), argv.data(), envp);
        // Reached only when execve failed; close_range kept statusFd open for this.
        ReportAndExit(statusFd);
    }

    // The parent's copy of the status write end must close first, or the read below would never
    // see end of file after a successful exec. Closing the child's pipe ends lets the parent see
    // end of file once the child exits.
    statusWrite.Reset();
    inRead.Reset();
    outWrite.Reset();
    errWrite.Reset();
    int childErrno = 0;
    ssize_t got;
    do {
        // Zero bytes means the exec closed the write end and succeeded; a full int is the child's
        // errno.
        got = ::read(statusRead.Get(), &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    // Stored even on failure so that Wait and Release below can reap the child and close the ends.
    m_pid = pid;
    m_input = inWrite.Release();
    m_output = outRead.Release();
    m_error = errRead.Release();
    if (got == static_cast<ssize_t>(sizeof childErrno)) {
        // The failed child is exiting with 127; Wait reaps it before Release clears the object.
        Wait();
        Release();
        return {childErrno, std::system_category()};
    }
    return {};
}

std::error_code Process::WriteInput(std::span<const char> data) {
    // Covers a stdin that was never a pipe and one already closed by CloseInput.
    if (m_input < 0)
        return std::make_error_code(std::errc::bad_file_descriptor);
    // A write to a pipe nobody reads raises SIGPIPE, which would end the
    // whole program. Block it on this thread for the write and swallow the
    // one the write caused, so the caller only sees EPIPE.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE pending before the write did not come from it and is left to be delivered when the
    // mask is restored.
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;

    std::error_code result;
    std::size_t done = 0;
    // write may take only part of the data; the loop continues from where it stopped until
    // everything is written or an error other than EINTR occurs.
    while (done < data.size()) {
        const ssize_t n = ::write(m_input, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result = LastError();
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (result == std::errc::broken_pipe && !alreadyPending) {
        const timespec noWait{};
        // The zero timeout takes the pending SIGPIPE off the queue without waiting.
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    // Restoring the old mask only after that means the SIGPIPE from this write is never delivered.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

ssize_t Process::ReadFrom(int fd, std::span<char> buffer) {
    // Answers as read itself would on a bad descriptor, so a closed stream shows up as an EBADF
    // error.
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    ssize_t n;
    do {
        n = ::read(fd, buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    return n;
}

bool Process::Kill(int signal) {
    // Only an unreaped child is signalled; after reaping, its pid may belong to an unrelated
    // process.
    return Running() && ::kill(m_pid, signal) == 0;
}

namespace {

ExitStatus Decode(int status) {
    ExitStatus result;
    // waitpid without WUNTRACED or WCONTINUED reports only an exit or a kill, so one of the two
    // branches applies.
    if (WIFEXITED(status))
        result.code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

} // namespace

ExitStatus Process::Wait() {
    // A known status is answered again without waiting; with no child at all, the default status
    // (code 0, no signal) is answered.
    if (m_status || m_pid <= 0)
        return m_status.value_or(ExitStatus{});
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    // Someone else reaped it (a SIGCHLD handler set to ignore); nothing more
    // can be learned, and the pid must not be signalled again.
    m_status = r == m_pid ? Decode(status) : ExitStatus{0, SIGKILL};
    return *m_status;
}

std::optional<ExitStatus> Process::TryWait() {
    if (m_status || m_pid <= 0)
        return m_status;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // 0 means the child still runs; nothing is recorded then.
    if (r == 0)
        return std::nullopt;
    // As in Wait, a waitpid error records the child as killed by SIGKILL, so Running turns false.
    m_status = r == m_pid ? Decode(status) : ExitStatus{0, SIGKILL};
    return m_status;
}

// Reads every process's /proc/<pid>/stat once into a table, then walks down from root through
// parent pids, adding user plus system ticks of each process reached.
unsigned long long CpuTicksOfTree(pid_t root) {
    struct Entry {
        pid_t pid;
        pid_t parent;
        unsigned long long ticks;
    };
    std::vector<Entry> table;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return 0;
    while (const dirent* entry = ::readdir(proc)) {
        // Non-numeric entries such as "self" give 0 from atoi and are skipped.
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        // A process that ended between readdir and the open leaves nothing to read and is skipped.
        if (!std::getline(stat, line))
            continue;
        // The command name, in parentheses, may itself hold blanks and ')'.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        unsigned long long user = 0, system = 0;
        // After ')' come the state and the parent pid; four ints and five unsigned fields are
        // skipped, then utime and stime are read. Lines that do not give all four values are left
        // out.
        if (std::sscanf(line.c_str() + close + 1,
                        " %c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &state, &parent,
                        &user, &system) == 4)
            table.push_back({pid, static_cast<pid_t>(parent), user + system});
    }
    ::closedir(proc);
    unsigned long long total = 0;
    // Depth-first with a stack of pids; a root missing from the table adds nothing, though its
    // children are still found by their parent pid.
    std::vector<pid_t> pending = {root};
    while (!pending.empty()) {
        const pid_t current = pending.back();
        pending.pop_back();
        for (const Entry& e : table) {
            if (e.pid == current)
                total += e.ticks;
            else if (e.parent == current)
                pending.push_back(e.pid);
        }
    }
    return total;
}

} // namespace platform
