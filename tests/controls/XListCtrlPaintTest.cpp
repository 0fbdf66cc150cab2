// What the list and its header paint, read back from the pixels of a grab.

#include "XListTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace listtest;

namespace {

// The unfilled part of a progress track is this fixed grey, not a palette colour; black draws the
// inner edge of the frame and the tick.
const QColor kTrack(224, 224, 224);
const QColor kBlack(0, 0, 0);

// Fixture over MakeTwoFileList, shown on screen; Palette reads the list's colour for a role
// through Flat.
class XListCtrlPaint : public ::testing::Test {
protected:
    void SetUp() override {
        MakeTwoFileList(list);
        Show(list);
    }
    QColor Palette(QPalette::ColorRole role) const { return Flat(list, role); }

    CXListCtrl list;
};

// The progress frame of a cell, as the cell's rectangle places it.
struct Frame {
    // The frame starts one pixel in from the cell's left, ends one pixel before its last column
    // and spans its full height. The area starts two pixels further in, past the outline and the
    // inner edge. For a cell at x 300 and 100 wide, left is 301, right 398, the area starts at 303
    // and is 95 pixels wide.
    explicit Frame(const QRect& cell)
        : left(cell.left() + 1), top(cell.top()), right(cell.left() + cell.width() - 2),
          bottom(cell.top() + cell.height() - 1) {}
    int left, top, right, bottom;
    int AreaLeft() const { return left + 2; }
    int AreaWidth() const { return right - AreaLeft(); }
    int Middle() const { return (top + bottom) / 2; }
};

// At 0 no text is drawn; above 100, here 250, the bar fills the frame and stops there.
TEST_F(XListCtrlPaint, ProgressCellsShowFrameBarAndInvertedText) {
    struct Case {
        int percent;
        int barWidthPercent;
        bool text;
    };
    // Above 100 the value is kept but the bar stops at the frame.
    const Case cases[] = {{0, 0, false}, {50, 50, true}, {100, 100, true}, {250, 100, true}};
    const QColor highlight = Palette(QPalette::Highlight);
    const QColor back = Palette(QPalette::Base);
    const QColor text = Palette(QPalette::Text);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << "%");
        // Both calls return 1 when they take effect; progress is shown again and set on every
        // pass.
        ASSERT_EQ(list.ShowCellProgress(0, 3, true), 1);
        ASSERT_EQ(list.SetCellProgress(0, 3, c.percent), 1);
        const QImage image = GrabViewport(list);
        const QRect cell = list.GetCellRect(0, 3);
        const Frame f(cell);
        const int y = f.Middle();

        EXPECT_EQ(Pixel(image, f.left, y), Palette(QPalette::Dark)) << "outline, left";
        EXPECT_EQ(Pixel(image, f.right, y), Palette(QPalette::Dark)) << "outline, right";
        EXPECT_EQ(Pixel(image, f.left + 5, f.top), Palette(QPalette::Dark)) << "outline, top";
        EXPECT_EQ(Pixel(image, f.right, f.bottom), Palette(QPalette::Dark)) << "outline, bottom";
        EXPECT_EQ(Pixel(image, f.left + 5, f.top + 1), kBlack) << "inner top edge";
        EXPECT_EQ(Pixel(image, f.left + 1, y), kBlack) << "inner left edge";
        EXPECT_EQ(Pixel(image, cell.right(), y), back) << "outside the frame";

