/*
 * Exercises platform::Process, which starts a child from SpawnOptions (argv, an optional program
 * path, working folder, environment additions and where each standard stream goes), talks to it
 * through pipes and reports how it ended. Shell wraps a script in sh -c with stdout piped, and
 * ReadAll drains that pipe. The tests cover exit codes and signals, stream routing, stdin and
 * SIGPIPE, failed starts, inherited descriptors and environment, moving, killing on destruction,
 * and dieWithParent through a forked intermediate process.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using platform::ChildStream;
using platform::Process;
using platform::SpawnOptions;

namespace {

// Only stdout is set to a pipe; the other streams keep SpawnOptions' defaults.
SpawnOptions Shell(const std::string& script) {
    SpawnOptions options;
    options.argv = {"sh", "-c", script};
    options.output = ChildStream::Pipe;
    return options;
}

// Reads until ReadOutput gives 0 at end of file or a negative error.
std::string ReadAll(Process& process) {
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = process.ReadOutput(buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Signal 0 only tests that the pid exists; an unreaped zombie still counts as alive.
bool Alive(pid_t pid) {
    return kill(pid, 0) == 0;
}

// ShellCode reports a signal as 128 plus its number, as shells do: SIGTERM (15) gives 143.
TEST(Process, ReportsHowTheChildEnded) {
    struct Case {
        std::string script;
        int code;
        int signal;
        int shellCode;
    };
    const Case cases[] = {
        {"exit 0", 0, 0, 0},
        {"exit 3", 3, 0, 3},
        {"kill -TERM $$", 0, SIGTERM, 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Process process;
        // Start returns an error code, false on success.
        ASSERT_FALSE(process.Start(Shell(c.script)));
        const platform::ExitStatus status = process.Wait();
        EXPECT_EQ(status.code, c.code);
        EXPECT_EQ(status.signal, c.signal);
        EXPECT_EQ(status.ShellCode(), c.shellCode);
        EXPECT_FALSE(process.Running());
    }
}

// ToStdout merges stderr into the stdout pipe, Null drops it, and Pipe gives it a pipe of its own.
TEST(Process, RoutesTheStandardStreams) {
    struct Case {
        ChildStream output;
        ChildStream error;
        std::string expected; // on the stdout pipe
    };
    const Case cases[] = {
        {ChildStream::Pipe, ChildStream::ToStdout, "out\nerr\n"},
        {ChildStream::Pipe, ChildStream::Null, "out\n"},
        {ChildStream::Pipe, ChildStream::Pipe, "out\n"},
    };
    for (const Case& c : cases) {
        SpawnOptions options = Shell("echo out; echo err >&2");
        options.output = c.output;
        options.error = c.error;
        Process process;
        ASSERT_FALSE(process.Start(options));
        // Output is read before Wait, the order needed once output outgrows a pipe's buffer.
        EXPECT_EQ(ReadAll(process), c.expected);
        if (c.error == ChildStream::Pipe) {
            char buffer[16];
            // One read is expected to bring all four bytes; a negative n is clamped to 0 so the
            // string is then empty.
            const ssize_t n = process.ReadError(buffer);
            EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
                      "err\n");
        } else {
            // When stderr is not piped there is no descriptor for it.
            EXPECT_EQ(process.ErrorFd(), -1);
        }
        EXPECT_TRUE(process.Wait().Success());
    }
}

TEST(Process, FeedsStdinAndEndsItOnClose) {
    SpawnOptions options;
    options.argv = {"cat"};
    options.output = ChildStream::Pipe;
    Process process;
    ASSERT_FALSE(process.Start(options));
    // The string_view carries length 4, so the embedded NUL bytes must pass through unchanged.
    ASSERT_FALSE(process.WriteInput(std::string_view("q\0\0\0", 4)));
    // Closing stdin gives cat end of file; without it cat would never exit and ReadAll would
    // block.
    process.CloseInput();
    EXPECT_EQ(ReadAll(process), std::string("q\0\0\0", 4));
    EXPECT_TRUE(process.Wait().Success());
}

TEST(Process, WritingToAChildThatStoppedReadingFailsWithoutKillingUs) {
    // The shell closes its stdin and exits, so after Wait nothing reads the pipe and a write hits
    // EPIPE.
    SpawnOptions options = Shell("exec 0<&-; exit 0");
    Process process;
    ASSERT_FALSE(process.Start(options));
    process.Wait();
    const std::error_code ec = process.WriteInput(std::string_view("q"));
    EXPECT_EQ(ec, std::errc::broken_pipe);
    // The process is neither killed by SIGPIPE nor left with it pending; the failure comes back
    // only as broken_pipe.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

// Each failure must come from Start itself, with nothing left running afterwards.
TEST(Process, StartFailuresLeaveNothingRunning) {
    SpawnOptions missing;
    missing.argv = {"no-such-program-anywhere"};
    Process process;
    EXPECT_EQ(process.Start(missing), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(process.Running());

    SpawnOptions notExecutable;
    notExecutable.argv = {"/etc/hostname"};
    // The file exists but is not executable; only some non-zero error is required.
    EXPECT_TRUE(process.Start(notExecutable));
    EXPECT_FALSE(process.Running());

    SpawnOptions badFolder = Shell("pwd");
    badFolder.workingDirectory = "/no/such/folder";
    EXPECT_EQ(process.Start(badFolder), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(process.Running());
    // A failed start leaves no output pipe open either.
    EXPECT_EQ(process.OutputFd(), -1);
}

TEST(Process, RunsInTheGivenFolderAndByExplicitPath) {
    SpawnOptions options = Shell("pwd");
    options.workingDirectory = "/usr";
    // program picks the file to run and argv[0] only the name the child sees, so "any-name" still
    // runs /bin/sh.
    options.program = "/bin/sh";
    options.argv[0] = "any-name";
    Process process;
    ASSERT_FALSE(process.Start(options));
    EXPECT_EQ(ReadAll(process), "/usr\n");
    EXPECT_TRUE(process.Wait().Success());
}

// Entries given for the child come on top of ours: a new name is added, a
// name we have is replaced, and the rest is inherited unchanged.
TEST(Process, ChildGetsTheEnvironmentAskedOnTopOfOurs) {
    ::setenv("QVC_TEST_KEPT", "kept", 1);
    ::setenv("QVC_TEST_REPLACED", "ours", 1);
    // grep -c counts the QVC_TEST_ variables: kept, replaced and added make 3, so the replaced
    // name is not doubled.
    SpawnOptions options = Shell(
        "echo \"$QVC_TEST_KEPT $QVC_TEST_REPLACED $QVC_TEST_ADDED\"; env | grep -c QVC_TEST_");
    // Only the first "=" splits name from value, so the added variable's value is "a=b c".
    options.environment = {"QVC_TEST_REPLACED=theirs", "QVC_TEST_ADDED=a=b c"};
    Process process;
    ASSERT_FALSE(process.Start(options));
    EXPECT_EQ(ReadAll(process), "kept theirs a=b c\n3\n");
    EXPECT_TRUE(process.Wait().Success());
    ::unsetenv("QVC_TEST_KEPT");
    ::unsetenv("QVC_TEST_REPLACED");
}

TEST(Process, ChildGetsOnlyItsStandardStreams) {
    // A descriptor of ours without close-on-exec must not leak either.
    const int stray = dup(STDOUT_FILENO);
    // dup's new descriptor lacks close-on-exec, so only Process's own closing keeps it from the
    // child.
    ASSERT_GE(stray, 3);
    SpawnOptions options;
    options.argv = {"ls", "/proc/self/fd"};
    options.output = ChildStream::Pipe;
    Process process;
    ASSERT_FALSE(process.Start(options));
    // ls itself opens the folder it lists as 3.
    EXPECT_EQ(ReadAll(process), "0\n1\n2\n3\n");
    process.Wait();
    close(stray);
}

TEST(Process, TryWaitDoesNotBlockAndDestructionKillsTheChild) {
    pid_t pid;
    {
        Process process;
        ASSERT_FALSE(process.Start(Shell("exec sleep 30")));
        pid = process.Pid();
        // TryWait answers false at once while the child still sleeps.
        EXPECT_FALSE(process.TryWait());
        EXPECT_TRUE(Alive(pid));
    }
    // Killed and reaped: the pid no longer exists.
    EXPECT_FALSE(Alive(pid));
}

TEST(Process, MovingHandsOverTheChild) {
    Process first;
    ASSERT_FALSE(first.Start(Shell("echo moved")));
    Process second = std::move(first);
    // After the move, first owns nothing: it is not running and has no output pipe.
    EXPECT_FALSE(first.Running());
    EXPECT_EQ(first.OutputFd(), -1);
    EXPECT_EQ(ReadAll(second), "moved\n");
    EXPECT_TRUE(second.Wait().Success());
}

// A parent that dies takes a child started with dieWithParent along; one
// started without it lives on.
TEST(Process, ChildDiesWithItsParentWhenAsked) {
    // A forked process starts the child, sends back its pid through a pipe and is then killed with
    // SIGKILL, so it cannot clean up after itself.
    for (const bool dieWithParent : {true, false}) {
        SCOPED_TRACE(dieWithParent);
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t parent = fork();
        ASSERT_GE(parent, 0);
        // In the forked copy only _exit ends the process, so test and static destructors do not
        // run twice.
        if (parent == 0) {
            close(report[0]);
            SpawnOptions options;
            options.argv = {"sleep", "30"};
            options.input = ChildStream::Null;
            options.dieWithParent = dieWithParent;
            Process child;
            if (child.Start(options))
                _exit(1);
            const pid_t pid = child.Pid();
            if (write(report[1], &pid, sizeof pid) != sizeof pid)
                _exit(1);
            // Keeps the intermediate alive until it is killed.
            pause();
            _exit(0);
        }
        close(report[1]);
        pid_t child = -1;
        // Blocks until the pid arrives, so the child has surely started before the kill.
        ASSERT_EQ(read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
        close(report[0]);
        kill(parent, SIGKILL);
        waitpid(parent, nullptr, 0);
        // Gone or zombie both count as ended, since a child whose parent died may be reaped by
        // another process.
        const auto ended = [child] {
            std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
            std::string line;
            if (!std::getline(stat, line))
                return true;
            return line.substr(line.rfind(')') + 2, 1) == "Z";
        };
        // Polls every 20 ms for up to 5 s; a child kept alive sleeps 30 s, so it outlasts the
        // whole wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(ended(), dieWithParent);
        // The surviving sleep is killed so it does not outlive the test.
        if (!dieWithParent)
            kill(child, SIGKILL);
    }
}

} // namespace
