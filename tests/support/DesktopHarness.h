#pragma once

// A desktop for tests: a private X server (Xvfb) on a display number it picks
// itself, a window manager (openbox) and, when asked, a panel with a
// notification area (trayer). Each part is waited for by what shows it is
// ready, never by a pause: the window manager owns WM_S0 and has set
// _NET_SUPPORTING_WM_CHECK; the panel owns the tray selection and its window
// is on screen. Programs started on it get its environment; their windows are
// read back through Xlib and the mouse and keyboard driven through xdotool.
// Everything stops with the object, the panel first and the server last.
//
// Qt-free, so that engine tests without a QApplication can use it too; where
// Qt is linked, screenshots come as a QImage.

#include "Waiting.h"
#include "XvfbServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifdef QT_GUI_LIB
#include <QImage>
#endif

extern char** environ;

// Runs a program to its end and answers its standard output, or nothing when
// it could not run or failed.
inline std::optional<std::string> RunForOutput(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return std::nullopt;
    }
    std::string out;
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}

// A program a test starts, with the test's environment changed by the given
// NAME=value entries (an entry "NAME=" removes NAME). It dies with the test
// and is stopped and reaped when the object goes.
class TestProcess {
public:
    TestProcess() = default;
    ~TestProcess() { Stop(); }
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& changes,
               const std::string& output = "/dev/null") {
        std::vector<std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            bool replaced = false;
            for (const std::string& change : changes)
                replaced |=
                    text.compare(0, change.find('=') + 1, change, 0, change.find('=') + 1) == 0;
            if (!replaced)
                env.push_back(text);
        }
        for (const std::string& change : changes)
            if (change.back() != '=')
                env.push_back(change);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t parent = getpid();
        m_status.reset();
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (out >= 0) {
                dup2(out, STDOUT_FILENO);
                dup2(out, STDERR_FILENO);
            }
            const int in = open("/dev/null", O_RDONLY);
            dup2(in, STDIN_FILENO);
            execvpe(args[0], args.data(), envp.data());
            _exit(127);
        }
        return m_pid > 0;
    }

    pid_t Pid() const { return m_pid; }

    bool Running() {
        Reap(false);
        return m_pid > 0 && !m_status;
    }

    // The exit code, or 128 + the signal that ended it; nothing if it still
    // runs when the time is up.
    std::optional<int> WaitForExit(double seconds) {
        PollUntil([&] { return !Running(); }, seconds);
        if (!m_status)
            return std::nullopt;
        if (WIFEXITED(*m_status))
            return WEXITSTATUS(*m_status);
        return 128 + WTERMSIG(*m_status);
    }

    void Stop() {
        if (m_pid <= 0 || !Running())
            return;
        kill(m_pid, SIGTERM);
        if (!WaitForExit(5)) {
            kill(m_pid, SIGKILL);
            Reap(true);
        }
    }

private:
    void Reap(bool block) {
        if (m_pid <= 0 || m_status)
            return;
        int status = 0;
        if (waitpid(m_pid, &status, block ? 0 : WNOHANG) == m_pid)
            m_status = status;
    }

    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// A rectangle in root-window pixels.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int CentreX() const { return x + width / 2; }
    int CentreY() const { return y + height / 2; }
    bool Empty() const { return width <= 0 || height <= 0; }
};

struct XWindowFacts {
    Window id = 0;
    std::string title;
    bool viewable = false;
    bool overrideRedirect = false;
    bool embedded = false; // inside another program's window: a notification-area icon
    ScreenRect geometry;   // in root coordinates
};

// The screen's pixels as 0xAARRGGBB, row by row.
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
#ifdef QT_GUI_LIB
    QImage ToQImage() const {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, pixels[static_cast<std::size_t>(y) * width + x]);
        return image;
    }
#endif
};

struct DesktopOptions {
    // WIDTHxHEIGHTxDEPTH, at 96 dots per inch.
    std::string screen = "1024x768x24";
    bool windowManager = true;
    bool notificationArea = false;
};

class DesktopHarness {
public:
    explicit DesktopHarness(const DesktopOptions& options = {}) : m_server(options.screen) {
        if (!m_server.Started()) {
            m_error = "Xvfb did not start";
            return;
        }
        // Windows come and go while they are looked at; Xlib's own handler
        // would end the test at the first window that has just gone.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        m_display = XOpenDisplay(m_server.Name());
        if (m_display == nullptr) {
            m_error = "cannot open the test display";
            return;
        }
        if (options.windowManager && !StartWindowManager())
            return;
        if (options.notificationArea && !StartNotificationArea())
            return;
        m_ready = true;
    }
    explicit DesktopHarness(bool notificationArea)
        : DesktopHarness(DesktopOptions{"1024x768x24", true, notificationArea}) {}
    ~DesktopHarness() {
        m_panel.Stop();
        m_windowManager.Stop();
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }
    DesktopHarness(const DesktopHarness&) = delete;
    DesktopHarness& operator=(const DesktopHarness&) = delete;

