// Drop-down cells and their list, and per-cell tool tips.

#include "XComboList.h"
#include "XListTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QKeyEvent>
#include <QListWidget>

#include <vector>

using namespace listtest;

namespace {

// A list with two columns and two rows whose row 0 column 1 cell is a combo over sizes. Every
// ComboSelection signal is recorded in chosen, so the tests can check that only a commit emits
// one.
class XComboCell : public ::testing::Test {
protected:
    void SetUp() override {
        list.resize(400, 200);
        list.InsertColumn(0, QStringLiteral("Name"), Qt::AlignLeft, 120);
        list.InsertColumn(1, QStringLiteral("Size"), Qt::AlignLeft, 160);
        list.InsertRow(0, QStringLiteral("first"));
        list.InsertRow(1, QStringLiteral("second"));
        list.SetCellCombo(0, 1, true, sizes, 5, 1);
        // The list is also the context object, so the connection ends when the list is destroyed.
        QObject::connect(&list, &CXListCtrl::ComboSelection, &list,
                         [this](int row, int column) { chosen.emplace_back(row, column); });
        Show(list);
    }
    // Clicks the drop-down button of the combo cell and waits for its list.
    CXComboList* Open() {
        const QRect cell = list.GetCellRect(0, 1);
        // Two pixels in from the cell's right edge falls on the drop-down button.
        Click(list.viewport(), QPoint(cell.right() - 2, cell.center().y()));
        // Returns null when the list never appears; the tests ASSERT against that before using it.
        EXPECT_TRUE(WaitUntil([&] { return list.GetComboList() != nullptr; }));
        return list.GetComboList();
    }
    void Key(CXComboList* dropDown, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // Sent straight to the list box, so the tests do not depend on which widget has focus.
        QApplication::sendEvent(dropDown->ListBox(), &press);
    }
    bool Closed() {
        return WaitUntil([&] { return list.GetComboList() == nullptr; });
    }

