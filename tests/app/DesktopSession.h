#pragma once

// A desktop for tests that meet the real programs the way a user does: a
// private X server with a window manager (openbox) and, when asked, a
// notification area (trayer); programs started on it with their own
// environment; the windows they show read back through Xlib; the mouse and
// keyboard driven through xdotool.

#include "XvfbServer.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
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

extern char** environ;

// Waits, without an event loop, until done() holds or the time is up.
inline bool PollUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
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

struct XWindowFacts {
    Window id = 0;
    std::string title;
    bool viewable = false;
    bool overrideRedirect = false;
    bool embedded = false; // inside another program's window: a notification-area icon
    QRect geometry;        // in root coordinates
};

class DesktopSession {
public:
    explicit DesktopSession(bool notificationArea) : m_server("1024x768x24") {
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
        if (!m_windowManager.Start({"openbox", "--sm-disable"}, Environment()) ||
            !PollUntil([&] { return HasRootProperty("_NET_SUPPORTING_WM_CHECK"); }, 20)) {
            m_error = "openbox did not start";
            return;
        }
        if (notificationArea && !StartNotificationArea())
            return;
        m_ready = true;
    }
    ~DesktopSession() {
        m_panel.Stop();
        m_windowManager.Stop();
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // A panel with a notification area (trayer), as one started after the
    // programs on the desktop.
    bool StartNotificationArea() {
        if (!m_panel.Start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                            "--width", "120", "--height", "24", "--SetDockType", "true",
                            "--transparent", "false"},
                           Environment()) ||
            !PollUntil([&] { return TrayOwner() != None; }, 20)) {
            m_error = "trayer did not start";
            return false;
        }
        return true;
    }

    // The panel ends, or crashes.
    void StopNotificationArea() { m_panel.Stop(); }

    bool Ready() const { return m_ready; }
    const std::string& Error() const { return m_error; }
    const char* Name() const { return m_server.Name(); }

    // What a program started on this desktop sees instead of the test's own
    // offscreen settings.
    std::vector<std::string> Environment() const {
        return {std::string("DISPLAY=") + m_server.Name(), "QT_QPA_PLATFORM=xcb",
                "QT_QPA_PLATFORMTHEME=", "QT_SCALE_FACTOR=", "WAYLAND_DISPLAY="};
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
    QRect Geometry(Window window) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(m_display, window, &attributes) == 0)
            return {};
        int x = 0;
        int y = 0;
        Window child;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y,
                              &child);
        return QRect(x, y, attributes.width, attributes.height);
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

    bool Click(QPoint at, int button = 1) {
        return XDoTool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y())) &&
               Pause(0.3) && XDoTool("click " + std::to_string(button));
    }
    bool MoveMouse(QPoint at) {
        return XDoTool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()));
    }
    bool Type(const std::string& text) { return XDoTool("type --delay 15 '" + text + "'"); }
    bool Key(const std::string& keys) { return XDoTool("key " + keys); }

    // The whole screen as it is now.
    QImage Screenshot() {
        const Window root = DefaultRootWindow(m_display);
        XWindowAttributes attributes;
        XGetWindowAttributes(m_display, root, &attributes);
        XImage* shot = XGetImage(m_display, root, 0, 0, static_cast<unsigned>(attributes.width),
                                 static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (shot == nullptr)
            return {};
        QImage image(attributes.width, attributes.height, QImage::Format_RGB32);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
                image.setPixel(x, y, static_cast<QRgb>(XGetPixel(shot, x, y)) | 0xff000000u);
        XDestroyImage(shot);
        return image;
    }

private:
    static bool Pause(double seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
        return true;
    }
    bool XDoTool(const std::string& arguments) {
        const std::string command = std::string("DISPLAY=") + m_server.Name() + " xdotool " +
                                    arguments + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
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
    Display* m_display = nullptr;
    TestProcess m_windowManager;
    TestProcess m_panel;
    bool m_ready = false;
    std::string m_error;
};