        // The bottom line of the area is below the text: pure bar, then track.
        const int barWidth = f.AreaWidth() * c.barWidthPercent / 100;
        const int line = f.bottom - 1;
        // Every pixel on the bottom line of the area must be bar or track, and ASSERT stops at the
        // first wrong one.
        for (int x = f.AreaLeft(); x < f.right; ++x) {
            const QColor expected = x < f.AreaLeft() + barWidth ? highlight : kTrack;
            ASSERT_EQ(Pixel(image, x, line), expected) << "x " << x - f.AreaLeft();
        }
        // Both rectangles leave out the two top rows and the bottom line, so they cover only where
        // the text can be.
        const QRect overBar(f.AreaLeft(), f.top + 2, barWidth, f.bottom - f.top - 3);
        const QRect besideBar(f.AreaLeft() + barWidth, f.top + 2, f.AreaWidth() - barWidth,
                              f.bottom - f.top - 3);
        // The text is drawn in the back colour over the bar and in the text colour beside it; at
        // 100 there is no area beside the bar, so no dark text is expected.
        const bool lightOverBar = AnyPixel(image, overBar, [&](QColor p) { return Near(p, back); });
        const bool darkBeside = AnyPixel(image, besideBar, [&](QColor p) { return Near(p, text); });
        EXPECT_EQ(lightOverBar, c.text) << "text over the bar in the back colour";
        EXPECT_EQ(darkBeside, c.text && c.barWidthPercent < 100) << "text beside it";
    }
}

// A default cell and one with "%d" paint differently, while "%d%%" matches the default, which
// shows that the default text is the number followed by "%" and that %% prints a single "%".
TEST_F(XListCtrlPaint, ProgressFormatsPlaceThePercentage) {
    // A format's text is drawn instead of "n%"; compare against the plain one.
    list.ShowCellProgress(0, 3, true);
    list.SetCellProgress(0, 3, 5);
    list.ShowCellProgress(1, 3, true, QStringLiteral("%d"));
    list.SetCellProgress(1, 3, 5);
    const QImage image = GrabViewport(list);
    const QRect first = list.GetCellRect(0, 3);
    const QRect second = list.GetCellRect(1, 3);
    EXPECT_NE(image.copy(first), image.copy(second));
    list.ShowCellProgress(1, 3, true, QStringLiteral("%d%%"));
    list.SetCellProgress(1, 3, 5);
    const QImage same = GrabViewport(list);
    EXPECT_EQ(same.copy(first), same.copy(second));
}

TEST_F(XListCtrlPaint, CheckBoxesAreCentredInColumnZero) {
    // Row 0 is left ticked, as the list was built, and row 1 is unticked, so the loop sees both
    // states.
    list.SetCellCheck(1, 0, 0);
    const QImage image = GrabViewport(list);
    for (const int row : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        const QRect cell = list.GetCellRect(row, 0);
        // The box is one pixel shorter than the row and centred on the column: dark on its left
        // edge, light along its bottom, with both margins within 3 pixels of each other.
        const int side = cell.height() - 1;
        const int left = cell.left() + cell.width() / 2 - side / 2 - 1;
        const int boxLeft = left + 1;
        const int top = cell.top();
        EXPECT_EQ(Pixel(image, left - 1, top + side / 2), Palette(QPalette::Base));
        EXPECT_EQ(Pixel(image, boxLeft, top + side / 2), Palette(QPalette::Dark)) << "edge";
        EXPECT_EQ(Pixel(image, boxLeft + side / 2, top + side - 1), Palette(QPalette::Light));
        EXPECT_LE(std::abs((boxLeft - cell.left()) - (cell.right() - (left + side - 1))), 3);
        // The tick: strokes stepping down to (box left + 5, box top + 7) and up again.
        const QColor tick = row == 0 ? kBlack : Palette(QPalette::Base);
        EXPECT_EQ(Pixel(image, boxLeft + 9, top + 3), tick);
        EXPECT_EQ(Pixel(image, boxLeft + 5, top + 9), tick);
        EXPECT_EQ(Pixel(image, boxLeft + 3, top + 7), tick);
        EXPECT_EQ(Pixel(image, boxLeft + 9, top + 7), Palette(QPalette::Base));
    }
}