    // The empty second entry is skipped, so these five give a drop-down of four entries.
    const QStringList sizes{QStringLiteral("Small"), QString(), QStringLiteral("Medium"),
                            QStringLiteral("Large"), QStringLiteral("Huge")};
    CXListCtrl list;
    std::vector<std::pair<int, int>> chosen;
};

// Opening an empty cell writes the first entry into it. The drop-down sits at the cell's
// bottom-left in global coordinates, and comboPressed stays true while it is open.
TEST_F(XComboCell, TheDropDownListsTheEntriesAndSelectsTheCellText) {
    CXComboList* dropDown = Open();
    ASSERT_NE(dropDown, nullptr);
    EXPECT_EQ(dropDown->Count(), 4) << "empty entries are left out";
    EXPECT_EQ(dropDown->SelectedText(), QStringLiteral("Small"));
    EXPECT_EQ(list.GetCellText(0, 1), QStringLiteral("Small"))
        << "an empty cell takes the first entry";
    const QRect cell = list.GetCellRect(0, 1);
    const QPoint below = list.viewport()->mapToGlobal(QPoint(cell.left(), cell.bottom()));
    EXPECT_EQ(dropDown->geometry().topLeft(), below);
    EXPECT_TRUE(list.GetCellData(0, 1)->comboPressed);

    // The row is selected now, so the cell shows its box and button.
    const QImage shot = list.grab().toImage();
    // The screenshots are saved only for looking at; nothing compares them.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(QVC_SCREENSHOT_FOLDER)));
    shot.save(QStringLiteral(QVC_SCREENSHOT_FOLDER) + QStringLiteral("XComboCell_open.png"));
    dropDown->grab().save(QStringLiteral(QVC_SCREENSHOT_FOLDER) +
                          QStringLiteral("XComboList_popup.png"));
    const QImage cells = GrabViewport(list);
    // A white box fills the selected cell, and its left edge is drawn in the Dark colour.
    EXPECT_EQ(Pixel(cells, cell.left() + 3, cell.top() + 2), QColor(Qt::white));
    EXPECT_EQ(Pixel(cells, cell.left(), cell.center().y()), Flat(list, QPalette::Dark));
}

TEST_F(XComboCell, EscapePutsBackTheTextTheCellHad) {
    list.SetCellText(0, 1, QStringLiteral("Medium"));
    CXComboList* dropDown = Open();
    ASSERT_NE(dropDown, nullptr);
    EXPECT_EQ(dropDown->SelectedText(), QStringLiteral("Medium"));
    // From Medium, Down moves to Large and writes it into the cell at once; Escape then puts back
    // Medium without a signal.
    Key(dropDown, Qt::Key_Down);
    EXPECT_TRUE(WaitUntil([&] { return list.GetCellText(0, 1) == QStringLiteral("Large"); }))
        << "a key move shows the entry in the cell at once";
    Key(dropDown, Qt::Key_Escape);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(list.GetCellText(0, 1), QStringLiteral("Medium"));
    EXPECT_TRUE(chosen.empty());
    EXPECT_FALSE(list.GetCellData(0, 1)->comboPressed);
}

TEST_F(XComboCell, ReturnCommitsTheEntryAndSignals) {
    CXComboList* dropDown = Open();
    ASSERT_NE(dropDown, nullptr);
    struct Step {
        int key;
        const char* selected;
    };
    // Page moves keep one entry of overlap; letters find the next entry with
    // that initial.
    const Step steps[] = {{Qt::Key_End, "Huge"}, {Qt::Key_Home, "Small"}, {Qt::Key_H, "Huge"},
                          {Qt::Key_M, "Medium"}, {Qt::Key_Up, "Small"},   {Qt::Key_Up, "Small"},
                          {Qt::Key_L, "Large"}};
    for (const Step& step : steps) {
        Key(dropDown, step.key);
        EXPECT_EQ(dropDown->SelectedText(), QString::fromUtf8(step.selected)) << step.key;
    }
    // Return writes the entry into the cell and emits ComboSelection exactly once, with row 0 and
    // column 1.
    Key(dropDown, Qt::Key_Return);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(list.GetCellText(0, 1), QStringLiteral("Large"));
    EXPECT_EQ(chosen, (std::vector<std::pair<int, int>>{{0, 1}}));
}

TEST_F(XComboCell, ClickingAnotherCellGivesUpTheChoice) {
    CXComboList* dropDown = Open();
    ASSERT_NE(dropDown, nullptr);
    Key(dropDown, Qt::Key_End);
    ASSERT_TRUE(WaitUntil([&] { return list.GetCellText(0, 1) == QStringLiteral("Huge"); }));
    // Hiding the drop-down directly stands for losing it to a click elsewhere; the cell goes back
    // to Small, the text it held once opening had filled the empty cell.
    dropDown->hide();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(list.GetCellText(0, 1), QStringLiteral("Small"));
    EXPECT_TRUE(chosen.empty());
}

// Unselected, a combo cell paints the same pixels as a text cell with the same text; selecting its
// row makes the box and button appear.
TEST_F(XComboCell, AComboCellOutsideASelectedRowLooksLikeText) {
    list.SetCellText(1, 1, QStringLiteral("Small"));
    const QImage plain = GrabViewport(list);
    list.SetCellCombo(1, 1, true, {QStringLiteral("Small")}, 5, 0);
    const QImage combo = GrabViewport(list);
    const QRect cell = list.GetCellRect(1, 1);
    EXPECT_EQ(plain.copy(cell), combo.copy(cell));
    list.SelectRow(1);
    EXPECT_NE(GrabViewport(list).copy(cell), combo.copy(cell));
}

// The tool ids follow row * 1000 + column + 1: (1, 0) gives 1001 and (2, 1) gives 2002. A tip
// longer than 80 characters is cut to 80, a cell with no tip answers empty text, and a point
// outside every cell gives -1.
TEST(XListToolTips, CellsAnswerTheirOwnTips) {
    CXListCtrl list;
    list.resize(400, 200);
    list.InsertColumn(0, QStringLiteral("A"), Qt::AlignLeft, 100);
    list.InsertColumn(1, QStringLiteral("B"), Qt::AlignLeft, 100);
    list.InsertRow(0, QStringLiteral("x"));
    list.InsertRow(1, QStringLiteral("y"));
    list.InsertItem(2, QStringLiteral("bare"));
    Show(list);
    const QString longTip(100, u'w');
    list.SetCellToolTip(0, 1, QStringLiteral("tip"));
    list.SetCellToolTip(1, 0, longTip);

    struct Case {
        int row;
        int column;
        int tool;
        QString text;
    };
    const Case cases[] = {{0, 1, 2, QStringLiteral("tip")},
                          {1, 0, 1001, longTip.left(80)},
                          {0, 0, 1, QString()},
                          {2, 1, 2002, QString()}};
    for (const Case& c : cases) {
        const QPoint at = list.GetCellRect(c.row, c.column).center();
        EXPECT_EQ(list.OnToolHitTest(at), c.tool);
        EXPECT_EQ(list.OnToolTipText(c.tool, at), c.text);
        EXPECT_EQ(list.OnToolTipText(0, at), QString()) << "tool 0 has no text";
    }
    EXPECT_EQ(list.OnToolHitTest(QPoint(350, 150)), -1);
    EXPECT_EQ(list.OnToolTipText(5, QPoint(350, 150)), QString());
}

} // namespace
