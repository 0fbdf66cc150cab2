#include "XListCtrl.h"

#include "XComboList.h"
#include "XHeaderCtrl.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QThread>
#include <QToolTip>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {

// Tool tips show at most this many characters.
constexpr int kToolTipLength = 80;
// Space between a cell's edge and its image, as in the header.
constexpr int kImageSpacing = 6;
// The inside of a progress frame before the bar covers it.
const QColor kProgressTrack(224, 224, 224);
// How often a pressed drop-down button checks whether the mouse left it.
constexpr int kComboButtonIntervalMs = 100;

// Filling with Windows-style rectangles: left and top inside, right and bottom
// just outside.
void FillBox(QPainter& painter, int left, int top, int right, int bottom, const QColor& color) {
    if (right > left && bottom > top)
        painter.fillRect(QRect(left, top, right - left, bottom - top), color);
}

} // namespace

// The rows and columns behind the list: each row's texts and, for rows the
// control inserted, its cell records.
class XListModel : public QAbstractTableModel {
public:
    struct Column {
        QString title;
        Qt::Alignment format;
        int headerImage = 0;
    };
    struct Row {
        std::vector<QString> texts;
        std::unique_ptr<std::vector<XListCellData>> records;
    };

    explicit XListModel(QObject* parent) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        return Text(index.row(), index.column());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
            return {};
        const Column& column = m_columns[static_cast<std::size_t>(section)];
        switch (role) {
        case Qt::DisplayRole:
            return column.title;
        case Qt::TextAlignmentRole:
            return static_cast<int>(column.format);
        case kHeaderImageRole:
            return column.headerImage;
        default:
            return {};
        }
    }

    Column& ColumnAt(int column) { return m_columns[static_cast<std::size_t>(column)]; }
    const Column& ColumnAt(int column) const { return m_columns[static_cast<std::size_t>(column)]; }
    Row& RowAt(int row) { return m_rows[static_cast<std::size_t>(row)]; }
    const Row& RowAt(int row) const { return m_rows[static_cast<std::size_t>(row)]; }

    QString Text(int row, int column) const {
        const auto& texts = RowAt(row).texts;
        return static_cast<std::size_t>(column) < texts.size()
                   ? texts[static_cast<std::size_t>(column)]
                   : QString();
    }
    void SetText(int row, int column, const QString& text) {
        auto& texts = RowAt(row).texts;
        if (texts.size() <= static_cast<std::size_t>(column))
            texts.resize(static_cast<std::size_t>(column) + 1);
        texts[static_cast<std::size_t>(column)] = text;
    }

    int InsertColumn(int column, Column added, const XListCellData& fresh) {
        column = std::clamp(column, 0, columnCount());
        beginInsertColumns({}, column, column);
        m_columns.insert(m_columns.begin() + column, std::move(added));
        for (Row& row : m_rows) {
            if (static_cast<std::size_t>(column) <= row.texts.size())
                row.texts.insert(row.texts.begin() + column, QString());
            if (row.records)
                row.records->insert(row.records->begin() + column, fresh);
        }
        endInsertColumns();
        return column;
    }
    int InsertRow(int row, const QString& text) {
        row = std::min(row, rowCount());
        beginInsertRows({}, row, row);
        Row fresh;
        fresh.texts.assign(std::max<std::size_t>(1, m_columns.size()), QString());
        fresh.texts[0] = text;
        m_rows.insert(m_rows.begin() + row, std::move(fresh));
        endInsertRows();
        return row;
    }
    void RemoveRow(int row) {
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
    void RemoveAll() {
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }
    void CellChanged(int row, int column) {
        const QModelIndex cell = index(row, column);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }

private:
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
};

