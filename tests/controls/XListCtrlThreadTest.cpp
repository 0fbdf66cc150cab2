// A conversion worker drives the list from its own thread while the GUI thread
// runs its event loop, as a batch does.

#include "XListTestSupport.h"

#include <gtest/gtest.h>

#include <QScreen>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace listtest;

namespace {

// How wide the bar is on the screen right now: highlight pixels along the
// bottom line of the cell's progress area, read from what the window last
// showed rather than from a fresh paint.
int BarWidthOnScreen(CXListCtrl& list, int row) {
    const QRect cell = list.GetCellRect(row, 3);
    const QPoint origin = list.viewport()->mapTo(list.window(), QPoint(0, 0));
    const QImage screen = list.screen()
                              ->grabWindow(list.window()->winId())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    const int y = origin.y() + cell.top() + cell.height() - 2;
    const int left = origin.x() + cell.left() + 3;
    const int right = origin.x() + cell.left() + cell.width() - 2;
    const QRgb highlight = list.palette().color(QPalette::Highlight).rgb();
    int width = 0;
    while (left + width < right && screen.pixel(left + width, y) == highlight)
        ++width;
    return width;
}

TEST(XListCtrlThread, AWorkerDrivesProgressAndReadsTicks) {
    QWidget window;
    window.resize(660, 240);
    CXListCtrl& list = *new CXListCtrl(&window); // owned by the window
    list.setGeometry(10, 10, 640, 220);
    AddConverterColumns(list);
    for (const char* name : {"a.avi", "b.avi", "c.avi"})
        AddFile(list, QString::fromUtf8(name), QStringLiteral("00:00:10"));
    list.SetCellCheck(1, 0, 0);
    Show(window);
    ASSERT_FALSE(list.screen()->grabWindow(list.window()->winId()).isNull());
    const QRect cell = list.GetCellRect(0, 3);
    const int areaWidth = cell.width() - 5;

    // What the worker saw, read after it has ended.
    std::vector<int> checks;
    std::vector<int> results;
    std::vector<std::pair<int, int>> bars; // expected, on screen
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int row = 0; row < 3; ++row) {
            checks.push_back(list.GetCellCheck(row, 0));
            if (checks.back() == 0)
                continue;
            results.push_back(list.ShowCellProgress(row, 3, true));
            for (const int percent : {0, 10, 37, 50, 99, 100, 120}) {
                results.push_back(list.SetCellProgress(row, 3, percent));
                const int onScreen = list.OnGuiThread([&] { return BarWidthOnScreen(list, row); });
                bars.emplace_back(areaWidth * std::min(percent, 100) / 100, onScreen);
            }
        }
        results.push_back(list.SetCellProgress(7, 3, 50));
        results.push_back(list.GetCellCheck(0, 9));
        done = true;
    });
    // Meanwhile the GUI thread hands over the worker's calls, and nothing
    // else: the window's own deferred repaints wait, so whatever the screen
    // shows was painted by the calls.
    while (!done) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    worker.join();

    EXPECT_EQ(checks, (std::vector<int>{1, 0, 1}));
    std::vector<int> expected(16, 1);
    expected.push_back(0);
    expected.push_back(-1);
    EXPECT_EQ(results, expected);
    for (const auto& [wanted, shown] : bars)
        EXPECT_EQ(shown, wanted);
    EXPECT_EQ(list.GetCellData(2, 3)->percent, 120);
    EXPECT_FALSE(list.GetCellData(1, 3)->showProgress);
}

TEST(XListCtrlThread, CallsFromTheGuiThreadRunDirectly) {
    // No event loop runs here: a call that waited for one would never return.
    CXListCtrl list;
    AddConverterColumns(list);
    const int row = AddFile(list, QStringLiteral("a.avi"), QStringLiteral("00:00:10"));
    EXPECT_EQ(list.ShowCellProgress(row, 3, true), 1);
    EXPECT_EQ(list.SetCellProgress(row, 3, 30), 1);
    EXPECT_EQ(list.GetCellData(row, 3)->percent, 30);
}

} // namespace