// In a selected, focused row the name and check box cells are drawn in the Highlight colour, while
// the progress cell keeps its Base back and grey track.
TEST_F(XListCtrlPaint, ASelectedRowKeepsItsProgressCellColours) {
    list.ShowCellProgress(0, 3, true);
    list.SetCellProgress(0, 3, 50);
    list.SelectRow(0);
    list.activateWindow();
    list.setFocus();
    ASSERT_TRUE(WaitUntil([&] { return list.hasFocus(); }));
    QImage image = GrabViewport(list);
    const QColor highlight = Palette(QPalette::Highlight);
    const QRect name = list.GetCellRect(0, 1);
    const QRect box = list.GetCellRect(0, 0);
    const QRect status = list.GetCellRect(0, 3);
    EXPECT_EQ(Pixel(image, name.right(), name.center().y()), highlight);
    EXPECT_EQ(Pixel(image, box.left(), box.center().y()), highlight);
    EXPECT_EQ(Pixel(image, status.right(), status.center().y()), Palette(QPalette::Base));
    EXPECT_EQ(Pixel(image, Frame(status).right - 1, Frame(status).bottom - 1), kTrack);
    // The unselected row stays as it was.
    const QRect other = list.GetCellRect(1, 1);
    EXPECT_EQ(Pixel(image, other.right(), other.center().y()), Palette(QPalette::Base));

    // Without the focus the selection is not shown, unless asked to be.
    list.clearFocus();
    ASSERT_FALSE(list.hasFocus());
    image = GrabViewport(list);
    EXPECT_EQ(Pixel(image, name.right(), name.center().y()), Palette(QPalette::Base));
    list.SetShowSelectionAlways(true);
    image = GrabViewport(list);
    EXPECT_EQ(Pixel(image, name.right(), name.center().y()), Palette(QPalette::Button));
}

TEST_F(XListCtrlPaint, TextImagesBoldAndDisabledRows) {
    XImageList images;
    // A 32 by 16 strip holds two 16 by 16 images, both of one green.
    QImage strip(32, 16, QImage::Format_RGB32);
    strip.fill(QColor(10, 200, 10));
    images.AddStrip(strip, kCheckBoxStripMask);
    list.SetImageList(&images);
    list.SetCellImage(0, 1, 0);
    // Column 0 holds a check box, so an image there changes nothing visible.
    const QImage before = GrabViewport(list);
    // Column 0 holds a check box, so an image set there leaves it unchanged.
    list.SetCellImage(0, 0, 1);
    const QImage image = GrabViewport(list);
    const QRect box = list.GetCellRect(0, 0);
    EXPECT_EQ(image.copy(box), before.copy(box));

    const QRect name = list.GetCellRect(0, 1);
    // The image is centred vertically and spans 16 columns, from six to 21 pixels in; one Base
    // pixel follows, and the text starts 23 pixels in.
    const int imageTop = name.top() + (name.height() - 16) / 2;
    EXPECT_EQ(Pixel(image, name.left() + 5, imageTop + 8), Palette(QPalette::Base));
    EXPECT_EQ(Pixel(image, name.left() + 6, imageTop + 8), QColor(10, 200, 10));
    EXPECT_EQ(Pixel(image, name.left() + 21, imageTop + 8), QColor(10, 200, 10));
    // The text starts after the image and its spacing.
    const QRect gap(name.left() + 22, name.top(), 1, name.height());
    EXPECT_FALSE(AnyPixel(image, gap, [&](QColor p) { return p != Palette(QPalette::Base); }));
    const QRect text(name.left() + 23, name.top(), 30, name.height());
    EXPECT_TRUE(AnyPixel(image, text, [&](QColor p) { return Near(p, Palette(QPalette::Text)); }));

    // A disabled row writes grey and ticks grey.
    list.SetRowEnabled(1, false);
    const QImage grey = GrabViewport(list);
    const QRect duration = list.GetCellRect(1, 2);
    const QColor greyText = Flat(list, QPalette::Text, QPalette::Disabled);
    EXPECT_TRUE(AnyPixel(grey, duration, [&](QColor p) { return Near(p, greyText, 20); }));
    EXPECT_FALSE(AnyPixel(grey, duration, [&](QColor p) { return Near(p, kBlack, 20); }));
}

