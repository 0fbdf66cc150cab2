// The list's operations: results on good and bad rows and columns and on rows
// without records, and the check-box clicks of cells and the header.

#include "XListTestSupport.h"

#include <gtest/gtest.h>

#include <QHeaderView>

#include <utility>
#include <vector>

using namespace listtest;

namespace {

// Fixture for the list's operations; each test starts from the list that MakeTwoFileList builds:
// four columns, a header box on column 0, and two rows whose column-0 cells are ticked.
class XListCtrlOperations : public ::testing::Test {
protected:
    // After this the header box of column 0 reads 2, because both added rows are ticked.
    void SetUp() override { MakeTwoFileList(list); }

    // Everything a bad call could disturb: every cell's text and record, and the
    // header boxes.
    struct Snapshot {
        // Row-major: for 3 rows and 4 columns there are 12 entries here and in `cells`, in the
        // same order.
        std::vector<QString> texts;
        std::vector<std::optional<XListCellData>> cells;
        // One header state per column, read even for columns without a box.
        std::vector<int> header;
        // The defaulted comparison checks all three vectors element by element, so a change in any
        // one cell or header box shows up as inequality.
        bool operator==(const Snapshot&) const = default;
    };
    // Reads every cell, then every header box, through the public getters only, so the snapshot
    // holds what callers can see.
    Snapshot Take() const {
        Snapshot shot;
        for (int row = 0; row < list.GetRowCount(); ++row)
            for (int column = 0; column < list.GetColumnCount(); ++column) {
                shot.texts.push_back(list.GetCellText(row, column));
                shot.cells.push_back(list.GetCellData(row, column));
            }
        for (int column = 0; column < list.GetColumnCount(); ++column)
            shot.header.push_back(list.GetHeaderCheckState(column));
        return shot;
    }

