/*
 * Keeps the list's columns and rows in two vectors and answers the view's questions about them. A
 * row holds texts that may be shorter than the column count; `Text` reads missing entries as empty
 * strings, and `SetText` grows the vector on demand. A row also holds an optional vector of cell
 * records. Every insertion and removal is wrapped in the matching begin and end notification, so
 * attached views update. The accessors do not check indexes, so callers must validate rows and
 * columns first.
 */
#pragma once

#include "XHeaderCtrl.h"
#include "XListCellData.h"

#include <QAbstractTableModel>
#include <QString>

#include <algorithm>
#include <memory>
#include <vector>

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
        // Null for a bare row. When present, it holds one record per column, and `InsertColumn`
        // keeps each record at the same index as its column.
        std::unique_ptr<std::vector<XListCellData>> records;
    };

    explicit XListModel(QObject* parent) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat table: a valid parent has no children, and likewise for columns below.
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Only the display text is served through the model. Cell records are not exposed through
        // any role.
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        return Text(index.row(), index.column());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Every valid cell is enabled and selectable. No cell is editable through the model.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Only horizontal headers inside the column range answer. Vertical headers and stray
        // sections get an empty value.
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

    // Unchecked indexing: an index outside the vectors is undefined behaviour.
    Column& ColumnAt(int column) { return m_columns[static_cast<std::size_t>(column)]; }
    const Column& ColumnAt(int column) const { return m_columns[static_cast<std::size_t>(column)]; }
    Row& RowAt(int row) { return m_rows[static_cast<std::size_t>(row)]; }
    const Row& RowAt(int row) const { return m_rows[static_cast<std::size_t>(row)]; }

    QString Text(int row, int column) const {
        const auto& texts = RowAt(row).texts;
        // Casting to size_t turns a negative column into a huge value, so it reads as a missing
        // entry and answers an empty string.
        return static_cast<std::size_t>(column) < texts.size()
                   ? texts[static_cast<std::size_t>(column)]
                   : QString();
    }
    void SetText(int row, int column, const QString& text) {
        auto& texts = RowAt(row).texts;
        // Grows the vector to column + 1 entries. For example, a row with one text given column 3
        // gets four, with entries 1 and 2 empty.
        if (texts.size() <= static_cast<std::size_t>(column))
            texts.resize(static_cast<std::size_t>(column) + 1);
        texts[static_cast<std::size_t>(column)] = text;
    }

    int InsertColumn(int column, Column added, const XListCellData& fresh) {
        // Out-of-range positions land at the start or the end. With 5 columns, asking for column 9
        // inserts at 5.
        column = std::clamp(column, 0, columnCount());
        beginInsertColumns({}, column, column);
        m_columns.insert(m_columns.begin() + column, std::move(added));
        for (Row& row : m_rows) {
            // A texts vector shorter than the position is left alone, because `Text` already reads
            // the missing entry as empty. For example, a row with one text is untouched when
            // column 3 is inserted.
            if (static_cast<std::size_t>(column) <= row.texts.size())
                row.texts.insert(row.texts.begin() + column, QString());
            // Rows with records get a copy of `fresh` at the same position, so record k still
            // belongs to column k.
            if (row.records)
                row.records->insert(row.records->begin() + column, fresh);
        }
        endInsertColumns();
        return column;
    }
    int InsertRow(int row, const QString& text) {
        // A row past the end appends.
        row = std::min(row, rowCount());
        beginInsertRows({}, row, row);
        Row fresh;
        // At least one text is allocated, so `texts[0]` exists even before any column has been
        // added.
        fresh.texts.assign(std::max<std::size_t>(1, m_columns.size()), QString());
        fresh.texts[0] = text;
        m_rows.insert(m_rows.begin() + row, std::move(fresh));
        endInsertRows();
        return row;
    }
    void RemoveRow(int row) {
        // No range check: the caller must pass an existing row.
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
    void RemoveAll() {
        // A reset rather than a row removal, so views rebuild everything at once.
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }
    void CellChanged(int row, int column) {
        // Signals a display change for this one cell only, so views repaint just that cell.
        const QModelIndex cell = index(row, column);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }

private:
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
};
