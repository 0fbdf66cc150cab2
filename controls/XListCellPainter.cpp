/*
 * Paints each cell of a CXListCtrl straight from the list's records, colours and model, reading
 * the list's private members. paint() wraps PaintCell in save and restore. PaintCell picks the
 * colours from the record, the disabled state and the selection, then hands the cell to one
 * painter, in this order: progress bar, then drop-down, then check box, otherwise image plus text.
 * Painting a selected drop-down cell can write its initial entry into the model.
 */
#include "XListCellPainter.h"

#include "XListModel.h"

#include <QPainter>

#include <algorithm>

namespace {

// Space between a cell's edge and its image, as in the header.
constexpr int kImageSpacing = 6;
// The inside of a progress frame before the bar covers it.
const QColor kProgressTrack(224, 224, 224);

// Filling with Windows-style rectangles: left and top inside, right and bottom
// just outside.
void FillBox(QPainter& painter, int left, int top, int right, int bottom, const QColor& color) {
    // Empty or inverted boxes draw nothing, so callers may pass sizes of zero or less.
    if (right > left && bottom > top)
        painter.fillRect(QRect(left, top, right - left, bottom - top), color);
}

} // namespace

void XListCellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // The painters change font, pen and clip; restoring here keeps those changes from reaching the
    // next cell.
    painter->save();
    PaintCell(*painter, option.rect, index.row(), index.column());
    painter->restore();
}

void XListCellPainter::PaintCell(QPainter& painter, QRect rect, int row, int column) const {
    const auto& colors = m_list->m_colors;
    XListModel& model = *m_list->m_model;
    // Rows inserted without records (InsertItem) give null here and paint as plain enabled text in
    // the window colours.
    const auto* records = model.RowAt(row).records.get();
    QColor text = colors.windowText;
    QColor back = colors.window;
    const XListCellData* cell = nullptr;
    bool enabled = true;
    // A column beyond the row's record vector is treated the same as a row without records.
    if (records != nullptr && static_cast<std::size_t>(column) < records->size()) {
        cell = &(*records)[static_cast<std::size_t>(column)];
        enabled = records->front().enabled;
        text = cell->textColor;
        back = cell->backColor;
        if (!enabled)
            text = colors.grayText;
    }
    // Without full-row select only column 0 shows the selection.
    const bool selected = m_list->selectionModel() != nullptr &&
                          m_list->selectionModel()->isSelected(model.index(row, column)) &&
                          (m_list->m_fullRowSelect || column == 0);

    // Progress comes first, so a progress cell never shows selection colours, and a drop-down cell
    // looks like a drop-down only while it is selected.
    if (cell != nullptr && cell->showProgress) {
        PaintProgress(painter, rect, *cell, text, back);
        return;
    }
    if (cell != nullptr && cell->combo && selected) {
        PaintCombo(painter, rect, row, column, *cell, enabled);
        return;
    }
    // Unfocused, and without show-selection-always, a selected cell keeps its own colours and the
    // selection is not visible.
    if (selected) {
        if (m_list->hasFocus()) {
            text = colors.highlightText;
            back = colors.highlight;
        } else if (m_list->m_showSelectionAlways) {
            text = colors.windowText;
            back = colors.buttonFace;
        }
    }
    // A check-box cell draws no image; a drop-down cell with a check state paints as image and
    // text instead.
    if (cell != nullptr && cell->checkState != -1 && !cell->combo) {
        PaintCheckBox(painter, rect, *cell, model.Text(row, column), text, back, enabled);
        return;
    }
    const int imageWidth = cell != nullptr ? PaintImage(painter, rect, *cell, back) : 0;
    // With a 16-pixel image the text starts 6 + 16 = 22 pixels in; with no image it starts at the
    // cell's edge.
    rect.setLeft(rect.left() + imageWidth);
    PaintText(painter, rect, column, model.Text(row, column), text, back,
              cell != nullptr && cell->bold);
}

void XListCellPainter::PaintText(QPainter& painter, const QRect& rect, int column,
                                 const QString& content, const QColor& text, const QColor& back,
                                 bool bold) const {
    painter.fillRect(rect, back);
    if (content.isEmpty())
        return;
    const Qt::Alignment format = m_list->m_model->ColumnAt(column).format;
    // Right alignment unless the format holds HCenter or Left; HCenter wins when both are set, and
    // a format with neither paints right-aligned.
    Qt::Alignment align = Qt::AlignRight;
    if (format & Qt::AlignHCenter)
        align = Qt::AlignHCenter;
    else if (format & Qt::AlignLeft)
        align = Qt::AlignLeft;
    // The bold font is undone by the restore in paint().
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
int XListCellPainter::PaintImage(QPainter& painter, const QRect& rect, const XListCellData& cell,
                                 const QColor& back) const {
    // The background is filled even when no image is drawn.
    painter.fillRect(rect, back);
    const XImageList* images = m_list->m_images;
    // An image index outside the list paints nothing and moves the text by 0.
    if (images == nullptr || cell.image < 0 || cell.image >= images->Count())
        return 0;
    const QSize size = images->ImageSize();
    // Centred vertically: a 20-pixel row with 16-pixel images puts the image at top + 2.
    images->Draw(
        painter, cell.image,
        QPoint(rect.left() + kImageSpacing, rect.top() + (rect.height() - size.height()) / 2),
        rect);
    return kImageSpacing + size.width();
}

void XListCellPainter::PaintCheckBox(QPainter& painter, const QRect& rect,
                                     const XListCellData& cell, const QString& content,
                                     const QColor& text, const QColor& back, bool enabled) const {
    const auto& colors = m_list->m_colors;
    painter.fillRect(rect, back);
    // The box is one pixel less than the row high, e.g. 17 for an 18-pixel row; with no text it is
    // centred, so a 60-pixel cell puts it at left + 30 - 8 - 1 = left + 21.
    const int side = rect.height() - 1;
    int left = rect.left() + 9;
    if (content.isEmpty())
        left = rect.left() + rect.width() / 2 - side / 2 - 1;
    const int top = rect.top();
    // The inside stays in the window colour, whatever the selection back colour is.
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
    // Two rings: the outer in the list's dark and light colours, the inner in the palette's Shadow
    // and Midlight.
    edge(boxLeft, top, right, bottom, colors.shadow3d, colors.highlight3d);
    edge(boxLeft + 1, top + 1, right - 1, bottom - 1, palette.color(QPalette::Shadow),
         palette.color(QPalette::Midlight));
    if (cell.checkState == 1) {
        // Seven strokes of three pixels: four stepping down to the left, then
        // three stepping back up.
        static constexpr int kDrop[7] = {0, 1, 2, 3, 4, 3, 2};
        // A disabled row draws its tick in grey.
        const QColor tick = enabled ? QColor(0, 0, 0) : colors.grayText;
        for (int stroke = 0; stroke < 7; ++stroke)
            FillBox(painter, boxLeft + 9 - stroke, top + 3 + kDrop[stroke], boxLeft + 10 - stroke,
                    top + 6 + kDrop[stroke], tick);
    }
    if (!content.isEmpty()) {
        // The text begins 4 pixels right of the box.
        const QRect textRect(QPoint(right + 4, rect.top()), rect.bottomRight());
        painter.setPen(text);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, content);
    }
}

