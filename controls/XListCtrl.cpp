/*
 * Implements the list on a QTableView: an XListModel holds the texts, column settings and each
 * row's vector of XListCellData, XListCellPainter draws the cells and CXHeaderCtrl the titles with
 * their tick-all images. The public getters and setters run their work inside OnGuiThread, check
 * the row and column, and answer 0, -1 or an empty value for a bad cell. Check cells toggle on a
 * click and keep the column's header state (0 no box, 1 not all ticked, 2 all ticked) in step.
 * Drop-down cells use a pressed state, a polling timer and a CXComboList popup; m_comboRow and
 * m_comboColumn name the cell being edited.
 */
#include "XListCtrl.h"

#include "XComboList.h"
#include "XHeaderCtrl.h"
#include "XListCellPainter.h"
#include "XListModel.h"

#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {

// Tool tips show at most this many characters.
constexpr int kToolTipLength = 80;
// How often a pressed drop-down button checks whether the mouse left it.
constexpr int kComboButtonIntervalMs = 100;

} // namespace

// Any other conversion stays as written, so that a format can never make the
// list read an argument that is not there.
QString CXListCtrl::FormatProgressText(const QString& format, int percent) {
    // "%d%% done" with 42 gives "42% done"; %i works like %d, and a lone % at the very end is
    // copied as it is.
    const QString pattern = format.isEmpty() ? QStringLiteral("%d%%") : format;
    QString text;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != u'%' || i + 1 >= pattern.size()) {
            text += pattern[i];
            continue;
        }
        const QChar next = pattern[i + 1];
        if (next == u'%') {
            text += u'%';
            ++i;
        } else if (next == u'd' || next == u'i') {
            text += QString::number(percent);
            ++i;
        } else {
            // Only the % is copied here; the letter after it is copied on the next pass, so "%s"
            // stays "%s".
            text += pattern[i];
        }
    }
    return text;
}

