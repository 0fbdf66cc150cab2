// A stand-in child process for the runner's tests. It performs the steps it
// is given, in order, each as one system call where it writes, so a test
// decides exactly which bytes arrive in which chunk.
//
//   w:TEXT     write TEXT to stdout in one write (escapes: \n \r \\ \0 \xNN)
//   e:TEXT     the same to stderr
//   s:MS       sleep MS milliseconds
//   busy:MS    keep the processor busy for MS milliseconds
//   poll:FILE  write "empty" or "data" to FILE: whether stdin has bytes now
//   in:FILE    read stdin until end of input or half a second of silence,
//              then write the bytes to FILE
//   mark:FILE  write "FILE reached" to FILE: proof the child got this far
//   drain      wait until the reader has taken everything written so far,
//              so the next write reaches it in a read of its own
//   deaf:FILE  read stdin for good, appending every byte to FILE, and act
//              on none of it (an encoder deaf to the quit command)
//   hang       sleep until killed
//   closeout   close stdout and stderr
//   noterm     ignore SIGTERM, SIGINT and SIGHUP from now on
//   stop       stop this process (SIGSTOP), as a hung driver would leave it
//   x:CODE     exit with CODE
//
// The steps come from the command line or, when the first argument is not a
// step (the child is then standing in for the encoder tool and gets its
// arguments), from the environment variable SCRIPTED_CHILD_STEPS, one step
// per line.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case '0':
            out += '\0';
            break;
        case 'x':
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
            break;
        default:
            out += c;
        }
    }
    return out;
}

void WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

void WriteFile(const std::string& path, const std::string& data) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        WriteAll(fd, data);
        close(fd);
    }
}

bool IsStep(const std::string& arg) {
    return arg == "hang" || arg == "noterm" || arg == "closeout" || arg == "stop" ||
           arg == "drain" ||
           (arg.size() > 1 && arg.find(':') != std::string::npos && arg.find(':') <= 4 &&
            arg[0] != '/' && arg[0] != '-');
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> steps;
    if (argc > 1 && IsStep(argv[1])) {
        steps.assign(argv + 1, argv + argc);
    } else if (const char* env = std::getenv("SCRIPTED_CHILD_STEPS")) {
        std::istringstream lines(env);
        for (std::string line; std::getline(lines, line);)
            steps.push_back(line);
    }
    for (const std::string& step : steps) {
        const std::size_t colon = step.find(':');
        const std::string op = step.substr(0, colon);
        const std::string arg = colon == std::string::npos ? "" : step.substr(colon + 1);
        if (op == "w") {
            WriteAll(STDOUT_FILENO, Unescape(arg));
        } else if (op == "e") {
            WriteAll(STDERR_FILENO, Unescape(arg));
        } else if (op == "s") {
            usleep(static_cast<useconds_t>(std::atoi(arg.c_str())) * 1000);
        } else if (op == "busy") {
            const auto end = std::chrono::steady_clock::now() +
                             std::chrono::milliseconds(std::atoi(arg.c_str()));
            volatile unsigned long spin = 0;
            while (std::chrono::steady_clock::now() < end)
                spin = spin + 1;
        } else if (op == "poll") {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            WriteFile(arg, poll(&input, 1, 0) > 0 && (input.revents & POLLIN) ? "data" : "empty");
        } else if (op == "in") {
            std::string got;
            char buffer[32];
            while (true) {
                pollfd input{STDIN_FILENO, POLLIN, 0};
                if (poll(&input, 1, 500) <= 0)
                    break;
                const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                got.append(buffer, static_cast<std::size_t>(n));
            }
            WriteFile(arg, got);
        } else if (op == "mark") {
            WriteFile(arg, arg + " reached");
        } else if (op == "drain") {
            // A pipe answers FIONREAD on its writing end too: the bytes not
            // yet read. No deadline: the test's own limit ends a stuck run.
            int unread = 1;
            while (ioctl(STDOUT_FILENO, FIONREAD, &unread) == 0 && unread > 0)
                usleep(1000);
        } else if (op == "deaf") {
            const int fd = open(arg.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            char buffer[64];
            ssize_t n;
            while ((n = read(STDIN_FILENO, buffer, sizeof buffer)) != 0) {
                if (n > 0 && fd >= 0)
                    WriteAll(fd, std::string(buffer, static_cast<std::size_t>(n)));
            }
            while (true)
                pause();
        } else if (op == "hang") {
            while (true)
                pause();
        } else if (op == "closeout") {
            close(STDOUT_FILENO);
            close(STDERR_FILENO);
        } else if (op == "noterm") {
            for (int s : {SIGTERM, SIGINT, SIGHUP})
                signal(s, SIG_IGN);
        } else if (op == "stop") {
            raise(SIGSTOP);
        } else if (op == "x") {
            return std::atoi(arg.c_str());
        }
    }
    return 0;
}