// Paints every cell of the list from its record; the view's own item painting
// never runs.
class XListCellPainter : public QStyledItemDelegate {
public:
    explicit XListCellPainter(CXListCtrl* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        PaintCell(*painter, option.rect, index.row(), index.column());
        painter->restore();
    }

private:
    void PaintCell(QPainter& painter, QRect rect, int row, int column) const {
        const auto& colors = m_list->m_colors;
        XListModel& model = *m_list->m_model;
        const auto* records = model.RowAt(row).records.get();
        QColor text = colors.windowText;
        QColor back = colors.window;
        const XListCellData* cell = nullptr;
        bool enabled = true;
        if (records != nullptr && static_cast<std::size_t>(column) < records->size()) {
            cell = &(*records)[static_cast<std::size_t>(column)];
            enabled = records->front().enabled;
            text = cell->textColor;
            back = cell->backColor;
            if (!enabled)
                text = colors.grayText;
        }
        const bool selected = m_list->selectionModel() != nullptr &&
                              m_list->selectionModel()->isSelected(model.index(row, column)) &&
                              (m_list->m_fullRowSelect || column == 0);

        if (cell != nullptr && cell->showProgress) {
            PaintProgress(painter, rect, *cell, text, back);
            return;
        }
        if (cell != nullptr && cell->combo && selected) {
            PaintCombo(painter, rect, row, column, *cell, enabled);
            return;
        }
        if (selected) {
            if (m_list->hasFocus()) {
                text = colors.highlightText;
                back = colors.highlight;
            } else if (m_list->m_showSelectionAlways) {
                text = colors.windowText;
                back = colors.buttonFace;
            }
        }
        if (cell != nullptr && cell->checkState != -1 && !cell->combo) {
            PaintCheckBox(painter, rect, *cell, model.Text(row, column), text, back, enabled);
            return;
        }
        const int imageWidth = cell != nullptr ? PaintImage(painter, rect, *cell, back) : 0;
        rect.setLeft(rect.left() + imageWidth);
        PaintText(painter, rect, column, model.Text(row, column), text, back,
                  cell != nullptr && cell->bold);
    }

    void PaintText(QPainter& painter, const QRect& rect, int column, const QString& content,
                   const QColor& text, const QColor& back, bool bold) const {
        painter.fillRect(rect, back);
        if (content.isEmpty())
            return;
        const Qt::Alignment format = m_list->m_model->ColumnAt(column).format;
        Qt::Alignment align = Qt::AlignRight;
        if (format & Qt::AlignHCenter)
            align = Qt::AlignHCenter;
        else if (format & Qt::AlignLeft)
            align = Qt::AlignLeft;
        if (bold) {
            QFont font = painter.font();
            font.setWeight(QFont::Bold);
            painter.setFont(font);
        }
        painter.setPen(text);
        painter.drawText(rect, static_cast<int>(align | Qt::AlignVCenter) | Qt::TextSingleLine,
                         content);
    }

    // Answers how far the text must move right to clear the image.
    int PaintImage(QPainter& painter, const QRect& rect, const XListCellData& cell,
                   const QColor& back) const {
        painter.fillRect(rect, back);
        const XImageList* images = m_list->m_images;
        if (images == nullptr || cell.image < 0 || cell.image >= images->Count())
            return 0;
        const QSize size = images->ImageSize();
        images->Draw(
            painter, cell.image,
            QPoint(rect.left() + kImageSpacing, rect.top() + (rect.height() - size.height()) / 2),
            rect);
        return kImageSpacing + size.width();
    }

