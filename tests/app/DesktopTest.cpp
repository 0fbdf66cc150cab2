// The real converter on a desktop with a window manager, with and without a
// notification area, driven with the mouse and keyboard as a user drives it.

#include "AppTestSupport.h"
#include "DialogUnits.h"
#include "MediaSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>
#include <filesystem>
#include <fstream>

// Xlib's macros clash with Qt's names, so it comes last.
#include "DesktopHarness.h"

namespace {

namespace fs = std::filesystem;

constexpr char kTitle[] = "Quorvel Video Converter";
// Long enough that the batch is still converting after the window has been
// closed and minimised.
constexpr int kPieceSeconds = 30;
constexpr int kPieces = 24;
constexpr double kClipSeconds = kPieceSeconds * kPieces;

// The converter's program folder, copied so that the settings, the trace and
// the script it writes there stay out of the build's own folder.
void CopyProgramFolder(const std::string& to) {
    for (const char* name :
         {"VideoConverterApp", "ave", "LightBlue.smf", "version.ini", "quorvelvidoeconverter.html"})
        fs::copy_file(std::string(QVC_PROGRAM_FOLDER) + name, to + name,
                      fs::copy_options::overwrite_existing);
}

// A desktop opener for folders that notes what it was asked to open, found
// by xdg-open the way it finds a file manager.
std::vector<std::string> FolderOpenerEnvironment(const TempDir& home) {
    const std::string data = home.File("data");
    const std::string config = home.File("config");
    fs::create_directories(data + "/applications");
    fs::create_directories(config);
    const std::string recorder = home.File("record-open");
    WriteFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + home.File("opened") + "'\n");
    fs::permissions(recorder, fs::perms::owner_all);
    WriteFile(data + "/applications/qvc-folder-recorder.desktop",
              "[Desktop Entry]\nType=Application\nName=Folder recorder\nExec=" + recorder +
                  " %f\nMimeType=inode/directory;\nNoDisplay=true\n");
    WriteFile(config + "/mimeapps.list",
              "[Default Applications]\ninode/directory=qvc-folder-recorder.desktop\n");
    fs::create_directories(home.File("runtime"));
    fs::permissions(home.File("runtime"), fs::perms::owner_all);
    return {"HOME=" + home.Path().string(),
            "XDG_CONFIG_HOME=" + config,
            "XDG_DATA_HOME=" + data,
            "XDG_DATA_DIRS=" + data + ":/usr/local/share:/usr/share",
            "XDG_RUNTIME_DIR=" + home.File("runtime"),
            "XDG_CURRENT_DESKTOP=",
            "BROWSER="};
}

std::string Describe(const std::vector<XWindowFacts>& windows) {
    std::string text;
    for (const XWindowFacts& w : windows)
        text += "\n  " + std::to_string(w.id) + " \"" + w.title + "\"" +
                (w.viewable ? " shown" : " not shown") + (w.overrideRedirect ? " unmanaged" : "") +
                (w.embedded ? " embedded" : "");
    return text;
}

bool IsEncoder(int pid) {
    const std::string name = ReadFile("/proc/" + std::to_string(pid) + "/comm");
    return name.rfind("ave", 0) == 0 || name.rfind("ffmpeg", 0) == 0;
}

bool EncoderRunning() {
    for (int pid : DescendantProcesses())
        if (IsEncoder(pid))
            return true;
    return false;
}

class ConverterOnDesktop : public ::testing::TestWithParam<bool> {
protected:
    bool WithTray() const { return GetParam(); }

    void SetUp() override {
        m_session = std::make_unique<DesktopHarness>(WithTray());
        ASSERT_TRUE(m_session->Ready()) << m_session->Error();
        CopyProgramFolder(m_program.Folder());
        WriteFile(m_program.File("config.ini"), "[Config]\nOutput=" + m_output.Folder() + "\n");
        // The long clip is a short one repeated, which ffmpeg copies quickly.
        ASSERT_TRUE(
            MakeVideo(m_media.File("piece.avi"), kPieceSeconds, 320, 240, "-c:v mpeg4 -c:a mp3"));
        ASSERT_TRUE(MakeClip(m_media.File("long clip.avi"),
                             "-stream_loop " + std::to_string(kPieces - 1) + " -i '" +
                                 m_media.File("piece.avi") + "'",
                             "-c copy"));
        std::vector<std::string> env = m_session->Environment();
        for (const std::string& e : FolderOpenerEnvironment(m_home))
            env.push_back(e);
        ASSERT_TRUE(m_app.Start({m_program.File("VideoConverterApp")}, env, m_home.File("log")));
    }
    void TearDown() override {
        if (HasFailure())
            std::cerr << "program output:\n" << ReadFile(m_home.File("log"));
        m_app.Stop();
    }