// The header check image shows state 0 in the face colour, 1 as an empty white box and 2 as a
// white box with a black tick. Titles are drawn in blue, except column 0 which has none, and each
// column ends in a dark then a light separator line.
TEST_F(XListCtrlPaint, HeaderShowsBoxStatesAndBlueTitles) {
    CXHeaderCtrl* header = list.GetHeaderCtrl();
    const auto grabHeader = [&] {
        return header->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const int imageTop = (header->viewport()->height() - 16) / 2;
    // The header's images sit kSpacing pixels in from the section's left edge, centred vertically.
    const int imageLeft = header->sectionViewportPosition(0) + CXHeaderCtrl::kSpacing;
    // In the strip's images the box fills (1,1)-(13,13); the tick passes (10,4).
    struct Case {
        int state;
        QColor inside;
        QColor tick;
    };
    const QColor face = Flat(*header, QPalette::Button);
    const Case cases[] = {{0, face, face}, {1, Qt::white, Qt::white}, {2, Qt::white, kBlack}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state);
        list.SetHeaderCheckState(0, c.state);
        const QImage image = grabHeader();
        EXPECT_EQ(Pixel(image, imageLeft + 4, imageTop + 10), c.inside);
        EXPECT_EQ(Pixel(image, imageLeft + 10, imageTop + 4), c.tick);
    }
    // Counts a pixel as title blue when blue is high and both red and green are low.
    const auto blue = [](QColor p) { return p.blue() > 150 && p.red() < 110 && p.green() < 110; };
    const QImage image = grabHeader();
    const QRect title(header->sectionViewportPosition(1), 0, header->sectionSize(1),
                      header->height());
    EXPECT_TRUE(AnyPixel(image, title, blue));
    const QRect box(header->sectionViewportPosition(0), 0, header->sectionSize(0),
                    header->height());
    EXPECT_FALSE(AnyPixel(image, box, blue)) << "column 0 has no title";
    // Separators: shadow then highlight at the column's right edge.
    const int edge = header->sectionViewportPosition(1) + header->sectionSize(1);
    EXPECT_EQ(Pixel(image, edge - 1, header->height() / 2), Flat(*header, QPalette::Dark));
    EXPECT_EQ(Pixel(image, edge, header->height() / 2), Flat(*header, QPalette::Light));

    // A long title stays inside its column, cut short.
    list.resize(800, 220);
    list.InsertColumn(4, QStringLiteral("A very long column title indeed"), Qt::AlignLeft, 60);
    // Lets the header lay out the new section before it is grabbed.
    QApplication::processEvents();
    const QImage narrow = grabHeader();
    const int left = header->sectionViewportPosition(4);
    const QRect inside(left, 0, 60, header->height());
    // No blue may appear from kSpacing before the column's right edge onward, so a long title is
    // cut short inside its column.
    const QRect after(left + 60 - CXHeaderCtrl::kSpacing, 0, CXHeaderCtrl::kSpacing + 20,
                      header->height());
    EXPECT_TRUE(AnyPixel(narrow, inside, blue));
    EXPECT_FALSE(AnyPixel(narrow, after, blue));
}

TEST_F(XListCtrlPaint, SampleListScreenshot) {
    // The main window's list in the middle of a batch: a file done, one
    // converting, one waiting, all ticked.
    list.DeleteAllRows();
    AddFile(list, QStringLiteral("/home/ann/Videos/holiday.avi"), QStringLiteral("00:03:25"));
    AddFile(list, QStringLiteral("/home/ann/Videos/concert.mov"), QStringLiteral("01:02:05"));
    AddFile(list, QStringLiteral("/home/ann/Videos/garden.mpg"), QStringLiteral("00:00:42"));
    list.ShowCellProgress(0, 3, true);
    list.SetCellProgress(0, 3, 100);
    list.ShowCellProgress(1, 3, true);
    list.SetCellProgress(1, 3, 37);
    const QImage shot = list.grab().toImage();
    const QString folder = QStringLiteral(QVC_SCREENSHOT_FOLDER);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(shot.save(folder + QStringLiteral("XListCtrl_sample.png")));
    // With every row ticked, the header's check state reads 2, the state drawn with a tick.
    EXPECT_EQ(list.GetHeaderCheckState(0), 2);
}

} // namespace