    void PaintCheckBox(QPainter& painter, const QRect& rect, const XListCellData& cell,
                       const QString& content, const QColor& text, const QColor& back,
                       bool enabled) const {
        const auto& colors = m_list->m_colors;
        painter.fillRect(rect, back);
        const int side = rect.height() - 1;
        int left = rect.left() + 9;
        if (content.isEmpty())
            left = rect.left() + rect.width() / 2 - side / 2 - 1;
        const int top = rect.top();
        FillBox(painter, left, top, left + side, top + side, colors.window);
        // A sunken edge around the box, its left side one pixel further in.
        const int boxLeft = left + 1;
        const int right = left + side;
        const int bottom = top + side;
        const QPalette& palette = m_list->palette();
        const auto edge = [&](int l, int t, int r, int b, const QColor& topLeft,
                              const QColor& bottomRight) {
            FillBox(painter, l, t, r - 1, t + 1, topLeft);
            FillBox(painter, l, t, l + 1, b - 1, topLeft);
            FillBox(painter, l, b - 1, r, b, bottomRight);
            FillBox(painter, r - 1, t, r, b, bottomRight);
        };
        edge(boxLeft, top, right, bottom, colors.shadow3d, colors.highlight3d);
        edge(boxLeft + 1, top + 1, right - 1, bottom - 1, palette.color(QPalette::Shadow),
             palette.color(QPalette::Midlight));
        if (cell.checkState == 1) {
            // Seven strokes of three pixels: four stepping down to the left, then
            // three stepping back up.
            static constexpr int kDrop[7] = {0, 1, 2, 3, 4, 3, 2};
            const QColor tick = enabled ? QColor(0, 0, 0) : colors.grayText;
            for (int stroke = 0; stroke < 7; ++stroke)
                FillBox(painter, boxLeft + 9 - stroke, top + 3 + kDrop[stroke],
                        boxLeft + 10 - stroke, top + 6 + kDrop[stroke], tick);
        }
        if (!content.isEmpty()) {
            const QRect textRect(QPoint(right + 4, rect.top()), rect.bottomRight());
            painter.setPen(text);
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             content);
        }
    }

    void PaintProgress(QPainter& painter, const QRect& cellRect, const XListCellData& cell,
                       const QColor& text, const QColor& back) const {
        const auto& colors = m_list->m_colors;
        int left = cellRect.left() + 1;
        const int top = cellRect.top();
        int right = cellRect.left() + cellRect.width() - 2;
        const int bottom = cellRect.top() + cellRect.height() - 1;
        if (right <= left + 2 || bottom <= top + 2) {
            painter.fillRect(cellRect, back);
            return;
        }
        painter.fillRect(cellRect, back);
        // The frame: a shadow outline, a light grey inside, a black inner edge at
        // the top and left that makes it look sunken.
        FillBox(painter, left, bottom, right + 1, bottom + 1, colors.buttonShadow);
        FillBox(painter, left, top, right, top + 1, colors.buttonShadow);
        FillBox(painter, left, top, left + 1, bottom, colors.buttonShadow);
        FillBox(painter, right, top, right + 1, bottom, colors.buttonShadow);
        FillBox(painter, left + 1, top + 1, right, bottom, kProgressTrack);
        FillBox(painter, left + 1, top + 1, right, top + 2, QColor(0, 0, 0));
        FillBox(painter, left + 1, top + 1, left + 2, bottom, QColor(0, 0, 0));
        if (cell.percent <= 0)
            return;

        // Above 100 the bar is simply full; the stored value stays as given.
        const int areaLeft = left + 2;
        const int areaWidth = right - areaLeft;
        const int barWidth = areaWidth * std::min(cell.percent, 100) / 100;
        const QRect bar(areaLeft, top + 2, barWidth, bottom - top - 2);
        const QRect rest(areaLeft + barWidth, top + 2, areaWidth - barWidth, bottom - top - 2);
        painter.fillRect(bar, colors.highlight);
        if (!cell.showProgressText)
            return;
        const QString label = CXListCtrl::FormatProgressText(cell.progressText, cell.percent);
        const QRect textRect(QPoint(left + 1, top + 2), QPoint(right - 2, bottom - 2));
        const int flags = Qt::AlignCenter | Qt::TextSingleLine;
        // Twice: over the bar in the cell's back colour, beside it in its text
        // colour, so each part of the text stands out from what is under it.
        painter.setClipRect(bar);
        painter.setPen(back);
        painter.drawText(textRect, flags, label);
        painter.setClipRect(rest);
        painter.setPen(text);
        painter.drawText(textRect, flags, label);
        painter.setClipping(false);
    }

    void PaintCombo(QPainter& painter, const QRect& rect, int row, int column,
                    const XListCellData& cell, bool enabled) const {
        const auto& colors = m_list->m_colors;
        XListModel& model = *m_list->m_model;
        if (model.Text(row, column).isEmpty() && !cell.comboStrings.isEmpty()) {
            const int initial = std::clamp(cell.comboInitialIndex, 0,
                                           static_cast<int>(cell.comboStrings.size()) - 1);
            model.SetText(row, column, cell.comboStrings[initial]);
        }
        painter.fillRect(rect, QColor(255, 255, 255));
        painter.setPen(colors.buttonShadow);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));

        const int buttonWidth = rect.height();
        const QRect textRect(rect.left() + 2, rect.top(), rect.width() - buttonWidth - 2,
                             rect.height());
        painter.setPen(enabled ? colors.windowText : colors.grayText);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         model.Text(row, column));

        const QRect button(rect.right() - buttonWidth + 1, rect.top(), buttonWidth, rect.height());
        painter.fillRect(button, colors.buttonFace);
        int shift = 0;
        if (cell.comboPressed) {
            painter.setPen(colors.shadow3d);
            painter.drawRect(button.adjusted(0, 0, -1, -1));
            shift = 1;
        } else {
            const QPalette& palette = m_list->palette();
            const int l = button.left(), t = button.top();
            const int r = l + button.width(), b = t + button.height();
            FillBox(painter, l, t, r - 1, t + 1, colors.highlight3d);
            FillBox(painter, l, t, l + 1, b - 1, colors.highlight3d);
            FillBox(painter, l, b - 1, r, b, palette.color(QPalette::Shadow));
            FillBox(painter, r - 1, t, r, b, palette.color(QPalette::Shadow));
            FillBox(painter, l + 1, b - 2, r - 1, b - 1, colors.shadow3d);
            FillBox(painter, r - 2, t + 1, r - 1, b - 1, colors.shadow3d);
        }
        // A small triangle pointing down: lines of 5, 3 and 1 pixels.
        const int cx = button.left() + button.width() / 2 + shift;
        const int cy = button.top() + button.height() / 2 - 1 + shift;
        for (int line = 0; line < 3; ++line)
            FillBox(painter, cx - 2 + line, cy + line, cx + 3 - line, cy + line + 1,
                    colors.buttonText);
    }

    CXListCtrl* m_list;
};