    std::vector<XWindowFacts> Windows() { return m_session->WindowsOf(m_app.Pid()); }
    // A shown window of the program, other than the main window, with this
    // title (any title when empty) and of the given kind.
    std::optional<XWindowFacts> Other(const std::string& title, bool overrideRedirect) {
        for (const XWindowFacts& w : Windows())
            if (w.viewable && !w.embedded && w.id != m_main &&
                w.overrideRedirect == overrideRedirect && (title.empty() || w.title == title))
                return w;
        return std::nullopt;
    }
    std::optional<XWindowFacts> TrayIcon() {
        for (const XWindowFacts& w : Windows())
            if (w.viewable && w.embedded)
                return w;
        return std::nullopt;
    }
    bool Wait(const std::function<bool()>& done, double seconds = 20) {
        return PollUntil(done, seconds);
    }
    bool MainShown() { return m_session->Viewable(m_main) && m_session->WmState(m_main) == 1; }
    // Hidden to the tray, or minimised where there is no tray to come back from.
    bool MainPutAway() {
        return WithTray() ? !m_session->Viewable(m_main) && m_session->WmState(m_main) == 0
                          : m_session->WmState(m_main) == 3;
    }
    void BringBack() {
        if (WithTray()) {
            auto icon = TrayIcon();
            ASSERT_TRUE(icon) << "no tray icon";
            m_session->Click(icon->geometry.CentreX(), icon->geometry.CentreY(), 1);
        } else {
            m_session->Activate(m_main);
        }
        ASSERT_TRUE(Wait([&] { return MainShown(); })) << "the window did not come back";
    }
    // The centre of a control of the main window, from its place in dialog
    // units and the base units the window's own size reveals.
    QPoint ControlCentre(const DluRect& rect) {
        const ScreenRect window = m_session->Geometry(m_main);
        const int charWidth = static_cast<int>(std::lround(window.width * 4.0 / 389));
        const int charHeight = static_cast<int>(std::lround(window.height * 8.0 / 284));
        const DialogUnits units(charWidth, charHeight);
        EXPECT_EQ(units.ToPixels(389, 284), QSize(window.width, window.height))
            << "the window is not sized in dialog units";
        return QPoint(window.x, window.y) + units.ToPixels(rect).center();
    }
    void Click(QPoint at, int button = 1) { m_session->Click(at.x(), at.y(), button); }
    void SaveScreen(const char* name) {
        EXPECT_TRUE(m_session->Screenshot().ToQImage().save(QString(QVC_SCREENSHOT_FOLDER) + name));
    }
    // Gives the window the focus and waits until the window manager has.
    void Focus(Window window) {
        EXPECT_TRUE(m_session->Focus(window)) << "window " << window << " did not get the focus";
    }
    // What the batch has written so far.
    std::uintmax_t OutputBytes() {
        std::uintmax_t bytes = 0;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(m_output.Path(), ignored))
            bytes += entry.file_size(ignored);
        return bytes;
    }

    void ShowsTheMainWindow() {
        ASSERT_TRUE(Wait([&] {
            for (const XWindowFacts& w : Windows())
                if (w.viewable && !w.overrideRedirect && !w.embedded && w.title == kTitle) {
                    m_main = w.id;
                    return true;
                }
            return false;
        })) << "the main window did not appear; the program "
            << (m_app.Running() ? "runs" : "has ended") << "; its windows:" << Describe(Windows());
        if (WithTray()) {
            ASSERT_TRUE(Wait([&] { return TrayIcon().has_value(); })) << "no tray icon";
        }
    }

    void AddsTheClipThroughTheFileDialog() {
        Focus(m_main);
        // Add comes on once the panel has been filled, a moment after the
        // window shows; until then a click does nothing, so it is repeated
        // until the file dialog opens.
        std::optional<XWindowFacts> chooser;
        ASSERT_TRUE(Wait([&] {
            Click(ControlCentre({366, 13, 21, 19}));
            return Wait([&] { return (chooser = Other("", false)).has_value(); }, 2);
        })) << "the file dialog did not open";
        Focus(chooser->id);
        m_session->Type(m_media.File("long clip.avi"));
        // The first Enter may only close the name completer.
        for (int attempt = 0; attempt < 3 && m_session->Viewable(chooser->id); ++attempt) {
            m_session->Key("Return");
            Wait([&] { return !m_session->Viewable(chooser->id); }, 3);
        }
        ASSERT_FALSE(m_session->Viewable(chooser->id)) << "the file dialog did not take the path";
    }

    void StartsTheBatch() {
        // The clip reaches the list after it has been probed; Convert with
        // an empty list has nothing to start, and Convert during a batch is
        // ignored, so it is pressed until the encoder runs.
        ASSERT_TRUE(Wait(
            [&] {
                Click(ControlCentre({366, 64, 21, 19}));
                return Wait([] { return EncoderRunning(); }, 3);
            },
            30))
            << "the batch did not start";
    }

    // The program and its batch go on: the output keeps growing.
    void KeepsRunning(const char* after) {
        const std::uintmax_t before = OutputBytes();
        EXPECT_TRUE(Wait([&] { return OutputBytes() > before || !m_app.Running(); }, 30))
            << "the batch stopped writing after " << after;
        EXPECT_TRUE(m_app.Running()) << "the program ended after " << after;
        EXPECT_TRUE(EncoderRunning()) << "the batch ended after " << after;
    }

    std::unique_ptr<DesktopHarness> m_session;
    TempDir m_program;
    TempDir m_output;
    TempDir m_media;
    TempDir m_home;
    TestProcess m_app;
    Window m_main = 0;
};

} // namespace