CXListCtrl::CXListCtrl(QWidget* parent)
    : QTableView(parent), m_model(new XListModel(this)), m_header(new CXHeaderCtrl(this)) {
    m_guiCalls = new GuiCallQueue(this);
    // The model is set before the header is replaced, and ReadColors runs at the end so m_colors
    // is filled before any record is made from it.
    setModel(m_model);
    setHorizontalHeader(m_header);
    setItemDelegate(new XListCellPainter(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font's height plus 4; changeEvent recomputes it when the
    // font changes.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setStretchLastSection(false);
    m_header->SetImageList(&m_headerImages);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells are never edited by the view's own editors; drop-down cells use the popup opened in
    // OpenComboList.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Header clicks toggle the tick-all state in OnColumnClick.
    connect(m_header, &QHeaderView::sectionClicked, this, &CXListCtrl::OnColumnClick);
    m_comboTimer.setInterval(kComboButtonIntervalMs);
    connect(&m_comboTimer, &QTimer::timeout, this, &CXListCtrl::OnComboTimer);
    ReadColors();
}

CXListCtrl::~CXListCtrl() {
    // An open drop-down goes first, without telling a half-destroyed list that
    // it was closed.
    if (m_comboList) {
        // Deleted at once rather than with deleteLater, since the list itself is going away.
        m_comboList->disconnect(this);
        delete m_comboList.data();
    }
}

// ---- threads ---------------------------------------------------------------

void CXListCtrl::changeEvent(QEvent* event) {
    // The base handler runs first so that palette() already holds the new colours. Records keep
    // the colours copied into them when they were made, so a palette change does not recolour
    // cells that already exist.
    QTableView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        ReadColors();
    if (event->type() == QEvent::FontChange)
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

void CXListCtrl::ReadColors() {
    const QPalette& colors = palette();
    // face and buttonFace both take Button, shadow3d and buttonShadow both take Dark; the
    // selection colours come from the Active group.
    m_colors.face = colors.color(QPalette::Button);
    m_colors.highlight3d = colors.color(QPalette::Light);
    m_colors.shadow3d = colors.color(QPalette::Dark);
    m_colors.buttonFace = colors.color(QPalette::Button);
    m_colors.buttonShadow = colors.color(QPalette::Dark);
    m_colors.buttonText = colors.color(QPalette::ButtonText);
    m_colors.grayText = colors.color(QPalette::Disabled, QPalette::Text);
    m_colors.highlight = colors.color(QPalette::Active, QPalette::Highlight);
    m_colors.highlightText = colors.color(QPalette::Active, QPalette::HighlightedText);
    m_colors.window = colors.color(QPalette::Base);
    m_colors.windowText = colors.color(QPalette::Text);
    viewport()->update();
}

// ---- columns and rows ------------------------------------------------------

XListCellData CXListCtrl::NewRecord() const {
    // Every new record starts in the current text and window colours.
    XListCellData record;
    record.textColor = m_colors.windowText;
    record.backColor = m_colors.window;
    return record;
}

int CXListCtrl::InsertColumn(int column, const QString& title, Qt::Alignment format, int width) {
    return OnGuiThread([&] {
        if (column < 0)
            return -1;
        // The column starts with header state 0, so it has no tick-all box until
        // SetHeaderCheckState gives it one; the width goes to the index the model answers.
        const int at = m_model->InsertColumn(column, {title, format, 0}, NewRecord());
        setColumnWidth(at, width);
        return at;
    });
}

int CXListCtrl::SetColumnFormat(int column, Qt::Alignment format) {
    return OnGuiThread([&] {
        // Answers 1 when the format was set and 0 for a bad column.
        if (column < 0 || column >= GetColumnCount())
            return 0;
        m_model->ColumnAt(column).format = format;
        viewport()->update();
        return 1;
    });
}

int CXListCtrl::GetColumnCount() const {
    return OnGuiThread([&] { return m_model->columnCount(); });
}

int CXListCtrl::GetRowCount() const {
    return OnGuiThread([&] { return m_model->rowCount(); });
}

int CXListCtrl::InsertItem(int row, const QString& text) {
    // Inserts a bare row without records, so its cells cannot be styled and the row takes no
    // clicks.
    return OnGuiThread([&] { return row < 0 ? -1 : m_model->InsertRow(row, text); });
}

int CXListCtrl::InsertRow(int row, const QString& text) {
    // Calls InsertRowWithColors, which enters OnGuiThread again inside this call.
    return OnGuiThread(
        [&] { return InsertRowWithColors(row, text, m_colors.windowText, m_colors.window); });
}

int CXListCtrl::InsertRowWithColors(int row, const QString& text, QColor textColor,
                                    QColor backColor) {
    return OnGuiThread([&] {
        if (row < 0)
            return -1;
        // The row exists before its records do; when allocating them fails it stays as a bare row
        // and -1 is answered even though it was inserted.
        const int at = m_model->InsertRow(row, text);
        try {
            auto records = std::make_unique<std::vector<XListCellData>>(
                static_cast<std::size_t>(std::max(1, m_model->columnCount())), NewRecord());
            // Only column 0 takes the given colours; the other columns keep the defaults.
            records->front().textColor = textColor;
            records->front().backColor = backColor;
            m_model->RowAt(at).records = std::move(records);
        } catch (const std::bad_alloc&) {
            // The row stays, as plain text without records.
            return -1;
        }
        return at;
    });
}

int CXListCtrl::DeleteRow(int row) {
    return OnGuiThread([&] {
        if (row < 0 || row >= m_model->rowCount())
            return 0;
        // The rows below move up, so the cell being edited would change under it.
        CloseComboList();
        m_model->RemoveRow(row);
        return 1;
    });
}

void CXListCtrl::DeleteAllRows() {
    OnGuiThread([&] {
        CloseComboList();
        m_model->RemoveAll();
    });
}

int CXListCtrl::GetFirstSelectedRow() const {
    return OnGuiThread([&] {
        int first = -1;
        // selectedRows() holds only rows selected in every column and in no set order, so the
        // smallest row is searched for; -1 when there is none.
        for (const QModelIndex& index : selectionModel()->selectedRows()) {
            if (first < 0 || index.row() < first)
                first = index.row();
        }
        return first;
    });
}

int CXListCtrl::SelectRow(int row) {
    return OnGuiThread([&] {
        if (row < 0 || row >= m_model->rowCount())
            return 0;
        const QModelIndex index = m_model->index(row, 0);
        // Adds to the selection without clearing other rows; the current index moves without
        // changing the selection again.
        selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        return 1;
    });
}

// ---- cells -----------------------------------------------------------------

bool CXListCtrl::ValidCell(int row, int column) const {
    return row >= 0 && row < m_model->rowCount() && column >= 0 && column < m_model->columnCount();
}

XListCellData* CXListCtrl::Record(int row, int column) {
    // Null for a bad cell, a row without records, or a column past the row's records.
    if (!ValidCell(row, column))
        return nullptr;
    auto& records = m_model->RowAt(row).records;
    if (!records || static_cast<std::size_t>(column) >= records->size())
        return nullptr;
    return &(*records)[static_cast<std::size_t>(column)];
}

const XListCellData* CXListCtrl::Record(int row, int column) const {
    // The non-const overload changes nothing, so casting const away here only reuses its checks.
    return const_cast<CXListCtrl*>(this)->Record(row, column);
}

QRect CXListCtrl::GetCellRect(int row, int column) const {
    // An empty rect for a bad cell.
    return OnGuiThread(
        [&] { return ValidCell(row, column) ? visualRect(m_model->index(row, column)) : QRect(); });
}

void CXListCtrl::RedrawCell(int row, int column) {
    OnGuiThread([&] {
        if (!ValidCell(row, column))
            return;
        const QRect cell = visualRect(m_model->index(row, column));
        // Painted now, not when the event loop next gets round to it, so that the
        // caller's change is on the screen before it goes on.
        if (!cell.isEmpty())
            viewport()->repaint(cell);
    });
}

int CXListCtrl::SetCellText(int row, int column, const QString& text) {
    return OnGuiThread([&] {
        if (!ValidCell(row, column))
            return 0;
        // Only ValidCell is checked, so this also works on bare rows.
        m_model->SetText(row, column, text);
        RedrawCell(row, column);
        return 1;
    });
}

QString CXListCtrl::GetCellText(int row, int column) const {
    return OnGuiThread(
        [&] { return ValidCell(row, column) ? m_model->Text(row, column) : QString(); });
}

// Every setter of a cell's record: on the interface thread, 0 where the cell
// has no record (a bad row or column, or a row the list did not insert).
template <class Change>
int CXListCtrl::ChangeRecord(int row, int column, Change&& change, bool redraw) {
    return OnGuiThread([&] {
        // Record answers null for bare rows, so these setters answer 0 for them while SetCellText
        // still succeeds.
        XListCellData* cell = Record(row, column);
        if (cell == nullptr)
            return 0;
        change(*cell);
        // Callers pass false for values that change nothing on screen (tool tip, row data) or that
        // redraw on their own (row enabled).
        if (redraw)
            RedrawCell(row, column);
        return 1;
    });
}

int CXListCtrl::SetCellTextWithColors(int row, int column, const QString& text, QColor textColor,
                                      QColor backColor) {
    return ChangeRecord(row, column, [&](XListCellData& cell) {
        cell.textColor = textColor;
        cell.backColor = backColor;
        m_model->SetText(row, column, text);
    });
}

int CXListCtrl::SetCellImage(int row, int column, int image) {
    return ChangeRecord(row, column, [&](XListCellData& cell) { cell.image = image; });
}

int CXListCtrl::SetCellCheck(int row, int column, int state) {
    return ChangeRecord(row, column, [&](XListCellData& cell) {
        // The state is stored unchecked; UpdateHeaderCheck then recounts the column's ticks.
        cell.checkState = state;
        UpdateHeaderCheck(column);
    });
}

int CXListCtrl::GetCellCheck(int row, int column) const {
    return OnGuiThread([&] {
        const XListCellData* cell = Record(row, column);
        return cell != nullptr ? cell->checkState : -1;
    });
}

int CXListCtrl::ShowCellProgress(int row, int column, bool showText, const QString& format) {
    return ChangeRecord(row, column, [&](XListCellData& cell) {
        cell.showProgress = true;
        // Showing a bar always restarts it at 0 percent.
        cell.percent = 0;
        cell.showProgressText = showText;
        cell.progressText = format;
    });
}

int CXListCtrl::SetCellProgress(int row, int column, int percent) {
    return ChangeRecord(row, column, [&](XListCellData& cell) { cell.percent = percent; });
}

int CXListCtrl::HideCellProgress(int row, int column) {
    return ChangeRecord(row, column, [&](XListCellData& cell) {
        cell.showProgress = false;
        cell.percent = 0;
    });
}

int CXListCtrl::SetCellBold(int row, int column, bool bold) {
    return ChangeRecord(row, column, [&](XListCellData& cell) { cell.bold = bold; });
}

int CXListCtrl::SetCellToolTip(int row, int column, const QString& text) {
    return ChangeRecord(
        row, column, [&](XListCellData& cell) { cell.toolTip = text; }, false);
}

int CXListCtrl::SetCellCombo(int row, int column, bool enable, const QStringList& strings,
                             int listHeight, int initialIndex) {
    return ChangeRecord(row, column, [&](XListCellData& cell) {
        // An out-of-range initial index falls back to 0, e.g. 5 with three strings picks the
        // first; with no strings the cell's text is left as it was.
        if (initialIndex < 0 || initialIndex >= strings.size())
            initialIndex = 0;
        cell.combo = enable;
        cell.comboStrings = strings;
        cell.comboListHeight = listHeight;
        cell.comboInitialIndex = initialIndex;
        if (enable && !strings.isEmpty())
            m_model->SetText(row, column, strings[initialIndex]);
    });
}

int CXListCtrl::SetRowEnabled(int row, bool enabled) {
    return ChangeRecord(
        row, 0,
        [&](XListCellData& cell) {
            // The flag lives in column 0 but greys the whole row, so every column is redrawn here.
            cell.enabled = enabled;
            for (int column = 0; column < m_model->columnCount(); ++column)
                RedrawCell(row, column);
        },
        false);
}

int CXListCtrl::GetRowEnabled(int row) const {
    return OnGuiThread([&] {
        const XListCellData* cell = Record(row, 0);
        // A row without records answers 0 here.
        return cell != nullptr && cell->enabled ? 1 : 0;
    });
}

int CXListCtrl::SetRowData(int row, std::uint32_t value) {
    return ChangeRecord(
        row, 0, [&](XListCellData& cell) { cell.rowData = value; }, false);
}

std::uint32_t CXListCtrl::GetRowData(int row) const {
    return OnGuiThread([&] {
        const XListCellData* cell = Record(row, 0);
        // A row without records answers 0, the same as a stored value of 0.
        return cell != nullptr ? cell->rowData : 0u;
    });
}

std::optional<XListCellData> CXListCtrl::GetCellData(int row, int column) const {
    return OnGuiThread([&]() -> std::optional<XListCellData> {
        const XListCellData* cell = Record(row, column);
        if (cell == nullptr)
            return std::nullopt;
        // Answers a copy; nullopt where the cell has no record.
        return *cell;
    });
}

// ---- header check box ------------------------------------------------------

int CXListCtrl::GetHeaderCheckState(int column) const {
    return OnGuiThread([&] {
        if (column < 0 || column >= m_model->columnCount())
            return -1;
        // -1 for a bad column; otherwise the stored header state.
        return m_model->ColumnAt(column).headerImage;
    });
}

int CXListCtrl::SetHeaderCheckState(int column, int state) {
    return OnGuiThread([&] {
        if (column < 0 || column >= m_model->columnCount())
            return 0;
        // Any value is stored; the header's image list decides what it shows.
        m_model->ColumnAt(column).headerImage = state;
        RepaintHeader();
        return 1;
    });
}

int CXListCtrl::CountTickedRows(int column) const {
    return OnGuiThread([&] {
        if (column < 0 || column >= m_model->columnCount())
            return 0;
        int ticked = 0;
        for (int row = 0; row < m_model->rowCount(); ++row) {
            const XListCellData* cell = Record(row, column);
            // Only state 1 counts; cells without a box and rows without records do not.
            if (cell != nullptr && cell->checkState == 1)
                ++ticked;
        }
        return ticked;
    });
}

void CXListCtrl::UpdateHeaderCheck(int column) {
    if (column < 0 || column >= m_model->columnCount())
        return;
    int& state = m_model->ColumnAt(column).headerImage;
    // State 0 means the column has no tick-all box, and it stays that way.
    if (state == 0)
        return;
    // 2 only when every row is ticked: 5 rows with 4 ticked give 1, a column where some rows have
    // no box never reaches 2, and a list with no rows gives 2.
    state = CountTickedRows(column) == m_model->rowCount() ? 2 : 1;
    RepaintHeader();
}

void CXListCtrl::RepaintHeader() {
    // repaint() draws at once, so the header shows the new state before the caller goes on.
    m_header->viewport()->repaint();
}

void CXListCtrl::OnColumnClick(int column) {
    if (column < 0 || column >= m_model->columnCount())
        return;
    int& state = m_model->ColumnAt(column).headerImage;
    if (state == 0)
        return;
    // State 1 ticks every box and moves to 2; state 2 clears them all and moves to 1. Disabled
    // rows are changed too, and no CheckboxClicked is emitted.
    const bool tickAll = state == 1;
    state = tickAll ? 2 : 1;
    RepaintHeader();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        XListCellData* cell = Record(row, column);
        // Cells without a box keep state -1 and rows without records are skipped.
        if (cell == nullptr || cell->checkState == -1)
            continue;
        cell->checkState = tickAll ? 1 : 0;
        RedrawCell(row, column);
    }
}

// ---- images and styles -----------------------------------------------------

void CXListCtrl::SetImageList(const XImageList* images) {
    OnGuiThread([&] {
        m_images = images;
        viewport()->update();
    });
}

void CXListCtrl::SetFullRowSelect(bool on) {
    m_fullRowSelect = on;
    viewport()->update();
}

void CXListCtrl::SetShowSelectionAlways(bool always) {
    m_showSelectionAlways = always;
    viewport()->update();
}

// ---- mouse -----------------------------------------------------------------

void CXListCtrl::mousePressEvent(QMouseEvent* event) {
    // Only the left button gets the list's own handling.
    if (event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        // A click outside every cell cancels an open drop-down, putting its text back.
        if (m_comboList)
            OnComboEscape();
        QTableView::mousePressEvent(event);
        return;
    }
    const int row = index.row();
    const int column = index.column();
    const XListCellData* first = Record(row, 0);
    // Checked before selection, so such rows can never be selected by the mouse.
    if (first == nullptr || !first->enabled) {
        // Bare and disabled rows take no clicks, not even for selection.
        event->accept();
        return;
    }
    bool openCombo = false;
    XListCellData* cell = Record(row, column);
    // A check state wins over a drop-down, and any state other than 0 toggles to 0.
    if (cell != nullptr && cell->checkState >= 0) {
        // The whole cell is the box's target, not only the box.
        cell->checkState = cell->checkState == 0 ? 1 : 0;
        RedrawCell(row, column);
        // The cell is redrawn before the signal and the header recounted after it, so handlers see
        // the new state on screen.
        emit CheckboxClicked(row, column);
        UpdateHeaderCheck(column);
    } else if (cell != nullptr && cell->combo) {
        const QRect rect = visualRect(index);
        // The button is the cell's rightmost square: a cell from 0 to 99 and 20 pixels high takes
        // x from 80.
        if (event->position().toPoint().x() >= rect.left() + rect.width() - rect.height()) {
            OnComboClick(row, column);
            openCombo = true;
        }
    } else if (m_comboList) {
        OnComboEscape();
    }
    // The view handles the press (and its selection) first; the popup opens only afterwards.
    QTableView::mousePressEvent(event);
    if (openCombo)
        OpenComboList();
}

// ---- combo cells -----------------------------------------------------------

CXComboList* CXListCtrl::GetComboList() const {
    return m_comboList.data();
}

void CXListCtrl::OnComboClick(int row, int column) {
    // Closing first clears the pressed state of whatever cell was being edited before the new cell
    // is recorded.
    CloseComboList();
    XListCellData* cell = Record(row, column);
    if (cell == nullptr)
        return;
    cell->comboPressed = true;
    m_comboButtonDown = true;
    m_comboRow = row;
    m_comboColumn = column;
    const QRect rect = visualRect(m_model->index(row, column));
    // The same square the mouse handler treats as the button.
    m_comboButtonRect =
        QRect(rect.left() + rect.width() - rect.height(), rect.top(), rect.height(), rect.height());
    m_comboTimer.start();
    RedrawCell(row, column);
}

void CXListCtrl::OpenComboList() {
    XListCellData* cell = Record(m_comboRow, m_comboColumn);
    // Nothing opens while a popup is already open or once the button has popped up.
    if (m_comboList || cell == nullptr || !cell->comboPressed)
        return;
    const QRect rect = visualRect(m_model->index(m_comboRow, m_comboColumn));
    // The popup's top-left is the cell's bottom-left corner, in screen coordinates.
    const QPoint topLeft = viewport()->mapToGlobal(QPoint(rect.left(), rect.bottom()));
    auto* dropDown = new CXComboList(this);
    dropDown->setFont(font());
    QString current = m_model->Text(m_comboRow, m_comboColumn);
    // The text SetEntries answers becomes the cell's text and what Escape puts back.
    current = dropDown->SetEntries(cell->comboStrings, current);
    m_comboInitialText = current;
    m_model->SetText(m_comboRow, m_comboColumn, current);
    // Each entry is given the row's height less 2: a 20-pixel row with 10 entries gives 180
    // pixels; at least one entry and one pixel.
    dropDown->setGeometry(topLeft.x(), topLeft.y(), rect.width() - 1,
                          std::max(1, (rect.height() - 2) * std::max(1, cell->comboListHeight)));
    // Each answer is deferred by kComboAnswerDelayMs on the event loop, so it runs after the
    // popup's own handler has returned; with this as context a pending answer is dropped if the
    // list is destroyed.
    connect(dropDown, &CXComboList::VkEscape, this,
            [this] { QTimer::singleShot(kComboAnswerDelayMs, this, &CXListCtrl::OnComboEscape); });
    connect(dropDown, &CXComboList::VkReturn, this,
            [this] { QTimer::singleShot(kComboAnswerDelayMs, this, &CXListCtrl::OnComboReturn); });
    connect(dropDown, &CXComboList::LButtonUp, this,
            [this] { QTimer::singleShot(kComboAnswerDelayMs, this, &CXListCtrl::OnComboReturn); });
    connect(dropDown, &CXComboList::KeyDown, this,
            [this] { QTimer::singleShot(kComboAnswerDelayMs, this, &CXListCtrl::OnComboKeyDown); });
    m_comboList = dropDown;
    dropDown->show();
}

void CXListCtrl::CloseComboList() {
    XListCellData* cell = Record(m_comboRow, m_comboColumn);
    if (cell != nullptr)
        cell->comboPressed = false;
    m_comboButtonDown = false;
    // Also works with no popup open, then only popping the button up. The pointer is cleared
    // before hiding so that a call made while hiding sees no popup, and disconnecting stops any
    // further answers.
    if (m_comboList) {
        CXComboList* dropDown = m_comboList.data();
        m_comboList.clear();
        dropDown->disconnect(this);
        dropDown->hide();
        dropDown->deleteLater();
    }
    if (cell != nullptr)
        RedrawCell(m_comboRow, m_comboColumn);
}

void CXListCtrl::OnComboTimer() {
    if (m_comboButtonDown) {
        // The button pops up as soon as the mouse is off it.
        if (!m_comboButtonRect.contains(viewport()->mapFromGlobal(QCursor::pos()))) {
            m_comboButtonDown = false;
            if (XListCellData* cell = Record(m_comboRow, m_comboColumn))
                cell->comboPressed = false;
            RedrawCell(m_comboRow, m_comboColumn);
        }
        return;
    }
    if (!m_comboList)
        m_comboTimer.stop();
}

void CXListCtrl::OnComboEscape() {
    if (!m_comboList)
        return;
    if (ValidCell(m_comboRow, m_comboColumn))
        m_model->SetText(m_comboRow, m_comboColumn, m_comboInitialText);
    CloseComboList();
}

void CXListCtrl::OnComboReturn() {
    if (!m_comboList)
        return;
    // Copied before CloseComboList, and the signal comes after it, so handlers see the popup
    // already closed.
    const int row = m_comboRow;
    const int column = m_comboColumn;
    const bool valid = ValidCell(row, column);
    if (valid)
        m_model->SetText(row, column, m_comboList->SelectedText());
    CloseComboList();
    if (valid)
        emit ComboSelection(row, column);
}

void CXListCtrl::OnComboKeyDown() {
    if (!m_comboList || !ValidCell(m_comboRow, m_comboColumn))
        return;
    // Moving through the entries shows each one in the cell at once without closing the popup;
    // Escape still restores the first text.
    m_model->SetText(m_comboRow, m_comboColumn, m_comboList->SelectedText());
    RedrawCell(m_comboRow, m_comboColumn);
}

// ---- tool tips -------------------------------------------------------------

int CXListCtrl::OnToolHitTest(QPoint point) const {
    return OnGuiThread([&] {
        const QModelIndex index = indexAt(point);
        // Row 2, column 3 gives 2 * 1000 + 3 + 1 = 2004; the + 1 keeps row 0, column 0 at 1, so
        // only a point outside every cell gives -1.
        return index.isValid() ? index.row() * 1000 + index.column() + 1 : -1;
    });
}

QString CXListCtrl::OnToolTipText(int toolId, QPoint point) const {
    return OnGuiThread([&] {
        // Id 0 counts as no tool.
        if (toolId == 0)
            return QString();
        const QModelIndex index = indexAt(point);
        if (!index.isValid())
            return QString();
        const XListCellData* cell = Record(index.row(), index.column());
        // A tip is cut to kToolTipLength characters; a cell without a record has none.
        return cell != nullptr ? cell->toolTip.left(kToolTipLength) : QString();
    });
}

bool CXListCtrl::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int tool = OnToolHitTest(help->pos());
        const QString text = tool > 0 ? OnToolTipText(tool, help->pos()) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        // Tool-tip events are handled entirely here; an empty text hides any tip already shown.
        return true;
    }
    return QTableView::viewportEvent(event);
}