// Any other conversion stays as written, so that a format can never make the
// list read an argument that is not there.
QString CXListCtrl::FormatProgressText(const QString& format, int percent) {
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
            text += pattern[i];
        }
    }
    return text;
}

CXListCtrl::CXListCtrl(QWidget* parent)
    : QTableView(parent), m_model(new XListModel(this)), m_header(new CXHeaderCtrl(this)) {
    m_guiCalls = new GuiCallQueue(this);
    setModel(m_model);
    setHorizontalHeader(m_header);
    setItemDelegate(new XListCellPainter(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setStretchLastSection(false);
    m_header->SetImageList(&m_headerImages);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    connect(m_header, &QHeaderView::sectionClicked, this, &CXListCtrl::OnColumnClick);
    m_comboTimer.setInterval(kComboButtonIntervalMs);
    connect(&m_comboTimer, &QTimer::timeout, this, &CXListCtrl::OnComboTimer);
    ReadColors();
}

CXListCtrl::~CXListCtrl() {
    // An open drop-down goes first, without telling a half-destroyed list that
    // it was closed.
    if (m_comboList) {
        m_comboList->disconnect(this);
        delete m_comboList.data();
    }
}

// ---- threads ---------------------------------------------------------------

bool CXListCtrl::IsGuiThread() const {
    return QThread::currentThread() == thread();
}

void CXListCtrl::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        ReadColors();
    if (event->type() == QEvent::FontChange)
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

void CXListCtrl::ReadColors() {
    const QPalette& colors = palette();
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
    XListCellData record;
    record.textColor = m_colors.windowText;
    record.backColor = m_colors.window;
    return record;
}

int CXListCtrl::InsertColumn(int column, const QString& title, Qt::Alignment format, int width) {
    return OnGuiThread([&] {
        if (column < 0)
            return -1;
        const int at = m_model->InsertColumn(column, {title, format, 0}, NewRecord());
        setColumnWidth(at, width);
        return at;
    });
}

int CXListCtrl::SetColumnFormat(int column, Qt::Alignment format) {
    return OnGuiThread([&] {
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
    return OnGuiThread([&] { return row < 0 ? -1 : m_model->InsertRow(row, text); });
}

int CXListCtrl::InsertRow(int row, const QString& text) {
    return OnGuiThread(
        [&] { return InsertRowWithColors(row, text, m_colors.windowText, m_colors.window); });
}

int CXListCtrl::InsertRowWithColors(int row, const QString& text, QColor textColor,
                                    QColor backColor) {
    return OnGuiThread([&] {
        if (row < 0)
            return -1;
        const int at = m_model->InsertRow(row, text);
        try {
            auto records = std::make_unique<std::vector<XListCellData>>(
                static_cast<std::size_t>(std::max(1, m_model->columnCount())), NewRecord());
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
    if (!ValidCell(row, column))
        return nullptr;
    auto& records = m_model->RowAt(row).records;
    if (!records || static_cast<std::size_t>(column) >= records->size())
        return nullptr;
    return &(*records)[static_cast<std::size_t>(column)];
}

const XListCellData* CXListCtrl::Record(int row, int column) const {
    return const_cast<CXListCtrl*>(this)->Record(row, column);
}

QRect CXListCtrl::GetCellRect(int row, int column) const {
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
        m_model->SetText(row, column, text);
        RedrawCell(row, column);
        return 1;
    });
}

QString CXListCtrl::GetCellText(int row, int column) const {
    return OnGuiThread(
        [&] { return ValidCell(row, column) ? m_model->Text(row, column) : QString(); });
}

int CXListCtrl::SetCellTextWithColors(int row, int column, const QString& text, QColor textColor,
                                      QColor backColor) {
    return OnGuiThread([&] {
        XListCellData* cell = Record(row, column);
        if (cell == nullptr)
            return 0;
        cell->textColor = textColor;
        cell->backColor = backColor;
        m_model->SetText(row, column, text);
        RedrawCell(row, column);
        return 1;
    });
}

int CXListCtrl::SetCellImage(int row, int column, int image) {
    return OnGuiThread([&] {
        XListCellData* cell = Record(row, column);
        if (cell == nullptr)
            return 0;
        cell->image = image;
        RedrawCell(row, column);
        return 1;
    });
}

int CXListCtrl::SetCellCheck(int row, int column, int state) {
    return OnGuiThread([&] {
        XListCellData* cell = Record(row, column);
        if (cell == nullptr)
            return 0;
        cell->checkState = state;
        RedrawCell(row, column);
        UpdateHeaderCheck(column);
        return 1;
    });
}

int CXListCtrl::GetCellCheck(int row, int column) const {
    return OnGuiThread([&] {
        const XListCellData* cell = Record(row, column);
        return cell != nullptr ? cell->checkState : -1;
    });
}

int CXListCtrl::ShowCellProgress(int row, int column, bool showText, const QString& format) {
    return OnGuiThread([&] {
        XListCellData* cell = Record(row, column);
        if (cell == nullptr)
            return 0;
        cell->showProgress = true;
        cell->percent = 0;
        cell->showProgressText = showText;
        cell->progressText = format;
        RedrawCell(row, column);
        return 1;
    });
}

int CXListCtrl::SetCellProgress(int row, int column, int percent) {
    return OnGuiThread([&] {
        XListCellData* cell = Record(row, column);
        if (cell == nullptr)
            return 0;
        cell->percent = percent;
        RedrawCell(row, column);
        return 1;
    });
}

int CXListCtrl::HideCellProgress(int row, int column) {
    return OnGuiThread([&] {
        XListCellData* cell = Record(row, column);
        if (cell == nullptr)
            return 0;
        cell->showProgress = false;
        cell->percent = 0;
        RedrawCell(row, column);
        return 1;
    });
}

int CXListCtrl::SetCellBold(int row, int column, bool bold) {
    return OnGuiThread([&] {
        XListCellData* cell = Record(row, column);
        if (cell == nullptr)
            return 0;
        cell->bold = bold;
        RedrawCell(row, column);
        return 1;
    });
}

int CXListCtrl::SetCellToolTip(int row, int column, const QString& text) {
    return OnGuiThread([&] {
        XListCellData* cell = Record(row, column);
        if (cell == nullptr)
            return 0;
        cell->toolTip = text;
        return 1;
    });
}

int CXListCtrl::SetCellCombo(int row, int column, bool enable, const QStringList& strings,
                             int listHeight, int initialIndex) {
    return OnGuiThread([&] {
        XListCellData* cell = Record(row, column);
        if (cell == nullptr)
            return 0;
        if (initialIndex < 0 || initialIndex >= strings.size())
            initialIndex = 0;
        cell->combo = enable;
        cell->comboStrings = strings;
        cell->comboListHeight = listHeight;
        cell->comboInitialIndex = initialIndex;
        if (enable && !strings.isEmpty())
            m_model->SetText(row, column, strings[initialIndex]);
        RedrawCell(row, column);
        return 1;
    });
}

int CXListCtrl::SetRowEnabled(int row, bool enabled) {
    return OnGuiThread([&] {
        XListCellData* cell = Record(row, 0);
        if (cell == nullptr)
            return 0;
        cell->enabled = enabled;
        for (int column = 0; column < m_model->columnCount(); ++column)
            RedrawCell(row, column);
        return 1;
    });
}

int CXListCtrl::GetRowEnabled(int row) const {
    return OnGuiThread([&] {
        const XListCellData* cell = Record(row, 0);
        return cell != nullptr && cell->enabled ? 1 : 0;
    });
}

int CXListCtrl::SetRowData(int row, std::uint32_t value) {
    return OnGuiThread([&] {
        XListCellData* cell = Record(row, 0);
        if (cell == nullptr)
            return 0;
        cell->rowData = value;
        return 1;
    });
}

std::uint32_t CXListCtrl::GetRowData(int row) const {
    return OnGuiThread([&] {
        const XListCellData* cell = Record(row, 0);
        return cell != nullptr ? cell->rowData : 0u;
    });
}

std::optional<XListCellData> CXListCtrl::GetCellData(int row, int column) const {
    return OnGuiThread([&]() -> std::optional<XListCellData> {
        const XListCellData* cell = Record(row, column);
        if (cell == nullptr)
            return std::nullopt;
        return *cell;
    });
}

// ---- header check box ------------------------------------------------------

int CXListCtrl::GetHeaderCheckState(int column) const {
    return OnGuiThread([&] {
        if (column < 0 || column >= m_model->columnCount())
            return -1;
        return m_model->ColumnAt(column).headerImage;
    });
}

int CXListCtrl::SetHeaderCheckState(int column, int state) {
    return OnGuiThread([&] {
        if (column < 0 || column >= m_model->columnCount())
            return 0;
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
    if (state == 0)
        return;
    state = CountTickedRows(column) == m_model->rowCount() ? 2 : 1;
    RepaintHeader();
}

void CXListCtrl::RepaintHeader() {
    m_header->viewport()->repaint();
}

void CXListCtrl::OnColumnClick(int column) {
    if (column < 0 || column >= m_model->columnCount())
        return;
    int& state = m_model->ColumnAt(column).headerImage;
    if (state == 0)
        return;
    const bool tickAll = state == 1;
    state = tickAll ? 2 : 1;
    RepaintHeader();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        XListCellData* cell = Record(row, column);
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
    if (event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        if (m_comboList)
            OnComboEscape();
        QTableView::mousePressEvent(event);
        return;
    }
    const int row = index.row();
    const int column = index.column();
    const XListCellData* first = Record(row, 0);
    if (first == nullptr || !first->enabled) {
        // Bare and disabled rows take no clicks, not even for selection.
        event->accept();
        return;
    }
    bool openCombo = false;
    XListCellData* cell = Record(row, column);
    if (cell != nullptr && cell->checkState >= 0) {
        // The whole cell is the box's target, not only the box.
        cell->checkState = cell->checkState == 0 ? 1 : 0;
        RedrawCell(row, column);
        emit CheckboxClicked(row, column);
        UpdateHeaderCheck(column);
    } else if (cell != nullptr && cell->combo) {
        const QRect rect = visualRect(index);
        if (event->position().toPoint().x() >= rect.left() + rect.width() - rect.height()) {
            OnComboClick(row, column);
            openCombo = true;
        }
    } else if (m_comboList) {
        OnComboEscape();
    }
    QTableView::mousePressEvent(event);
    if (openCombo)
        OpenComboList();
}

// ---- combo cells -----------------------------------------------------------

CXComboList* CXListCtrl::GetComboList() const {
    return m_comboList.data();
}

void CXListCtrl::OnComboClick(int row, int column) {
    CloseComboList();
    XListCellData* cell = Record(row, column);
    if (cell == nullptr)
        return;
    cell->comboPressed = true;
    m_comboButtonDown = true;
    m_comboRow = row;
    m_comboColumn = column;
    const QRect rect = visualRect(m_model->index(row, column));
    m_comboButtonRect =
        QRect(rect.left() + rect.width() - rect.height(), rect.top(), rect.height(), rect.height());
    m_comboTimer.start();
    RedrawCell(row, column);
}

void CXListCtrl::OpenComboList() {
    XListCellData* cell = Record(m_comboRow, m_comboColumn);
    if (m_comboList || cell == nullptr || !cell->comboPressed)
        return;
    const QRect rect = visualRect(m_model->index(m_comboRow, m_comboColumn));
    const QPoint topLeft = viewport()->mapToGlobal(QPoint(rect.left(), rect.bottom()));
    auto* dropDown = new CXComboList(this);
    dropDown->setFont(font());
    QString current = m_model->Text(m_comboRow, m_comboColumn);
    current = dropDown->SetEntries(cell->comboStrings, current);
    m_comboInitialText = current;
    m_model->SetText(m_comboRow, m_comboColumn, current);
    dropDown->setGeometry(topLeft.x(), topLeft.y(), rect.width() - 1,
                          std::max(1, (rect.height() - 2) * std::max(1, cell->comboListHeight)));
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
    m_model->SetText(m_comboRow, m_comboColumn, m_comboList->SelectedText());
    RedrawCell(m_comboRow, m_comboColumn);
}

// ---- tool tips -------------------------------------------------------------

int CXListCtrl::OnToolHitTest(QPoint point) const {
    return OnGuiThread([&] {
        const QModelIndex index = indexAt(point);
        return index.isValid() ? index.row() * 1000 + index.column() + 1 : -1;
    });
}

QString CXListCtrl::OnToolTipText(int toolId, QPoint point) const {
    return OnGuiThread([&] {
        if (toolId == 0)
            return QString();
        const QModelIndex index = indexAt(point);
        if (!index.isValid())
            return QString();
        const XListCellData* cell = Record(index.row(), index.column());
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
        return true;
    }
    return QTableView::viewportEvent(event);
}
