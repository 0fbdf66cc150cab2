#pragma once

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A private Xvfb server for one test on a display number the server picks
// itself, killed and reaped when the object goes. The screen is given as
// WIDTHxHEIGHTxDEPTH; it has 96 dots per inch, the desktop's usual density.
class XvfbServer {
public:
    explicit XvfbServer(const std::string& screen = "320x240x24") {
        std::vector<std::string> args = {"Xvfb", "-nolisten", "tcp",  "-screen",
                                         "0",    screen,      "-dpi", "96"};
        int fds[2];
        if (pipe(fds) != 0)
            return;
        args.push_back("-displayfd");
        args.push_back(std::to_string(fds[1]));
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDERR_FILENO);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return;
        }
        // The server writes its display number once it accepts connections.
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            m_name = ":" + number;
    }
    ~XvfbServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Started() const { return !m_name.empty(); }
    const char* Name() const { return m_name.c_str(); }

private:
    pid_t m_pid = -1;
    std::string m_name;
};
