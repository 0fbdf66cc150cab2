#pragma once

#include "XListCtrl.h"

#include <QStyledItemDelegate>

// Paints every cell of the list from its record; the view's own item painting
// never runs.
class XListCellPainter : public QStyledItemDelegate {
public:
    explicit XListCellPainter(CXListCtrl* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    void PaintCell(QPainter& painter, QRect rect, int row, int column) const;
    void PaintText(QPainter& painter, const QRect& rect, int column, const QString& content,
                   const QColor& text, const QColor& back, bool bold) const;
    // Answers how far the text must move right to clear the image.
    int PaintImage(QPainter& painter, const QRect& rect, const XListCellData& cell,
                   const QColor& back) const;
    void PaintCheckBox(QPainter& painter, const QRect& rect, const XListCellData& cell,
                       const QString& content, const QColor& text, const QColor& back,
                       bool enabled) const;
    void PaintProgress(QPainter& painter, const QRect& cellRect, const XListCellData& cell,
                       const QColor& text, const QColor& back) const;
    void PaintCombo(QPainter& painter, const QRect& rect, int row, int column,
                    const XListCellData& cell, bool enabled) const;

    CXListCtrl* m_list;
};
