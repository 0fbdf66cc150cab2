// The main window's layout as it comes out with the desktop's fonts, at the
// scale the test runs with (the suite runs once more at twice the scale).

#include "AppTestSupport.h"
#include "ConverterIds.h"
#include "DialogUnits.h"
#include "FormatCatalogue.h"
#include "ImageResources.h"
#include "LayoutChecks.h"
#include "XListCtrl.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRadioButton>
#include <QScrollBar>

namespace fc = FormatCatalogue;
namespace ids = ConverterIds;

namespace {

QString ScaleSuffix() {
    return qGuiApp->devicePixelRatio() > 1.5 ? "-2x" : "";
}

// Uses EXPECT rather than ASSERT, so a failed save is reported but the test still goes on to its
// later checks.
void Save(const QPixmap& shot, const QString& name) {
    EXPECT_TRUE(shot.save(QVC_SCREENSHOT_FOLDER + name + ScaleSuffix() + ".png"));
}

class ConverterLayout : public ::testing::Test {
protected:
    // The clip is made once for the whole suite: a 2-second 160 x 120 file. The ASSERT aborts only
    // this setup, so a failed make shows up as every test failing.
    static void SetUpTestSuite() {
        s_media = new TempDir;
        ASSERT_TRUE(MakeVideo(s_media->File("clip.avi"), 2, 160, 120, "-c:v mpeg4 -c:a mp3"));
    }
    static void TearDownTestSuite() {
        delete s_media;
        s_media = nullptr;
    }
    // The wait comes before show(), so every test measures a window whose panel is already filled
    // rather than a half-built one.
    void SetUp() override {
        PrepareProgramFolder();
        m_dialog = std::make_unique<CConverterDlg>(m_prompts);
        ASSERT_TRUE(WaitFor([&] { return m_dialog->IsPanelReady(); }));
        m_dialog->show();
        QCoreApplication::processEvents();
    }
    // Queues the same clip's path rows times in m_prompts.files before calling OnAddFiles, so
    // duplicates are expected and each becomes a row of its own.
    void AddRows(int rows) {
        for (int i = 0; i < rows; ++i)
            m_prompts.files << QString::fromStdString(s_media->File("clip.avi"));
        m_dialog->OnAddFiles();
        // Files are probed off the interface thread; the rows come as each is done.
        ASSERT_TRUE(WaitFor([&] { return !m_dialog->IsAdding(); }));
        // Lets the rows that just arrived be laid out before the caller measures the list.
        QCoreApplication::processEvents();
    }

    static TempDir* s_media;
    RecordingPrompts m_prompts;
    std::unique_ptr<CConverterDlg> m_dialog;
};
TempDir* ConverterLayout::s_media = nullptr;

// How many of the picture's outermost drawn pixels, right column and bottom
// row, the button really shows; a picture cut off by the button's edge loses
// them.
double ShownEdgeOfPicture(CImageButton& button, int pictureId) {
    // The reference picture is rendered at the button's own ratio, so at twice the scale both it
    // and the grab hold twice the pixels of ImageRect.
    const qreal ratio = button.devicePixelRatioF();
    const QImage shot = button.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRect drawn = button.ImageRect();
    const QImage picture = QIcon(ImageResources::PathOf(pictureId))
                               .pixmap(drawn.size(), ratio)
                               .toImage()
                               .convertToFormat(QImage::Format_ARGB32);
    // This is the bounding box of pixels with alpha above 200; each 1 x 1 rect joined in grows it.
    // Soft, half-transparent rims are left out because they blend with whatever lies behind them.
    QRect opaque;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 200)
                opaque |= QRect(x, y, 1, 1);
    // A picture with no opaque pixel scores 0, which fails the caller's 0.9 check.
    if (opaque.isEmpty())
        return 0;
    // The edge holds the box's right column, then its bottom row. For a 10 x 10 box that is 10 +
    // 10 = 20 points, with the corner listed twice.
    std::vector<QPoint> edge;
    for (int y = opaque.top(); y <= opaque.bottom(); ++y)
        edge.emplace_back(opaque.right(), y);
    for (int x = opaque.left(); x <= opaque.right(); ++x)
        edge.emplace_back(x, opaque.bottom());
    int shown = 0;
    int counted = 0;
    // ImageRect is in logical pixels and the grab is in device pixels. At ratio 2, a top-left of
    // (4,3) becomes (8,6).
    const QPoint origin = (QPointF(drawn.topLeft()) * ratio).toPoint();
    for (const QPoint& p : edge) {
        const QRgb expected = picture.pixel(p);
        if (qAlpha(expected) <= 200)
            continue;
        ++counted;
        const QPoint at = origin + p;
        // A point beyond the grab is counted but not shown, which is exactly the cut-off case this
        // measures.
        if (!shot.rect().contains(at))
            continue;
        const QRgb seen = shot.pixel(at);
        // The tolerance is summed over the three channels. For example, seen (100,100,100) against
        // expected (120,110,100) differs by 30 and counts as shown.
        if (std::abs(qRed(seen) - qRed(expected)) + std::abs(qGreen(seen) - qGreen(expected)) +
                std::abs(qBlue(seen) - qBlue(expected)) <=
            60)
            ++shown;
    }
    return counted == 0 ? 0 : static_cast<double>(shown) / counted;
}

} // namespace

