// quorvel-convert: the converter's engine without its window. Each file is
// converted in a child process of its own, so that several can run at once
// while each uses the engine's one runner as the window does.

#include "ConvertOptions.h"

#include "CommandLine.h"
#include "ConvertJob.h"
#include "EngineSeams.h"
#include "FfmpegEncoder.h"
#include "MediaInspector.h"
#include "PelcorMediaCntl.h"
#include "ProgressEstimate.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

volatile sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int signal) {
    g_stopSignal = signal;
}

double WallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

// ---- The child: one file -----------------------------------------------------

// Progress cells of the window become lines to the parent.
class PipeProgress : public IProgressList {
public:
    explicit PipeProgress(int fd) : m_fd(fd) {}
    int SetCellProgress(int, int, int percent) override {
        if (percent != m_last) {
            m_last = percent;
            WriteAll(m_fd, "progress\t" + std::to_string(percent) + "\n");
        }
        return 1;
    }

private:
    int m_fd;
    int m_last = -1;
};

bool IsNonEmptyFile(const char* path) {
    struct stat facts {};
    return ::stat(path, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size > 0;
}

int ConvertOne(const ConvertOptions& options, const std::string& input, const std::string& stem,
               int fd) {
    CPelcorMediaCntl cntl;
    cntl.CreateEngine(ENGINE_FFMPEG);
    ConvertJob job;
    ResetJob(job);
    if (input.size() > kMaxJobPath || stem.empty() || stem.size() > kMaxJobPath) {
        WriteAll(fd, "failed\tthe name is too long\n");
        return 1;
    }
    std::memcpy(job.szInputPath, input.c_str(), input.size() + 1);
    if (::access(input.c_str(), R_OK) != 0) {
        WriteAll(fd, std::string("failed\t") + std::strerror(errno) + "\n");
        return 1;
    }
    if (cntl.GetMediaFileContent(job.szInputPath, &job) != 1) {
        WriteAll(fd, "failed\tnot a video or picture the encoder can read\n");
        return 1;
    }
    // The stem is the window's, made distinct from the batch's other files.
    std::memcpy(job.szOutputPath, stem.c_str(), stem.size() + 1);
    FillJobFromPanel(options.panel, job);
    job.nTargetFamily = options.family;

    // Stop requests arrive as signals; the engine's stop takes a lock, which a
    // signal handler must not, so a thread of its own waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::atomic<bool> over{false};
    std::atomic<bool> stopped{false};
    std::thread watcher([&] {
        const timespec period{0, 100'000'000};
        while (!over.load()) {
            if (sigtimedwait(&stopSignals, nullptr, &period) > 0) {
                stopped.store(true);
                cntl.StopConvert();
                WriteAll(fd, "stopping\n");
            }
        }
    });
    PipeProgress progress(fd);
    WriteAll(fd, "start\t" + std::to_string(job.dDuration) + "\n");
    const int ran = cntl.bDoConvert(&job, &progress);
    over.store(true);
    watcher.join();
    const std::string output = job.szOutputPath;
    WriteAll(fd, "output\t" + output + "\n");
    // The encoder's arguments, as the event log shows them, for a program
    // that wants to know exactly what ran.
    if (const auto* engine = dynamic_cast<const CFfmpegEncoder*>(cntl.Engine())) {
        std::string command = CommandLineForLog(engine->CommandLine());
        for (char& c : command)
            c = c == '\n' ? ' ' : c;
        if (!command.empty())
            WriteAll(fd, "command\t" + command + "\n");
    }
    // A stopped file plays up to where it got, but it is not the whole file.
    if (stopped.load()) {
        WriteAll(fd, "failed\tstopped\n");
        return 1;
    }
    if (ran == 1 && IsNonEmptyFile(job.szOutputPath)) {
        WriteAll(fd, "done\n");
        return 0;
    }
    WriteAll(fd, "failed\tthe encoder did not make the file (see the system journal)\n");
    return 1;
}

// ---- The parent: the batch ---------------------------------------------------

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", std::isfinite(value) ? value : 0.0);
    return text;
}

struct Running {
    std::size_t index;
    pid_t pid;
    int fd;
    std::string buffer;
    std::string output;
    std::string command;
    std::string reason;
    double duration = 0;
    int percent = 0;
    bool done = false;
    bool stopping = false;
    ProgressEstimate estimate;
};

class Batch {
public:
    Batch(const ConvertOptions& options) : m_options(options) {
        m_terminal = !options.json && ::isatty(STDOUT_FILENO) == 1;
    }