    CXListCtrl list;
};

TEST_F(XListCtrlOperations, BadRowsAndColumnsChangeNothingAndAnswerTheFailureValue) {
    // A row without records, as the underlying list makes it.
    const int bare = list.InsertItem(99, QStringLiteral("bare"));
    ASSERT_EQ(bare, 2);
    // Taken after the bare row is added, so only the bad calls below are compared against it.
    const Snapshot before = Take();

    struct Case {
        int row;
        int column;
    };
    // Rows -1 and 3 lie outside rows 0..2 and columns -1 and 4 outside columns 0..3; the bare row
    // with good columns 0 and 3 tests the path where the cell exists but has no record.
    const Case cases[] = {{-1, 0}, {3, 0}, {0, -1}, {0, 4}, {-1, -1}, {bare, 0}, {bare, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        const int r = c.row;
        const int k = c.column;
        // Each setter is wrapped so that one loop can check that all of them answer 0, with the
        // name in any failure message.
        const std::pair<const char*, std::function<int()>> calls[] = {
            {"SetCellImage", [&] { return list.SetCellImage(r, k, 1); }},
            {"SetCellCheck", [&] { return list.SetCellCheck(r, k, 0); }},
            {"ShowCellProgress", [&] { return list.ShowCellProgress(r, k, true); }},
            {"SetCellProgress", [&] { return list.SetCellProgress(r, k, 40); }},
            {"HideCellProgress", [&] { return list.HideCellProgress(r, k); }},
            {"SetCellBold", [&] { return list.SetCellBold(r, k, true); }},
            {"SetCellToolTip", [&] { return list.SetCellToolTip(r, k, QStringLiteral("t")); }},
            {"SetCellTextWithColors",
             [&] {
                 return list.SetCellTextWithColors(r, k, QStringLiteral("x"), Qt::red, Qt::green);
             }},
            {"SetCellCombo",
             [&] { return list.SetCellCombo(r, k, true, {QStringLiteral("a")}, 5, 0); }},
        };
        for (const auto& [name, call] : calls)
            EXPECT_EQ(call(), 0) << name;
        // -1 is the failure answer of GetCellCheck, the same value a cell without a box answers.
        EXPECT_EQ(list.GetCellCheck(r, k), -1);
        EXPECT_FALSE(list.GetCellData(r, k).has_value());
        // The bare row is left out here because a row without records still accepts text, as the
        // next test shows.
        if (r != bare) {
            EXPECT_EQ(list.SetCellText(r, k, QStringLiteral("x")), 0);
            EXPECT_EQ(list.GetCellText(r, k), QString());
        }
    }
    // Row-level calls take the bare row as a failure too, since rows without records have no
    // enabled flag or row data.
    for (const int row : {-1, 3, bare}) {
        EXPECT_EQ(list.SetRowEnabled(row, false), 0);
        EXPECT_EQ(list.GetRowEnabled(row), 0);
        EXPECT_EQ(list.SetRowData(row, 7), 0);
        EXPECT_EQ(list.GetRowData(row), 0u);
    }
    // Column -1 and column 4 are outside the four columns.
    for (const int column : {-1, 4}) {
        EXPECT_EQ(list.GetHeaderCheckState(column), -1);
        EXPECT_EQ(list.SetHeaderCheckState(column, 2), 0);
        EXPECT_EQ(list.CountTickedRows(column), 0);
        EXPECT_EQ(list.SetColumnFormat(column, Qt::AlignLeft), 0);
    }
    EXPECT_EQ(list.SelectRow(-1), 0);
    EXPECT_EQ(list.SelectRow(3), 0);
    EXPECT_EQ(list.DeleteRow(-1), 0);
    EXPECT_EQ(list.DeleteRow(3), 0);
    // RedrawCell answers nothing; it is only checked that it leaves the snapshot alone.
    list.RedrawCell(-1, 0);
    list.RedrawCell(0, 9);
    // A row outside the list gives a null rectangle.
    EXPECT_EQ(list.GetCellRect(5, 0), QRect());
    EXPECT_EQ(Take(), before);
    EXPECT_EQ(list.GetRowCount(), 3);
}

TEST_F(XListCtrlOperations, RowsWithoutRecordsKeepTheirText) {
    // Inserted at 1, so b.avi moves down to row 2.
    const int bare = list.InsertItem(1, QStringLiteral("bare"));
    EXPECT_EQ(bare, 1);
    EXPECT_EQ(list.GetCellText(bare, 0), QStringLiteral("bare"));
    // Text works on a bare row even though its cells have no records.
    EXPECT_EQ(list.SetCellText(bare, 2, QStringLiteral("text")), 1);
    EXPECT_EQ(list.GetCellText(bare, 2), QStringLiteral("text"));
    // Counting ticks passes over it; a fully ticked list of records still
    // counts its bare row as a row.
    EXPECT_EQ(list.CountTickedRows(0), 2);
    // Ticking row 0 again makes the header recount: 2 ticked records out of 3 rows is not all, so
    // the box shows 1 rather than 2.
    EXPECT_EQ(list.SetCellCheck(0, 0, 1), 1);
    EXPECT_EQ(list.GetHeaderCheckState(0), 1);
    // A negative row is refused with -1 rather than clamped.
    EXPECT_EQ(list.InsertItem(-1, QStringLiteral("x")), -1);
}

TEST_F(XListCtrlOperations, InsertingRowsGivesFreshRecords) {
    // InsertRow refuses -1 like InsertItem does, and appends a row past the end as index 2.
    EXPECT_EQ(list.InsertRow(-1, QStringLiteral("x")), -1);
    EXPECT_EQ(list.InsertRow(99, QStringLiteral("end")), 2);
    EXPECT_EQ(list.GetCellText(2, 0), QStringLiteral("end"));
    // Inserting at 0 pushes a.avi to row 1, where its path keeps the leading space AddFile gives
    // it.
    const int row = list.InsertRowWithColors(0, QStringLiteral("first"), Qt::red, Qt::yellow);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(list.GetCellText(1, 1), QStringLiteral(" /videos/a.avi"));

    // Only the inserted cell takes the given colours; the row's other cells take the palette's
    // Text and Base colours.
    const XListCellData first = *list.GetCellData(0, 0);
    EXPECT_EQ(first.textColor, QColor(Qt::red));
    EXPECT_EQ(first.backColor, QColor(Qt::yellow));
    const XListCellData other = *list.GetCellData(0, 2);
    const QPalette& palette = list.palette();
    EXPECT_EQ(other.textColor, palette.color(QPalette::Text));
    EXPECT_EQ(other.backColor, palette.color(QPalette::Base));
    // A default record with only the palette colours filled in equals the fresh record, so the
    // defaults listed next are what every new cell gets.
    XListCellData expected;
    expected.textColor = other.textColor;
    expected.backColor = other.backColor;
    EXPECT_EQ(other, expected);
    EXPECT_TRUE(expected.enabled && !expected.bold && expected.image == -1 &&
                expected.comboListHeight == 10 && expected.showProgressText &&
                expected.checkState == -1 && expected.rowData == 0);

    // A column added after the rows gets a fresh record in each of them.
    EXPECT_EQ(list.InsertColumn(2, QStringLiteral("Size"), Qt::AlignRight, 40), 2);
    // Four columns plus the inserted one make five.
    EXPECT_EQ(list.GetColumnCount(), 5);
    EXPECT_EQ(list.GetCellData(1, 2), expected);
    // The duration moves from column 2 to column 3, while the tick in column 0 stays.
    EXPECT_EQ(list.GetCellText(1, 3), QStringLiteral("00:01:00"));
    EXPECT_EQ(list.GetCellCheck(1, 0), 1);
}

TEST_F(XListCtrlOperations, CellOperationsStoreWhatTheyAreGiven) {
    EXPECT_EQ(list.SetCellText(0, 3, QStringLiteral("Done")), 1);
    EXPECT_EQ(list.GetCellText(0, 3), QStringLiteral("Done"));
    EXPECT_EQ(list.SetCellImage(0, 0, 2), 1);
    EXPECT_EQ(list.GetCellData(0, 0)->image, 2);

    // Showing the bar without text sets showProgress, clears showProgressText and leaves the
    // format empty.
    EXPECT_EQ(list.ShowCellProgress(0, 3, false), 1);
    XListCellData cell = *list.GetCellData(0, 3);
    EXPECT_TRUE(cell.showProgress);
    EXPECT_FALSE(cell.showProgressText);
    EXPECT_EQ(cell.progressText, QString());
    // 150 is stored as given, with no clamping to 100.
    EXPECT_EQ(list.SetCellProgress(0, 3, 150), 1);
    EXPECT_EQ(list.GetCellData(0, 3)->percent, 150);
    // Showing the bar again resets the percentage to 0 and keeps the new format.
    EXPECT_EQ(list.ShowCellProgress(0, 3, true, QStringLiteral("%d of 100")), 1);
    cell = *list.GetCellData(0, 3);
    EXPECT_EQ(cell.percent, 0);
    EXPECT_EQ(cell.progressText, QStringLiteral("%d of 100"));
    EXPECT_EQ(list.HideCellProgress(0, 3), 1);
    EXPECT_FALSE(list.GetCellData(0, 3)->showProgress);

    EXPECT_EQ(list.SetCellBold(1, 1, true), 1);
    EXPECT_TRUE(list.GetCellData(1, 1)->bold);
    EXPECT_EQ(list.SetCellTextWithColors(1, 2, QStringLiteral("x"), Qt::blue, Qt::gray), 1);
    cell = *list.GetCellData(1, 2);
    EXPECT_EQ(cell.textColor, QColor(Qt::blue));
    EXPECT_EQ(cell.backColor, QColor(Qt::gray));
    EXPECT_EQ(list.GetCellText(1, 2), QStringLiteral("x"));
    EXPECT_EQ(list.SetCellToolTip(1, 3, QStringLiteral("tip")), 1);
    EXPECT_EQ(list.GetCellData(1, 3)->toolTip, QStringLiteral("tip"));
    EXPECT_EQ(list.SetRowData(1, 0xfeedu), 1);
    EXPECT_EQ(list.GetRowData(1), 0xfeedu);
    EXPECT_EQ(list.SetRowEnabled(1, false), 1);
    EXPECT_EQ(list.GetRowEnabled(1), 0);

    // A combo cell shows its initial entry; an initial entry outside the list
    // falls back to the first.
    const QStringList sizes{QStringLiteral("Small"), QStringLiteral("Large")};
    // Index 1 of the two entries is "Large", and it becomes the cell text.
    EXPECT_EQ(list.SetCellCombo(0, 2, true, sizes, 4, 1), 1);
    EXPECT_EQ(list.GetCellText(0, 2), QStringLiteral("Large"));
    // Index 7 is past the two entries, so the stored index and the shown text fall back to entry
    // 0, "Small".
    EXPECT_EQ(list.SetCellCombo(1, 2, true, sizes, 4, 7), 1);
    cell = *list.GetCellData(1, 2);
    EXPECT_EQ(cell.comboInitialIndex, 0);
    EXPECT_EQ(cell.comboListHeight, 4);
    EXPECT_EQ(cell.comboStrings, sizes);
    EXPECT_EQ(list.GetCellText(1, 2), QStringLiteral("Small"));
}

// Cases: an empty format gives the number followed by %, %d and %i become the number, %% becomes
// %, other conversions stay literal, and a lone trailing % is kept; 250 shows that nothing is
// clamped.
TEST(XListCtrlProgressText, FormatsPlaceThePercentageAndNothingElse) {
    struct Case {
        const char* format;
        int percent;
        const char* text;
    };
    const Case cases[] = {
        {"", 37, "37%"},
        {"%d", 5, "5"},
        {"Done %d%%", 100, "Done 100%"},
        {"%i of 100", 7, "7 of 100"},
        {"%d/%d", 3, "3/3"},
        {"%s %n %x %d", 5, "%s %n %x 5"},
        {"100%", 9, "100%"},
        {"", 250, "250%"},
    };
    // The format string is streamed as the failure message so that a failing case can be told
    // apart.
    for (const Case& c : cases)
        EXPECT_EQ(CXListCtrl::FormatProgressText(QString::fromUtf8(c.format), c.percent),
                  QString::fromUtf8(c.text))
            << c.format;
}

// Header states as these tests use them: 2 when every row is ticked, 1 otherwise, 0 for a column
// with no box.
TEST_F(XListCtrlOperations, CheckStatesDriveTheHeaderBox) {
    EXPECT_EQ(list.GetHeaderCheckState(0), 2) << "both added rows are ticked";
    EXPECT_EQ(list.CountTickedRows(0), 2);
    EXPECT_EQ(list.SetCellCheck(1, 0, 0), 1);
    EXPECT_EQ(list.GetCellCheck(1, 0), 0);
    EXPECT_EQ(list.GetHeaderCheckState(0), 1);
    EXPECT_EQ(list.CountTickedRows(0), 1);
    EXPECT_EQ(list.SetCellCheck(1, 0, 1), 1);
    EXPECT_EQ(list.GetHeaderCheckState(0), 2);
    // A column whose header has no box keeps it that way.
    EXPECT_EQ(list.SetCellCheck(0, 2, 1), 1);
    EXPECT_EQ(list.GetHeaderCheckState(2), 0);
    // Setting a state gives column 3 a header box where it had none.
    EXPECT_EQ(list.SetHeaderCheckState(3, 1), 1);
    EXPECT_EQ(list.GetHeaderCheckState(3), 1);
}

TEST_F(XListCtrlOperations, DeletingAndSelectingRows) {
    // The third file becomes row 2.
    AddFile(list, QStringLiteral("/videos/c.avi"), QStringLiteral("00:03:00"));
    EXPECT_EQ(list.GetFirstSelectedRow(), -1);
    EXPECT_EQ(list.SelectRow(2), 1);
    EXPECT_EQ(list.SelectRow(1), 1);
    EXPECT_EQ(list.GetFirstSelectedRow(), 1);
    EXPECT_EQ(list.currentIndex().row(), 1) << "a selected row also takes the focus";

    // Rows 1 and 2 move up to rows 0 and 1 and keep their ticks.
    EXPECT_EQ(list.DeleteRow(0), 1);
    EXPECT_EQ(list.GetRowCount(), 2);
    EXPECT_EQ(list.GetCellText(0, 1), QStringLiteral(" /videos/b.avi"));
    EXPECT_EQ(list.GetCellText(1, 1), QStringLiteral(" /videos/c.avi"));
    EXPECT_EQ(list.GetCellCheck(1, 0), 1);
    // Clearing the rows also clears the selection but keeps all four columns.
    list.DeleteAllRows();
    EXPECT_EQ(list.GetRowCount(), 0);
    EXPECT_EQ(list.GetFirstSelectedRow(), -1);
    EXPECT_EQ(list.GetColumnCount(), 4);
}

// ---- clicks ------------------------------------------------------------------

class XListCtrlClicks : public XListCtrlOperations {
protected:
    // The list is shown so that cell and header geometry are real before any click; every
    // CheckboxClicked signal is recorded as a (row, column) pair.
    void SetUp() override {
        XListCtrlOperations::SetUp();
        Show(list);
        QObject::connect(&list, &CXListCtrl::CheckboxClicked, &list,
                         [this](int row, int column) { clicked.emplace_back(row, column); });
    }
    // With fromLeft at -1 the point is the cell's centre; otherwise it sits fromLeft pixels from
    // the left edge, so CellPoint(1, 0, 1) lands one pixel inside the cell.
    QPoint CellPoint(int row, int column, int fromLeft = -1) const {
        const QRect cell = list.GetCellRect(row, column);
        return {fromLeft < 0 ? cell.center().x() : cell.left() + fromLeft, cell.center().y()};
    }
    // The point is the section's centre in the header viewport's coordinates, so it follows the
    // header's scroll position.
    void ClickHeader(int column) {
        CXHeaderCtrl* header = list.GetHeaderCtrl();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        Click(header->viewport(), QPoint(x, header->height() / 2));
    }

    std::vector<std::pair<int, int>> clicked;
};

TEST_F(XListCtrlClicks, ClickingAColumnZeroCellTogglesItAnywhereInTheCell) {
    // A point one pixel inside the cell toggles the tick just as the centre does, and each toggle
    // emits one signal.
    Click(list.viewport(), CellPoint(1, 0, 1));
    EXPECT_EQ(list.GetCellCheck(1, 0), 0);
    EXPECT_EQ(list.GetHeaderCheckState(0), 1);
    Click(list.viewport(), CellPoint(1, 0));
    EXPECT_EQ(list.GetCellCheck(1, 0), 1);
    EXPECT_EQ(list.GetHeaderCheckState(0), 2);
    const std::vector<std::pair<int, int>> expected{{1, 0}, {1, 0}};
    EXPECT_EQ(clicked, expected);
    EXPECT_EQ(list.GetFirstSelectedRow(), 1) << "the click selects as usual";

    // Cells without a box toggle nothing.
    Click(list.viewport(), CellPoint(0, 1));
    // Still two signals, and the clicked cell still reports -1.
    EXPECT_TRUE(clicked.size() == 2 && list.GetCellCheck(0, 1) == -1);
}

TEST_F(XListCtrlClicks, DisabledAndBareRowsSwallowClicks) {
    // Row 0 is disabled, and the bare row is added at index 2, after both files.
    list.SetRowEnabled(0, false);
    const int bare = list.InsertItem(2, QStringLiteral("bare"));
    Click(list.viewport(), CellPoint(0, 0));
    Click(list.viewport(), CellPoint(bare, 0));
    EXPECT_TRUE(clicked.empty());
    EXPECT_EQ(list.GetCellCheck(0, 0), 1);
    // The swallowed clicks select nothing either.
    EXPECT_EQ(list.GetFirstSelectedRow(), -1);
}

TEST_F(XListCtrlClicks, TheColumnZeroHeaderTicksOrClearsEveryRow) {
    // One of the two rows unticked leaves the header box at 1.
    list.SetCellCheck(0, 0, 0);
    ASSERT_EQ(list.GetHeaderCheckState(0), 1);
    // From 1 a header click ticks every row, giving 2; the next click clears them all, and the box
    // goes back to 1, not 0, because 0 means no box.
    ClickHeader(0);
    EXPECT_EQ(list.GetHeaderCheckState(0), 2);
    EXPECT_EQ(list.CountTickedRows(0), 2);
    ClickHeader(0);
    EXPECT_EQ(list.GetHeaderCheckState(0), 1);
    EXPECT_EQ(list.CountTickedRows(0), 0);
    EXPECT_TRUE(clicked.empty()) << "the header click is not a cell click";

    // Cells without a box stay without one; headers without a box ignore clicks.
    EXPECT_EQ(list.GetCellCheck(0, 1), -1);
    ClickHeader(1);
    EXPECT_EQ(list.GetHeaderCheckState(1), 0);
    EXPECT_EQ(list.GetCellCheck(0, 1), -1);
}

TEST_F(XListCtrlClicks, DeletingRowsLeavesTheHeaderBoxAsItWas) {
    // Unticking row 1 leaves the box at 1; deleting that row leaves only ticked rows, yet the box
    // keeps 1 until the two clicks on row 0 untick and tick it, and the recount then gives 2.
    Click(list.viewport(), CellPoint(1, 0));
    ASSERT_EQ(list.GetHeaderCheckState(0), 1);
    list.DeleteRow(1);
    EXPECT_EQ(list.CountTickedRows(0), 1);
    EXPECT_EQ(list.GetHeaderCheckState(0), 1) << "only a tick change updates the box";
    Click(list.viewport(), CellPoint(0, 0));
    Click(list.viewport(), CellPoint(0, 0));
    EXPECT_EQ(list.GetHeaderCheckState(0), 2);
}

} // namespace
