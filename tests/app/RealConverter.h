#pragma once

// The converter as a user meets it: the built program, started from a program
// folder of its own, on a private X server with a window manager, driven with
// the keyboard through xdotool.

#include "MediaSupport.h"
#include "TempDir.h"
#include "XvfbServer.h"
#include "platform/Process.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A display with a window manager, as a desktop session has.
class RealDesktop {
public:
    RealDesktop() : m_server("1024x768x24") {
        if (!m_server.Started())
            return;
        platform::SpawnOptions options;
        options.argv = {"env", std::string("DISPLAY=") + m_server.Name(), "openbox"};
        options.input = platform::ChildStream::Null;
        options.output = platform::ChildStream::Null;
        options.error = platform::ChildStream::Null;
        m_windowManager.Start(options);
    }
    bool Started() const { return m_server.Started() && m_windowManager.Running(); }
    const char* Display() const { return m_server.Name(); }

    // Runs xdotool with the arguments; answers its output, nothing when it failed.
    std::optional<std::string> Tool(const std::vector<std::string>& arguments) const {
        platform::SpawnOptions options;
        options.argv = {"env", std::string("DISPLAY=") + Display(), "xdotool"};
        options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
        options.input = platform::ChildStream::Null;
        options.output = platform::ChildStream::Pipe;
        options.error = platform::ChildStream::Null;
        platform::Process tool;
        if (tool.Start(options))
            return std::nullopt;
        std::string out;
        char buffer[256];
        ssize_t n;
        while ((n = tool.ReadOutput(buffer)) > 0)
            out.append(buffer, static_cast<std::size_t>(n));
        if (!tool.Wait().Success())
            return std::nullopt;
        return out;
    }

private:
    XvfbServer m_server;
    platform::Process m_windowManager;
};

// One converter program in a program folder of its own (a copy: the program
// finds its folder through its own file), started in a working folder.
class RealConverter {
public:
    // Several converters may share one program folder.
    explicit RealConverter(const RealDesktop& desktop, std::string programFolder)
        : m_desktop(desktop), m_folder(std::move(programFolder)) {}

    // Copies the built program and its files into folder.
    static void MakeProgramFolder(const std::string& folder) {
        for (const char* name : {"VideoConverterApp", "ave", "LightBlue.smf", "version.ini",
                                 "quorvelvidoeconverter.html"})
            std::filesystem::copy_file(std::string(QVC_PROGRAM_FOLDER) + name, folder + "/" + name,
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // Starts the program in workingFolder, where its open-file dialog starts,
    // and waits for its window. Answers whether the window came up.
    // pathFirst, when given, is searched before PATH: a folder with a
    // recording desktop opener, say.
    bool Start(const std::string& workingFolder, const std::string& pathFirst = {}) {
        platform::SpawnOptions options;
        // The test itself runs on the offscreen platform; the program must not.
        options.argv = {"env", "-u", "QT_QPA_PLATFORM", "-u", "QT_QPA_PLATFORMTHEME"};
        options.argv.push_back(std::string("DISPLAY=") + m_desktop.Display());
        if (!pathFirst.empty()) {
            const char* path = std::getenv("PATH");
            options.argv.push_back("PATH=" + pathFirst + ":" +
                                   (path != nullptr ? path : "/usr/bin:/bin"));
        }
        options.argv.push_back(m_folder + "/VideoConverterApp");
        options.workingDirectory = workingFolder;
        options.input = platform::ChildStream::Null;
        options.output = platform::ChildStream::Null;
        options.error = platform::ChildStream::Null;
        if (m_process.Start(options))
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::optional<std::string> found =
                m_desktop.Tool({"search", "--all", "--onlyvisible", "--pid", std::to_string(Pid()),
                                "--name", "^Quorvel Video Converter$"});
            if (found && !found->empty()) {
                m_window = found->substr(0, found->find('\n'));
                // The panel is filled and the buttons enabled by a thread of
                // its own, right after the window shows.
                std::this_thread::sleep_for(std::chrono::seconds(2));
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    // The program's own pid (below the env that started it, which execs it).
    int Pid() const { return m_process.Pid(); }

    // Keys to the converter's window.
    bool Keys(const std::vector<std::string>& keys) const {
        std::vector<std::string> arguments = {"windowactivate",   "--sync",  m_window, "key",
                                              "--clearmodifiers", "--delay", "150"};
        arguments.insert(arguments.end(), keys.begin(), keys.end());
        return m_desktop.Tool(arguments).has_value();
    }

    // Add (the first button after the list), the names typed into the
    // open-file dialog, which starts in the working folder.
    bool AddFiles(const std::vector<std::string>& names) {
        if (!Keys({"Tab", "space"}))
            return false;
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::string typed;
        for (const std::string& name : names)
            typed += "\"" + name + "\" ";
        if (!m_desktop.Tool({"type", "--delay", "5", typed}))
            return false;
        if (!m_desktop.Tool({"key", "Return"}))
            return false;
        // Probing the files takes a moment per file.
        std::this_thread::sleep_for(std::chrono::milliseconds(500 + 150 * names.size()));
        return true;
    }

    // Convert: two buttons after Add, where the focus is after adding.
    bool Convert() { return Keys({"Tab", "Tab", "space"}); }

    // Whether the program has ended; its exit status then.
    std::optional<platform::ExitStatus> WaitForEnd(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (const auto status = m_process.TryWait())
                return status;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }
    bool Signal(int signal) { return m_process.Kill(signal); }
    bool Running() const { return m_process.Running(); }

private:
    const RealDesktop& m_desktop;
    std::string m_folder;
    platform::Process m_process;
    std::string m_window;
};