    int Run() {
        const std::vector<std::string>& files = m_options.files;
        std::vector<std::size_t> renamed;
        // The engine reads inputs through a script in its own folder, so a
        // relative name would be looked for there.
        for (const std::string& file : files) {
            std::error_code ignored;
            m_paths.push_back(std::filesystem::absolute(file, ignored).lexically_normal().string());
        }
        std::error_code ignored;
        const std::string outputDir =
            std::filesystem::absolute(m_options.outputDir, ignored).lexically_normal().string();
        m_stems = UniqueOutputStems(outputDir, m_paths, &renamed);
        for (std::size_t i : renamed)
            Note(files[i],
                 "has the same name as an earlier file; its output is named after " + m_stems[i]);
        // Lengths for the batch's time left; the children probe again for
        // their own use.
        for (const std::string& file : files) {
            MediaFileInfo info;
            CMediaInspector::Inspect(std::filesystem::absolute(file, ignored).string(), info);
            m_durations.push_back(info.duration);
        }
        std::size_t next = 0;
        int failed = 0;
        int converted = 0;
        std::vector<Running> running;
        while (next < files.size() || !running.empty()) {
            const bool stopping = g_stopSignal != 0;
            if (stopping) {
                for (Running& r : running) {
                    if (!r.stopping) {
                        r.stopping = true;
                        ::kill(r.pid, SIGTERM);
                    }
                }
            }
            while (!stopping && next < files.size() &&
                   running.size() < static_cast<std::size_t>(m_options.jobs)) {
                running.push_back(Start(next++));
            }
            std::vector<pollfd> fds;
            for (const Running& r : running)
                fds.push_back({r.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR)
                break;
            for (std::size_t k = 0; k < running.size(); ++k) {
                if ((fds[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                    Read(running[k], next);
            }
            for (auto it = running.begin(); it != running.end();) {
                if (it->fd >= 0) {
                    ++it;
                    continue;
                }
                int status = 0;
                while (::waitpid(it->pid, &status, 0) < 0 && errno == EINTR) {
                }
                const bool ok = it->done && WIFEXITED(status) && WEXITSTATUS(status) == 0;
                Finish(*it, ok);
                (ok ? converted : failed) += 1;
                it = running.erase(it);
            }
            Draw(running, next);
        }
        const int notStarted = static_cast<int>(files.size()) - converted - failed;
        ClearLine();
        if (!m_options.json) {
            std::printf("%d converted, %d failed", converted, failed);
            if (notStarted > 0)
                std::printf(", %d not started (stopped)", notStarted);
            std::printf("\n");
        }
        std::fflush(stdout);
        return failed == 0 && notStarted == 0 ? 0 : 1;
    }

private:
    Running Start(std::size_t index) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            std::perror("quorvel-convert: pipe");
            std::exit(1);
        }
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ends[0]);
            // Out of the terminal's process group: Ctrl-C reaches the batch,
            // which stops each encoder with its quit command.
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() == 1)
                ::_exit(1);
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            const int result = ConvertOne(m_options, m_paths[index], m_stems[index], ends[1]);
            ::close(ends[1]);
            std::fflush(nullptr);
            ::_exit(result);
        }
        ::close(ends[1]);
        if (pid < 0) {
            std::perror("quorvel-convert: fork");
            std::exit(1);
        }
        Running r{index, pid, ends[0], {}, {}, {}, {}, m_durations[index], 0, false, false, {}};
        // The speed learnt on the last file is the best first guess.
        r.estimate = m_learnt;
        r.estimate.StartFile(WallSeconds(), r.duration, 0);
        if (m_options.json)
            Emit("{\"event\":\"start\",\"input\":" + JsonString(m_options.files[index]) + "}");
        else if (!m_terminal)
            std::printf("start %s\n", m_options.files[index].c_str());
        return r;
    }

    void Read(Running& r, std::size_t next) {
        char chunk[4096];
        const ssize_t n = ::read(r.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            return;
        if (n <= 0) {
            ::close(r.fd);
            r.fd = -1;
            return;
        }
        r.buffer.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t end; (end = r.buffer.find('\n')) != std::string::npos;) {
            const std::string line = r.buffer.substr(0, end);
            r.buffer.erase(0, end + 1);
            const std::string kind = line.substr(0, line.find('\t'));
            const std::string value =
                line.find('\t') == std::string::npos ? "" : line.substr(line.find('\t') + 1);
            if (kind == "start") {
                r.duration = std::atof(value.c_str());
                r.estimate.StartFile(WallSeconds(), r.duration, 0);
            } else if (kind == "progress") {
                r.percent = std::atoi(value.c_str());
                r.estimate.Update(WallSeconds(), r.duration * r.percent / 100.0);
                Progress(r, next);
            } else if (kind == "command") {
                r.command = value;
            } else if (kind == "output") {
                r.output = value;
            } else if (kind == "done") {
                r.done = true;
            } else if (kind == "failed") {
                r.reason = value;
            }
        }
    }

    double BatchLeft(const Running& r, std::size_t next) const {
        double after = 0;
        for (std::size_t i = next; i < m_durations.size(); ++i)
            after += m_durations[i];
        const double speed = std::max(r.estimate.Speed(), ProgressEstimate::kSpeedFloor);
        return (r.estimate.FileSecondsLeft() + after / speed) /
               std::max(1, std::min<int>(m_options.jobs,
                                         1 + static_cast<int>(m_durations.size() - next)));
    }

    void Progress(Running& r, std::size_t next) {
        const std::string& input = m_options.files[r.index];
        if (m_options.json) {
            Emit("{\"event\":\"progress\",\"input\":" + JsonString(input) +
                 ",\"percent\":" + std::to_string(r.percent) +
                 ",\"speed\":" + Number(r.estimate.Speed()) + ",\"file_seconds_left\":" +
                 (r.estimate.Known() ? Number(r.estimate.FileSecondsLeft()) : "null") +
                 ",\"batch_seconds_left\":" +
                 (r.estimate.Known() ? Number(BatchLeft(r, next)) : "null") + "}");
        } else if (!m_terminal) {
            std::printf("%s %d%% %s\n", input.c_str(), r.percent, Times(r, next).c_str());
            std::fflush(stdout);
        }
    }

    std::string Times(const Running& r, std::size_t next) const {
        if (!r.estimate.Known())
            return "";
        char speed[32];
        std::snprintf(speed, sizeof speed, "%.1fx", r.estimate.Speed());
        return std::string(speed) + " " + FormatDuration(r.estimate.FileSecondsLeft()) +
               " left, batch " + FormatDuration(BatchLeft(r, next)) + " left";
    }

    void Finish(Running& r, bool ok) {
        const std::string& input = m_options.files[r.index];
        if (ok) {
            r.estimate.FinishFile();
            m_learnt = r.estimate;
        }
        ClearLine();
        if (m_options.json) {
            std::string event = std::string("{\"event\":\"") + (ok ? "done" : "failed") +
                                "\",\"input\":" + JsonString(input);
            if (!r.output.empty())
                event += ",\"output\":" + JsonString(r.output);
            if (!r.command.empty())
                event += ",\"command\":" + JsonString(r.command);
            if (!ok)
                event += ",\"reason\":" + JsonString(r.stopping         ? "stopped"
                                                     : r.reason.empty() ? "failed"
                                                                        : r.reason);
            Emit(event + "}");
        } else if (ok) {
            std::printf("done %s -> %s\n", input.c_str(), r.output.c_str());
        } else {
            std::printf(
                "failed %s: %s\n", input.c_str(),
                r.stopping
                    ? (r.output.empty() ? "stopped" : ("stopped, partial file " + r.output).c_str())
                    : (r.reason.empty() ? "failed" : r.reason.c_str()));
        }
        std::fflush(stdout);
    }

    void Draw(const std::vector<Running>& running, std::size_t next) {
        if (!m_terminal || running.empty())
            return;
        std::string line;
        for (const Running& r : running) {
            std::string name = m_options.files[r.index];
            name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
            if (running.size() == 1) {
                const int filled = r.percent * 30 / 100;
                line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
                        std::string(static_cast<std::size_t>(30 - filled), '-') + "] ";
            }
            line += std::to_string(r.percent) + "% " + name + " ";
        }
        line += Times(running.front(), next);
        if (line.size() > 150)
            line.resize(150);
        std::printf("\r\033[K%s", line.c_str());
        std::fflush(stdout);
        m_lineShown = true;
    }

    void ClearLine() {
        if (m_terminal && m_lineShown) {
            std::printf("\r\033[K");
            m_lineShown = false;
        }
    }

    void Note(const std::string& input, const std::string& text) {
        if (m_options.json)
            Emit("{\"event\":\"note\",\"input\":" + JsonString(input) +
                 ",\"text\":" + JsonString(text) + "}");
        else
            std::printf("note: %s %s\n", input.c_str(), text.c_str());
    }

    void Emit(const std::string& object) {
        std::printf("%s\n", object.c_str());
        std::fflush(stdout);
    }

    const ConvertOptions& m_options;
    bool m_terminal = false;
    bool m_lineShown = false;
    std::vector<std::string> m_paths;
    std::vector<std::string> m_stems;
    std::vector<double> m_durations;
    ProgressEstimate m_learnt;
};

} // namespace

int main(int argc, char** argv) {
    ConvertOptions options;
    std::string error;
    if (!ParseConvertOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "quorvel-convert: %s\nTry 'quorvel-convert --help'.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("quorvel-convert %s\n", QVC_VERSION);
        return 0;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    Batch batch(options);
    return batch.Run();
}
