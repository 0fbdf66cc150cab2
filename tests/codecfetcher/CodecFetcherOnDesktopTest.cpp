// The built CodecFetcher as a user meets it: started on a desktop with a
// window manager, its window found and looked at there, and Exit clicked
// with the mouse.

#include "DialogUnits.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

// Xlib's macros clash with Qt's names, so it comes last.
#include "DesktopHarness.h"

namespace {

// The dialog's size in dialog units, and where its Exit button sits.
constexpr int kDialogWidth = 286;
constexpr int kDialogHeight = 234;
constexpr DluRect kExitDlu{229, 202, 50, 25};
// The light blue of the skin beside the program.
constexpr std::uint32_t kSkinWindow = 0xffdceaf7u;

// How much of the rectangle shows the given colour, from 0 to 1.
double ShareOfColour(const ScreenImage& shot, const ScreenRect& area, std::uint32_t colour) {
    long matching = 0;
    long counted = 0;
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, shot.height); ++y)
        for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, shot.width); ++x) {
            ++counted;
            matching += shot.pixels[static_cast<std::size_t>(y) * shot.width + x] == colour;
        }
    return counted == 0 ? 0 : static_cast<double>(matching) / counted;
}

} // namespace

TEST(CodecFetcherOnDesktop, ShowsItsWindowAndExitEndsTheProgramCleanly) {
    DesktopHarness desktop;
    ASSERT_TRUE(desktop.Ready()) << desktop.Error();
    TempDir logs;
    TestProcess fetcher;
    ASSERT_TRUE(fetcher.Start({QVC_PROGRAM_FOLDER "CodecFetcher"}, desktop.Environment(),
                              logs.File("output")));
    struct ShowOutputOnFailure {
        const TempDir& logs;
        ~ShowOutputOnFailure() {
            if (testing::Test::HasFailure())
                std::cerr << "program output:\n" << ReadFile(logs.File("output"));
        }
    } showOutput{logs};

    std::vector<Window> windows;
    ASSERT_TRUE(PollUntil(
        [&] {
            windows = desktop.FindWindows(
                {"--onlyvisible", "--pid", std::to_string(fetcher.Pid()), "--name", "CodecMinder"});
            return !windows.empty() || !fetcher.Running();
        },
        30))
        << "no window appeared";
    ASSERT_EQ(windows.size(), 1u) << "the program ended without a window, or showed several";
    const Window window = windows.front();
    EXPECT_EQ(desktop.Title(window), "CodecMinder");
    // Managed by the window manager, as a normal window.
    EXPECT_TRUE(PollUntil([&] { return desktop.WmState(window) == 1; }, 10));

    // The window is in dialog units of its font; the size tells the units.
    const ScreenRect frame = desktop.Geometry(window);
    ASSERT_FALSE(frame.Empty());
    const DialogUnits units(static_cast<int>(std::lround(frame.width * 4.0 / kDialogWidth)),
                            static_cast<int>(std::lround(frame.height * 8.0 / kDialogHeight)));
    EXPECT_EQ(units.ToPixels(kDialogWidth, kDialogHeight), QSize(frame.width, frame.height))
        << "the window is not sized in dialog units";

    // Painted in the skin's colours once it has been drawn.
    ScreenImage shot;
    EXPECT_TRUE(PollUntil(
        [&] {
            shot = desktop.Screenshot();
            return ShareOfColour(shot, frame, kSkinWindow) > 0.3;
        },
        10))
        << "the window does not show the skin: " << ShareOfColour(shot, frame, kSkinWindow);
    EXPECT_TRUE(shot.ToQImage().save(QStringLiteral(QVC_SCREENSHOT_FOLDER) +
                                     QStringLiteral("codecfetcher-desktop.png")));

    const QRect exit = units.ToPixels(kExitDlu).translated(frame.x, frame.y);
    ASSERT_TRUE(desktop.Focus(window)) << "the window did not get the focus";
    ASSERT_TRUE(desktop.Click(exit.center().x(), exit.center().y()));
    EXPECT_EQ(fetcher.WaitForExit(30), std::optional<int>(0));
    EXPECT_TRUE(desktop.WindowsOf(fetcher.Pid()).empty());
}