TEST_F(ConverterLayout, NoControlOverlapsCrowdsOrLeavesItsFrame) {
    const auto problems = LayoutProblems(*m_dialog);
    EXPECT_TRUE(problems.empty()) << JoinProblems(problems);
    Save(m_dialog->grab(), "converter-idle");
    // The window is its 389 x 284 dialog units in the window's own font; a
    // few pixels allow for the frame's rounding, not for a wrong layout.
    const QSize expected = DialogUnits(m_dialog->font()).ToPixels(389, 284);
    // Each side may be off by up to 3 pixels.
    EXPECT_NEAR(m_dialog->width(), expected.width(), 3) << expected.width();
    EXPECT_NEAR(m_dialog->height(), expected.height(), 3) << expected.height();
    // The proportion is checked separately, so a window that is correct in one dimension but
    // stretched in the other still fails.
    EXPECT_NEAR(static_cast<double>(m_dialog->width()) / m_dialog->height(),
                static_cast<double>(expected.width()) / expected.height(), 0.02);
}

TEST_F(ConverterLayout, TheTilesShowTheirWholePictures) {
    const struct {
        int id;
        int normalPicture;
    } tiles[] = {{ids::kHelp, ImageResources::kHelpNormal},
                 {ids::kAbout, ImageResources::kAboutNormal},
                 {ids::kExit, ImageResources::kExitNormal}};
    for (const auto& tile : tiles) {
        auto* button = qobject_cast<CImageButton*>(m_dialog->Control(tile.id));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->rect().contains(button->ImageRect())) << DescribeWidget(button);
        EXPECT_GT(ShownEdgeOfPicture(*button, tile.normalPicture), 0.9) << DescribeWidget(button);
    }
}

TEST_F(ConverterLayout, TwelveRowsFitTheColumnsToTheRowsWithoutAHorizontalBar) {
    AddRows(12);
    CXListCtrl& list = m_dialog->List();
    ASSERT_EQ(list.GetRowCount(), 12);
    QCoreApplication::processEvents();
    EXPECT_TRUE(list.verticalScrollBar()->isVisible());
    // A maximum of 0 means the columns leave no room to scroll sideways, whether or not the bar is
    // drawn.
    EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
    // 4, 28 and 8 sixty-fourths of the rows' width less two, the rest last.
    const int w = list.viewport()->width() - 2;
    EXPECT_EQ(list.columnWidth(0), w * 4 / 64);
    EXPECT_EQ(list.columnWidth(1), w * 28 / 64);
    EXPECT_EQ(list.columnWidth(2), w * 8 / 64);
    EXPECT_EQ(list.columnWidth(3), w - w * 4 / 64 - w * 28 / 64 - w * 8 / 64 - 2);
    Save(m_dialog->grab(), "converter-12-rows");

    // Back to a few rows, the columns take the room the bar leaves.
    for (int i = 0; i < 10; ++i) {
        // Selecting row 0 each time removes the current first row; ten passes leave 2 of the 12.
        list.SelectRow(0);
        m_dialog->OnRemoveFile();
    }
    ASSERT_EQ(list.GetRowCount(), 2);
    EXPECT_TRUE(WaitFor([&] { return !list.verticalScrollBar()->isVisible(); }, 5));
    // With the vertical bar gone the viewport widens, so column 1 is recomputed from the new
    // width.
    EXPECT_EQ(list.columnWidth(1), (list.viewport()->width() - 2) * 28 / 64);
}

TEST_F(ConverterLayout, EveryFamilyHasItsButtonInTheConvertFormatGroup) {
    const std::pair<int, int> familyButtons[] = {
        {fc::FamilyAvi, ids::kAvi}, {fc::FamilyMpeg, ids::kMpeg},     {fc::FamilyWmv, ids::kWmv},
        {fc::FamilyMov, ids::kMov}, {fc::FamilySwfFlv, ids::kSwfFlv}, {fc::FamilyMp4, ids::kMp4}};
    // Every family from kFirstFamily to kLastFamily needs an entry here, so a family added to the
    // catalogue without a button fails this check.
    ASSERT_EQ(std::size(familyButtons), std::size_t(fc::kLastFamily - fc::kFirstFamily + 1));
    const QGroupBox* group = nullptr;
    // The group is found by its title; if several groups share that title, the last one found
    // wins.
    for (const QGroupBox* candidate : m_dialog->findChildren<QGroupBox*>())
        if (candidate->title() == "Convert Format")
            group = candidate;
    ASSERT_NE(group, nullptr);
    std::vector<const QWidget*> buttons;
    for (auto [family, id] : familyButtons) {
        auto* button = qobject_cast<QRadioButton*>(m_dialog->Control(id));
        ASSERT_NE(button, nullptr) << family;
        EXPECT_EQ(button->text().toStdString(), fc::FamilyButtonText(family));
        buttons.push_back(button);
    }
    const auto problems = GroupMemberProblems(*group, buttons);
    EXPECT_TRUE(problems.empty()) << JoinProblems(problems);

    auto* mp4 = qobject_cast<QRadioButton*>(m_dialog->Control(ids::kMp4));
    mp4->click();
    ASSERT_TRUE(mp4->isChecked());
    QCoreApplication::processEvents();
    Save(m_dialog->grab(), "converter-mp4");
}
