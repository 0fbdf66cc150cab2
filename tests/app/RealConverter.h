#pragma once

// The converter as a user meets it: the built program, started from a program
// folder of its own, on a private X server with a window manager, driven with
// the keyboard through xdotool.

#include "DialogUnits.h"
#include "MediaSupport.h"
#include "TempDir.h"
#include "Waiting.h"
#include "platform/Process.h"

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Xlib's macros clash with Qt's names, so it comes last.
#include "DesktopHarness.h"

// A display with a window manager, as a desktop session has.
using RealDesktop = DesktopHarness;

// One converter program in a program folder of its own (a copy: the program
// finds its folder through its own file), started in a working folder.
class RealConverter {
public:
    // Several converters may share one program folder.
    explicit RealConverter(RealDesktop& desktop, std::string programFolder)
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
    // recording desktop opener, say. files are named on the command line, as
    // the desktop's "Open With" names them; the window adds them as rows.
    bool Start(const std::string& workingFolder, const std::string& pathFirst = {},
               const std::vector<std::string>& files = {}) {
        platform::SpawnOptions options;
        // The test itself runs on the offscreen platform; the program must not.
        options.argv = {"env", "-u", "QT_QPA_PLATFORM", "-u", "QT_QPA_PLATFORMTHEME"};
        options.argv.push_back(std::string("DISPLAY=") + m_desktop.DisplayName());
        if (!pathFirst.empty()) {
            const char* path = std::getenv("PATH");
            options.argv.push_back("PATH=" + pathFirst + ":" +
                                   (path != nullptr ? path : "/usr/bin:/bin"));
        }
        options.argv.push_back(m_folder + "/VideoConverterApp");
        options.argv.insert(options.argv.end(), files.begin(), files.end());
        options.workingDirectory = workingFolder;
        options.input = platform::ChildStream::Null;
        options.output = platform::ChildStream::Null;
        options.error = platform::ChildStream::Null;
        if (m_process.Start(options))
            return false;
        return PollUntil(
            [&] {
                const std::vector<Window> found =
                    m_desktop.FindWindows({"--all", "--onlyvisible", "--pid", std::to_string(Pid()),
                                           "--name", "^Quorvel Video Converter$"});
                if (found.empty())
                    return false;
                m_window = found.front();
                return true;
            },
            30);
    }

    // The program's own pid (below the env that started it, which execs it).
    int Pid() const { return m_process.Pid(); }

    // Add, clicked until the open-file dialog comes (the button is usable
    // once the panel is filled), the names typed into it; answers once the
    // dialog has gone.
    bool AddFiles(const std::vector<std::string>& names) {
        std::optional<Window> dialog;
        const bool opened = PollUntil(
            [&] {
                if (!ClickButton(kAddDlu))
                    return false;
                return PollUntil(
                    [&] {
                        dialog = OtherWindow();
                        return dialog.has_value();
                    },
                    3);
            },
            60);
        if (!opened || !m_desktop.Focus(*dialog))
            return false;
        std::string typed;
        for (const std::string& name : names)
            typed += "\"" + name + "\" ";
        if (!m_desktop.Tool({"type", "--delay", "5", typed}) || !m_desktop.Tool({"key", "Return"}))
            return false;
        return PollUntil([&] { return !OtherWindow().has_value(); }, 30);
    }

    // Convert, clicked until the encoder runs: it is usable once the files
    // are in. A batch of tiny files may be over before the encoder is seen;
    // a window of the program's coming up (its completion message) shows
    // that the click was taken too.
    bool Convert() {
        return PollUntil(
            [&] {
                return ClickButton(kConvertDlu) &&
                       PollUntil(
                           [&] {
                               return !DescendantsNamed("ave", Pid()).empty() ||
                                      OtherWindow().has_value();
                           },
                           3);
            },
            120);
    }

    // Stop, clicked once.
    bool Stop() { return ClickButton(kStopDlu); }

    // The main window's title, as the window manager shows it.
    std::string Title() { return m_desktop.Title(m_window); }
    // Where the main window lies on the screen.
    ScreenRect Frame() { return m_desktop.Geometry(m_window); }

    // Waits for a window of the program's other than its main window whose
    // title matches the pattern (xdotool's --name); nothing if none comes.
    std::optional<Window> WaitForWindow(const std::string& titlePattern, double seconds) {
        std::optional<Window> found;
        PollUntil(
            [&] {
                for (Window window :
                     m_desktop.FindWindows({"--all", "--onlyvisible", "--pid",
                                            std::to_string(Pid()), "--name", titlePattern})) {
                    if (window != m_window) {
                        found = window;
                        return true;
                    }
                }
                return false;
            },
            seconds);
        return found;
    }
    // Any window of the program's other than its main window, as it is now.
    std::optional<Window> OtherWindow() const {
        for (Window window : m_desktop.FindWindows(
                 {"--all", "--onlyvisible", "--pid", std::to_string(Pid()), "--name", "."})) {
            if (window != m_window)
                return window;
        }
        return std::nullopt;
    }

    // The "Width/Height" drop-down list in dialog units: the height of its
    // closed box, not of the list it opens.
    static constexpr DluRect kFrameSizeDlu{59, 217, 113, 12};

    // Opens one of the window's drop-down lists with the mouse, moves in it
    // with keys ("Home" for its first entry) and takes the entry with Return.
    bool ChooseInList(const DluRect& list, const std::string& keys) {
        return ClickButton(list) && m_desktop.Key(keys) && m_desktop.Key("Return");
    }

    // Whether the program has ended; its exit status then.
    std::optional<platform::ExitStatus> WaitForEnd(std::chrono::seconds limit) {
        std::optional<platform::ExitStatus> status;
        PollUntil(
            [&] {
                status = m_process.TryWait();
                return status.has_value();
            },
            static_cast<double>(limit.count()));
        return status;
    }
    bool Signal(int signal) { return m_process.Kill(signal); }
    bool Running() const { return m_process.Running(); }

private:
    // The window's size in dialog units and where its buttons sit.
    static constexpr int kDialogWidth = 389;
    static constexpr int kDialogHeight = 284;
    static constexpr DluRect kAddDlu{366, 13, 21, 19};
    static constexpr DluRect kConvertDlu{366, 64, 21, 19};
    static constexpr DluRect kStopDlu{366, 89, 21, 19};

    bool ClickButton(const DluRect& button) {
        const ScreenRect frame = m_desktop.Geometry(m_window);
        if (frame.Empty() || !m_desktop.Focus(m_window))
            return false;
        const int baseX = static_cast<int>(std::lround(frame.width * 4.0 / kDialogWidth));
        const int baseY = static_cast<int>(std::lround(frame.height * 8.0 / kDialogHeight));
        const int x = frame.x + (button.x + button.width / 2) * baseX / 4;
        const int y = frame.y + (button.y + button.height / 2) * baseY / 8;
        return m_desktop.Click(x, y);
    }

    RealDesktop& m_desktop;
    std::string m_folder;
    platform::Process m_process;
    Window m_window = 0;
};