void XListCellPainter::PaintProgress(QPainter& painter, const QRect& cellRect,
                                     const XListCellData& cell, const QColor& text,
                                     const QColor& back) const {
    const auto& colors = m_list->m_colors;
    int left = cellRect.left() + 1;
    const int top = cellRect.top();
    int right = cellRect.left() + cellRect.width() - 2;
    const int bottom = cellRect.top() + cellRect.height() - 1;
    // A cell too small to hold a frame, e.g. 5 pixels wide (left 1, right 3), paints only its
    // background.
    if (right <= left + 2 || bottom <= top + 2) {
        painter.fillRect(cellRect, back);
        return;
    }
    painter.fillRect(cellRect, back);
    // The frame: a shadow outline, a light grey inside, a black inner edge at
    // the top and left that makes it look sunken.
    FillBox(painter, left, bottom, right + 1, bottom + 1, colors.buttonShadow);
    // The outline goes first, then the track, then the black inner edges drawn over the track's
    // top row and left column.
    FillBox(painter, left, top, right, top + 1, colors.buttonShadow);
    FillBox(painter, left, top, left + 1, bottom, colors.buttonShadow);
    FillBox(painter, right, top, right + 1, bottom, colors.buttonShadow);
    FillBox(painter, left + 1, top + 1, right, bottom, kProgressTrack);
    FillBox(painter, left + 1, top + 1, right, top + 2, QColor(0, 0, 0));
    FillBox(painter, left + 1, top + 1, left + 2, bottom, QColor(0, 0, 0));
    // Zero or negative values leave an empty track and no text.
    if (cell.percent <= 0)
        return;

    // Above 100 the bar is simply full; the stored value stays as given.
    const int areaLeft = left + 2;
    const int areaWidth = right - areaLeft;
    // Integer division truncates: a 50-pixel area at 33 percent gives a 16-pixel bar, and 150
    // percent is clamped to the full 50.
    const int barWidth = areaWidth * std::min(cell.percent, 100) / 100;
    const QRect bar(areaLeft, top + 2, barWidth, bottom - top - 2);
    const QRect rest(areaLeft + barWidth, top + 2, areaWidth - barWidth, bottom - top - 2);
    painter.fillRect(bar, colors.highlight);
    if (!cell.showProgressText)
        return;
    // The text uses the unclamped value, so 150 still reads as 150%.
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
    // Clipping is switched off here so that nothing later in this call is cut to the rest area;
    // paint()'s restore would also reset it.
    painter.setClipping(false);
}

void XListCellPainter::PaintCombo(QPainter& painter, const QRect& rect, int row, int column,
                                  const XListCellData& cell, bool enabled) const {
    const auto& colors = m_list->m_colors;
    XListModel& model = *m_list->m_model;
    // An empty drop-down cell takes its initial entry here; the clamp keeps a stored index inside
    // the list, e.g. 7 with three entries picks entry 2.
    if (model.Text(row, column).isEmpty() && !cell.comboStrings.isEmpty()) {
        const int initial =
            std::clamp(cell.comboInitialIndex, 0, static_cast<int>(cell.comboStrings.size()) - 1);
        model.SetText(row, column, cell.comboStrings[initial]);
    }
    painter.fillRect(rect, QColor(255, 255, 255));
    painter.setPen(colors.buttonShadow);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));

    // The button is square, as wide as the row is high, the same area the list's mouse handling
    // treats as the button.
    const int buttonWidth = rect.height();
    const QRect textRect(rect.left() + 2, rect.top(), rect.width() - buttonWidth - 2,
                         rect.height());
    painter.setPen(enabled ? colors.windowText : colors.grayText);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     model.Text(row, column));

    const QRect button(rect.right() - buttonWidth + 1, rect.top(), buttonWidth, rect.height());
    painter.fillRect(button, colors.buttonFace);
    int shift = 0;
    // Pressed: a flat dark frame and the arrow moved one pixel right and down; otherwise raised
    // edges.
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
        FillBox(painter, cx - 2 + line, cy + line, cx + 3 - line, cy + line + 1, colors.buttonText);
}