    bool Ready() const { return m_ready; }
    // For callers that only ask whether the desktop is there.
    bool Started() const { return m_ready; }
    const std::string& Error() const { return m_error; }
    const char* Name() const { return m_server.Name(); }
    const char* DisplayName() const { return m_server.Name(); }
    ::Display* XDisplay() const { return m_display; }

    // What a program started on this desktop sees instead of the test's own
    // offscreen settings.
    std::vector<std::string> Environment() const {
        return {std::string("DISPLAY=") + m_server.Name(), "QT_QPA_PLATFORM=xcb",
                "QT_QPA_PLATFORMTHEME=", "QT_SCALE_FACTOR=", "WAYLAND_DISPLAY="};
    }

    // The panel with a notification area, as one started after the programs
    // on the desktop. Ready once it owns the tray selection and its window
    // is on screen.
    bool StartNotificationArea() {
        if (!m_panel.Start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                            "--width", "120", "--height", "24", "--SetDockType", "true",
                            "--transparent", "false"},
                           Environment())) {
            m_error = "trayer could not be started";
            return false;
        }
        if (!PollUntil(
                [&] {
                    return TrayOwner() != None &&
                           !FindWindows({"--onlyvisible", "--pid", std::to_string(m_panel.Pid())})
                                .empty();
                },
                20)) {
            m_error = m_panel.Running() ? "trayer did not show its notification area"
                                        : "trayer ended at start";
            return false;
        }
        return true;
    }
    // The panel ends, or crashes; answers once its notification area is gone.
    bool StopNotificationArea() {
        m_panel.Stop();
        return PollUntil([&] { return TrayOwner() == None; }, 20);
    }

    // Runs xdotool on this display; answers its output, nothing when it failed.
    std::optional<std::string> Tool(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv = {"env", std::string("DISPLAY=") + m_server.Name(),
                                         "xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunForOutput(argv);
    }
    // The windows `xdotool search` finds with these criteria.
    std::vector<Window> FindWindows(const std::vector<std::string>& criteria) const {
        std::vector<std::string> arguments = {"search"};
        arguments.insert(arguments.end(), criteria.begin(), criteria.end());
        std::vector<Window> found;
        if (const auto out = Tool(arguments)) {
            std::size_t from = 0;
            while (from < out->size()) {
                const std::size_t end = out->find('\n', from);
                const std::string line =
                    out->substr(from, end == std::string::npos ? std::string::npos : end - from);
                if (!line.empty())
                    found.push_back(static_cast<Window>(std::stoul(line)));
                if (end == std::string::npos)
                    break;
                from = end + 1;
            }
        }
        return found;
    }

    // Every window, at any depth, that the program with this process id made.
    std::vector<XWindowFacts> WindowsOf(pid_t pid) {
        std::vector<XWindowFacts> found;
        XSync(m_display, False);
        Walk(DefaultRootWindow(m_display), pid, false, found);
        return found;
    }

    // WM_STATE as the window manager set it: 0 withdrawn (or none), 1 normal,
    // 3 iconic.
    long WmState(Window window) {
        const std::vector<long> state = LongProperty(window, "WM_STATE", "WM_STATE");
        return state.empty() ? 0 : state[0];
    }
    bool Viewable(Window window) {
        XWindowAttributes attributes;
        XSync(m_display, False);
        return XGetWindowAttributes(m_display, window, &attributes) != 0 &&
               attributes.map_state == IsViewable;
    }
    ScreenRect Geometry(Window window) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(m_display, window, &attributes) == 0)
            return {};
        int x = 0;
        int y = 0;
        Window child;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y,
                              &child);
        return {x, y, attributes.width, attributes.height};
    }
    // The title the program gave the window (_NET_WM_NAME).
    std::string Title(Window window) {
        Atom actualType;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(m_display, window, Intern("_NET_WM_NAME"), 0, 256, False,
                               Intern("UTF8_STRING"), &actualType, &format, &count, &after,
                               &data) == Success &&
            data != nullptr) {
            title.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return title;
    }
    // The window that has the keyboard focus, as the window manager says.
    Window ActiveWindow() {
        const std::vector<long> active =
            LongProperty(DefaultRootWindow(m_display), "_NET_ACTIVE_WINDOW", "WINDOW");
        return active.empty() ? None : static_cast<Window>(active[0]);
    }

    // The close box, as the window manager reports it to the program.
    void RequestClose(Window window) {
        SendToRoot(window, "_NET_CLOSE_WINDOW", {CurrentTime, 2, 0, 0, 0});
    }
    // The minimise box.
    void Iconify(Window window) {
        XIconifyWindow(m_display, window, DefaultScreen(m_display));
        XFlush(m_display);
    }
    // What a task bar does to bring a window back.
    void Activate(Window window) {
        SendToRoot(window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0, 0, 0});
    }
    // Activates the window and answers once the window manager has given it
    // the focus.
    bool Focus(Window window, double seconds = 10) {
        Activate(window);
        return PollUntil([&] { return ActiveWindow() == window; }, seconds);
    }

    // Moves the pointer, waits until it is there, then clicks.
    bool Click(int x, int y, int button = 1) {
        return Tool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click",
                     std::to_string(button)})
            .has_value();
    }
    bool MoveMouse(int x, int y) {
        return Tool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}).has_value();
    }
    bool Type(const std::string& text) { return Tool({"type", "--delay", "15", text}).has_value(); }
    bool Key(const std::string& keys) { return Tool({"key", keys}).has_value(); }

    // The whole screen as it is now.
    ScreenImage Screenshot() {
        const Window root = DefaultRootWindow(m_display);
        XWindowAttributes attributes;
        XGetWindowAttributes(m_display, root, &attributes);
        XImage* shot = XGetImage(m_display, root, 0, 0, static_cast<unsigned>(attributes.width),
                                 static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        ScreenImage image;
        if (shot == nullptr)
            return image;
        image.width = attributes.width;
        image.height = attributes.height;
        image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
                image.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(shot, x, y)) |
                                       0xff000000u);
        XDestroyImage(shot);
        return image;
    }