TEST_P(ConverterOnDesktop, CloseAndMinimiseKeepTheBatchGoingUntilExit) {
    ASSERT_NO_FATAL_FAILURE(ShowsTheMainWindow());
    SaveScreen(WithTray() ? "desktop-tray-idle.png" : "desktop-notray-idle.png");
    ASSERT_NO_FATAL_FAILURE(AddsTheClipThroughTheFileDialog());
    ASSERT_NO_FATAL_FAILURE(StartsTheBatch());

    // The close box puts the window away; the program and its batch go on.
    m_session->RequestClose(m_main);
    EXPECT_TRUE(Wait([&] { return MainPutAway(); })) << "the close box did not put the window away";
    KeepsRunning("the close box");

    ASSERT_NO_FATAL_FAILURE(BringBack());
    SaveScreen(WithTray() ? "desktop-tray-batch.png" : "desktop-notray-batch.png");
    if (WithTray()) {
        // Resting the mouse on the icon shows its tip, which follows the batch.
        const ScreenRect icon = TrayIcon()->geometry;
        m_session->MoveMouse(10, 300);
        m_session->MoveMouse(icon.CentreX() - 2, icon.CentreY() - 2);
        m_session->MoveMouse(icon.CentreX(), icon.CentreY());
        EXPECT_TRUE(Wait([&] { return Other("", true).has_value(); }, 10))
            << "no tip over the tray icon";
        SaveScreen("desktop-tray-tip.png");
        m_session->MoveMouse(10, 300);
    }

    // So does the minimise box.
    m_session->Iconify(m_main);
    EXPECT_TRUE(Wait([&] { return MainPutAway(); })) << "minimising did not put the window away";
    KeepsRunning("the minimise box");

    // The batch runs to its end and says so.
    std::optional<XWindowFacts> done;
    ASSERT_TRUE(Wait([&] { return (done = Other("Info", false)) || !m_app.Running(); }, 420));
    ASSERT_TRUE(m_app.Running()) << "the program ended before the batch did";
    ASSERT_TRUE(done);
    const auto outputs = std::vector<fs::directory_entry>(fs::directory_iterator(m_output.Path()),
                                                          fs::directory_iterator());
    ASSERT_EQ(outputs.size(), 1u);
    const MediaFacts made = ProbeMedia(outputs[0].path().string());
    EXPECT_TRUE(made.opened);
    EXPECT_NEAR(made.duration, ProbeMedia(m_media.File("long clip.avi")).duration, 1.0)
        << "the output is not the whole clip";
    Focus(done->id);
    m_session->Key("Return");
    ASSERT_TRUE(Wait([&] { return !m_session->Viewable(done->id); }));

    if (WithTray()) {
        // The icon's menu holds the About item, and it opens the About box.
        auto icon = TrayIcon();
        ASSERT_TRUE(icon);
        m_session->Click(icon->geometry.CentreX(), icon->geometry.CentreY(), 3);
        std::optional<XWindowFacts> menu;
        ASSERT_TRUE(Wait([&] { return (menu = Other("", true)).has_value(); }, 10))
            << "the tray menu did not open";
        SaveScreen("desktop-tray-menu.png");
        m_session->Click(menu->geometry.CentreX(), menu->geometry.CentreY());
        std::optional<XWindowFacts> about;
        ASSERT_TRUE(Wait([&] { return (about = Other(kTitle, false)).has_value(); }, 10))
            << "the menu's item did not open the About box";
        Focus(about->id);
        m_session->Key("Escape");
        ASSERT_TRUE(Wait([&] { return !m_session->Viewable(about->id); }));
        EXPECT_TRUE(m_app.Running());
    }

    // Back in view, Escape ends the program the ordinary way.
    if (!MainShown()) {
        ASSERT_NO_FATAL_FAILURE(BringBack());
    }
    Focus(m_main);
    m_session->Key("Escape");
    EXPECT_EQ(m_app.WaitForExit(30), std::optional<int>(0));
    const std::string trace = ReadFile(m_program.File("trace"));
    EXPECT_NE(trace.rfind("\r\nQuorvel Video ConverterV3 stop\r\n"), std::string::npos);
    EXPECT_FALSE(EncoderRunning());
}

