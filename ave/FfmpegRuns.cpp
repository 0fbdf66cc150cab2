/*
 * Starts ffmpeg processes with all three of their streams piped, then serves them from one ppoll
 * loop on this thread. Error output is copied to this tool's error stream and scanned line by line
 * for write failures, standard output feeds each run's progress reader and the sink, and standard
 * input is watched for the quit key. A first stop writes "q" to every live run; a second stop, or
 * a first failure while no stop was asked, kills them all. A run is reaped once both its pipes are
 * closed.
 */
#include "FfmpegRuns.h"

#include "CommandLine.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace ave {
// Short writes are resumed from where they stopped; any error other than EINTR drops the rest.
void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::error_code FfmpegRuns::Start(const std::vector<std::vector<std::string>>& argumentLists,
                                  const std::string& workingDirectory) {
    for (const std::vector<std::string>& arguments : argumentLists) {
        platform::SpawnOptions options;
        options.argv = {"ffmpeg"};
        options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
        options.input = platform::ChildStream::Pipe;
        options.output = platform::ChildStream::Pipe;
        // Messages pass through, read on the way: ffmpeg ends with success
        // even when the disk filled up under its last writes.
        options.error = platform::ChildStream::Pipe;
        options.dieWithParent = true;
        options.workingDirectory = workingDirectory;
        Run& run = m_runs.emplace_back();
        if (const std::error_code failed = run.process.Start(options)) {
            m_runs.clear(); // kills and reaps the ones started
            return failed;
        }
    }
    return {};
}

void FfmpegRuns::QuitAll(StopState& stop) {
    for (Run& run : m_runs) {
        if (!run.reaped)
            (void)run.process.WriteInput(std::string_view("q"));
    }
    // Set even when every run is already reaped, so that a later stop kills instead of asking
    // again.
    stop.quitSent = true;
}

void FfmpegRuns::KillAll() {
    for (Run& run : m_runs) {
        if (!run.reaped)
            run.process.Kill(SIGKILL);
    }
}

void FfmpegRuns::ReadMessages(Run& run, std::vector<char>& buffer) {
    const ssize_t got = run.process.ReadError(buffer);
    // At end of stream the unfinished last line is checked as well, so a final message without a
    // line end still counts.
    if (got <= 0) {
        run.process.CloseError();
        run.result.writeFailed = run.result.writeFailed || IsOutputWriteError(run.messages);
        return;
    }
    const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
    WriteAll(STDERR_FILENO, chunk);
    run.messages.append(chunk);
    // Each full line, ended by \r or \n, is checked and dropped; the rest waits for the next
    // chunk. For "a\rb", "a" is checked and "b" is kept.
    for (std::size_t end; (end = run.messages.find_first_of("\r\n")) != std::string::npos;) {
        run.result.writeFailed =
            run.result.writeFailed || IsOutputWriteError(run.messages.substr(0, end));
        run.messages.erase(0, end + 1);
    }
}

void FfmpegRuns::Watch(StopState& stop, const sigset_t& waitMask, std::atomic<int>& stopSignal,
                       const ProgressSink& onProgress) {
    std::vector<char> buffer(4096);
    while (true) {
        std::vector<pollfd> fds;
        // owners[k] describes fds[k]; standard input, when watched, is pushed after them and has
        // no owner.
        std::vector<std::pair<std::size_t, bool>> owners; // run, its messages (not progress)
        for (std::size_t i = 0; i < m_runs.size(); ++i) {
            Run& run = m_runs[i];
            if (run.reaped)
                continue;
            // Closed pipes come from a read that gave 0 or an error, so Wait follows the last
            // output.
            if (run.process.OutputFd() < 0 && run.process.ErrorFd() < 0) {
                // Both streams closed: it has ended, or is about to.
                run.result.code = run.process.Wait().ShellCode();
                run.reaped = true;
                // Only the first failure is kept; after a quit the others may still finish their
                // files.
                if (run.result.code != 0 && m_failure == 0) {
                    m_failure = run.result.code;
                    if (!stop.quitSent)
                        KillAll();
                }
                continue;
            }
            if (run.process.OutputFd() >= 0) {
                fds.push_back({run.process.OutputFd(), POLLIN, 0});
                owners.emplace_back(i, false);
            }
            if (run.process.ErrorFd() >= 0) {
                fds.push_back({run.process.ErrorFd(), POLLIN, 0});
                owners.emplace_back(i, true);
            }
        }
        if (fds.empty())
            return;
        // Taken before the poll so that fds.back() is the standard input entry only when it was
        // pushed.
        const bool watchInput = stop.readingInput;
        if (watchInput)
            fds.push_back({STDIN_FILENO, POLLIN, 0});
        // No timeout: waitMask lets the stop signals in only during this wait.
        const int n = ppoll(fds.data(), fds.size(), nullptr, &waitMask);
        // Checked after every wakeup, whether or not ppoll was interrupted.
        if (const int signal = stopSignal.exchange(0); signal != 0) {
            if (stop.quitSent)
                KillAll(); // asked twice: stop now
            else
                QuitAll(stop);
        }
        if (n < 0)
            continue; // interrupted by a signal, handled above
        if (watchInput && fds.back().revents != 0) {
            const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            // End of input or a lasting read error stops watching standard input.
            if (got <= 0 && !(got < 0 && errno == EINTR)) {
                stop.readingInput = false; // nobody will ask to stop this way
            } else if (got > 0 && !stop.quitSent &&
                       std::string_view(buffer.data(), static_cast<std::size_t>(got)).find('q') !=
                           std::string_view::npos) {
                // Only the quit key is passed on; other bytes mean nothing here.
                QuitAll(stop);
            }
        }
        for (std::size_t k = 0; k < owners.size(); ++k) {
            // A hang-up or error also sets revents, and the read that follows gives 0 and closes
            // the pipe.
            if (fds[k].revents == 0)
                continue;
            const auto [index, messages] = owners[k];
            Run& run = m_runs[index];
            if (messages) {
                ReadMessages(run, buffer);
                continue;
            }
            const ssize_t got = run.process.ReadOutput(buffer);
            if (got <= 0) {
                run.process.CloseOutput();
            } else {
                const std::vector<std::string> lines = run.result.progress.Feed(
                    std::string_view(buffer.data(), static_cast<std::size_t>(got)));
                if (!lines.empty() && onProgress)
                    onProgress(index, lines);
            }
        }
    }
}

// Zero while every run reaped so far has succeeded.
int FfmpegRuns::Code() const {
    return m_failure;
}

bool FfmpegRuns::WriteFailed() const {
    // True when any run, failed or not, reported a write failure.
    for (const Run& run : m_runs) {
        if (run.result.writeFailed)
            return true;
    }
    return false;
}

} // namespace ave