private:
    bool StartWindowManager() {
        if (!m_windowManager.Start({"openbox", "--sm-disable"}, Environment())) {
            m_error = "openbox could not be started";
            return false;
        }
        // A window manager announces itself by owning WM_S<screen>; openbox
        // also names its check window on the root. Both mean it manages now.
        const std::string selection = "WM_S" + std::to_string(DefaultScreen(m_display));
        if (!PollUntil(
                [&] {
                    return XGetSelectionOwner(m_display, Intern(selection.c_str())) != None &&
                           HasRootProperty("_NET_SUPPORTING_WM_CHECK");
                },
                20)) {
            m_error = m_windowManager.Running() ? "openbox did not take the screen"
                                                : "openbox ended at start";
            return false;
        }
        return true;
    }
    Atom Intern(const char* name) { return XInternAtom(m_display, name, False); }
    bool HasRootProperty(const char* name) {
        return !LongProperty(DefaultRootWindow(m_display), name, nullptr).empty();
    }
    Window TrayOwner() {
        const std::string selection =
            "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(m_display));
        return XGetSelectionOwner(m_display, Intern(selection.c_str()));
    }
    std::vector<long> LongProperty(Window window, const char* name, const char* type) {
        Atom actualType;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<long> values;
        if (XGetWindowProperty(m_display, window, Intern(name), 0, 64, False,
                               type == nullptr ? AnyPropertyType : Intern(type), &actualType,
                               &format, &count, &after, &data) == Success &&
            data != nullptr) {
            if (format == 32)
                values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
            else if (count > 0)
                values.push_back(0);
            XFree(data);
        }
        return values;
    }
    // insideClient: an ancestor is a program's window (it has a class), not
    // just the window manager's frame.
    void Walk(Window window, pid_t pid, bool insideClient, std::vector<XWindowFacts>& found) {
        const std::vector<long> owner = LongProperty(window, "_NET_WM_PID", "CARDINAL");
        if (!owner.empty() && owner[0] == pid) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(m_display, window, &attributes) != 0) {
                XWindowFacts facts;
                facts.id = window;
                facts.title = Title(window);
                facts.viewable = attributes.map_state == IsViewable;
                facts.overrideRedirect = attributes.override_redirect != 0;
                facts.embedded = insideClient;
                facts.geometry = Geometry(window);
                found.push_back(facts);
            }
        }
        Window root;
        Window parent;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(m_display, window, &root, &parent, &children, &count) == 0)
            return;
        std::vector<Window> list(children, children + count);
        if (children != nullptr)
            XFree(children);
        const bool hasClass = window != DefaultRootWindow(m_display) &&
                              !LongProperty(window, "WM_CLASS", nullptr).empty();
        for (Window child : list)
            Walk(child, pid, insideClient || hasClass, found);
    }
    void SendToRoot(Window window, const char* message, std::vector<long> data) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = Intern(message);
        event.xclient.format = 32;
        for (std::size_t i = 0; i < data.size() && i < 5; ++i)
            event.xclient.data.l[i] = data[i];
        XSendEvent(m_display, DefaultRootWindow(m_display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(m_display);
    }

    XvfbServer m_server;
    ::Display* m_display = nullptr;
    TestProcess m_windowManager;
    TestProcess m_panel;
    bool m_ready = false;
    std::string m_error;
};