// A desktop whose notification area starts after the program and ends
// before it: a panel started late, restarted or crashed.
class PanelStartedLater : public ConverterOnDesktop {};

TEST_P(PanelStartedLater, GetsTheIconAndTheWindowHidesToItUntilItGoes) {
    ASSERT_NO_FATAL_FAILURE(ShowsTheMainWindow());
    ASSERT_FALSE(TrayIcon()) << "an icon without a notification area";
    ASSERT_TRUE(m_session->StartNotificationArea()) << m_session->Error();
    ASSERT_TRUE(Wait([&] { return TrayIcon().has_value(); }, 10))
        << "the notification area that came later got no icon";

    // Now the close box hides the window, and the icon brings it back.
    m_session->RequestClose(m_main);
    EXPECT_TRUE(Wait([&] {
        return !m_session->Viewable(m_main) && m_session->WmState(m_main) == 0;
    })) << "the close box did not hide the window";
    ASSERT_TRUE(TrayIcon());
    m_session->Click(TrayIcon()->geometry.CentreX(), TrayIcon()->geometry.CentreY(), 1);
    ASSERT_TRUE(Wait([&] { return MainShown(); })) << "the icon did not bring the window back";

    // Hidden again, the window comes back by itself when the panel goes.
    m_session->RequestClose(m_main);
    ASSERT_TRUE(Wait([&] { return !m_session->Viewable(m_main); }));
    ASSERT_TRUE(m_session->StopNotificationArea());
    EXPECT_TRUE(Wait([&] { return MainShown(); }, 10))
        << "the window stayed hidden after the notification area went";

    Focus(m_main);
    m_session->Key("Escape");
    EXPECT_EQ(m_app.WaitForExit(30), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Desktops, PanelStartedLater, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return "NoneAtStart"; });

INSTANTIATE_TEST_SUITE_P(Desktops, ConverterOnDesktop, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& desktop) {
                             return desktop.param ? "WithNotificationArea"
                                                  : "WithoutNotificationArea";
                         });
