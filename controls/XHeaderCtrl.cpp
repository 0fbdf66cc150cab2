/*
 * Paints every section of a horizontal header itself. Each visible section, taken in visual order,
 * gets a flat face, an optional image from the image list, a centred elided title and a sunken
 * separator. The image number comes from the model's header data under kHeaderImageRole, where 0
 * means none. A raised edge is then drawn around all visible columns. Palette colours are cached
 * by ReadColors and read again on palette or style changes.
 */
#include "XHeaderCtrl.h"

#include "XImageList.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

CXHeaderCtrl::CXHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setSortIndicatorShown(false);
    setHighlightSections(false);
    // Every pixel is painted by paintEvent, so Qt need not clear the area first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    ReadColors();
}

// The image list is kept only as a pointer and is used on every paint, so it must outlive the
// header or be replaced first.
void CXHeaderCtrl::SetImageList(const XImageList* images) {
    m_images = images;
    viewport()->update();
}

QSize CXHeaderCtrl::sizeHint() const {
    QSize hint = QHeaderView::sizeHint();
    // Room for a title line or a 16-pixel image, whichever is taller.
    const int imageHeight = m_images != nullptr ? m_images->ImageSize().height() : 0;
    // With a 13-pixel font and 16-pixel images the header is 16+6 = 22 pixels tall.
    hint.setHeight(std::max(fontMetrics().height(), imageHeight) + 6);
    return hint;
}

void CXHeaderCtrl::changeEvent(QEvent* event) {
    QHeaderView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        ReadColors();
        viewport()->update();
    }
}

void CXHeaderCtrl::ReadColors() {
    const QPalette& colors = palette();
    m_highlight = colors.color(QPalette::Light);
    m_shadow = colors.color(QPalette::Dark);
    m_face = colors.color(QPalette::Button);
    m_text = colors.color(QPalette::ButtonText);
}

void CXHeaderCtrl::paintEvent(QPaintEvent* event) {
    const QRect clip = event->rect();
    if (clip.isEmpty())
        return;
    QPainter painter(viewport());
    painter.fillRect(clip, m_face);
    painter.setFont(font());

    const int height = viewport()->height();
    const int items = count();
    int totalWidth = 0;
    int lastVisible = -1;
    for (int position = 0; position < items; ++position) {
        if (!isSectionHidden(logicalIndex(position)))
            lastVisible = position;
    }
    // Logical indices are taken in visual order, so moved sections paint where they appear.
    // totalWidth adds every visible section, even those outside the clip, so the edge below spans
    // all columns.
    for (int position = 0; position < items; ++position) {
        const int item = logicalIndex(position);
        if (isSectionHidden(item))
            continue;
        const int width = sectionSize(item);
        const int left = sectionViewportPosition(item);
        totalWidth += width;
        const QRect itemRect(left, 0, width, height);
        if (!itemRect.intersects(clip) && position != lastVisible)
            continue;

        int textLeft = left + kSpacing;
        const int textRight = left + width - kSpacing;
        const int image = model() != nullptr
                              ? model()->headerData(item, orientation(), kHeaderImageRole).toInt()
                              : 0;
        // Drawing is skipped when no room is left. room limits the image to the space between the
        // paddings, and the image is centred vertically: in a 22-pixel header a 16-pixel image
        // sits at y 3.
        if (image != 0 && m_images != nullptr && textRight > textLeft) {
            const QSize size = m_images->ImageSize();
            const QRect room(textLeft, 0, std::min(size.width(), textRight - textLeft), height);
            m_images->Draw(painter, image, QPoint(textLeft, (height - size.height()) / 2), room);
            textLeft += size.width() + kSpacing;
        }
        const QString title =
            model() != nullptr
                ? model()->headerData(item, orientation(), Qt::DisplayRole).toString()
                : QString();
        // The title is elided at the right to the width left after the image and centred there.
        if (!title.isEmpty() && textRight > textLeft) {
            const QRect textRect(textLeft, 0, textRight - textLeft, height);
            painter.setPen(kTitleColor);
            painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                             fontMetrics().elidedText(title, Qt::ElideRight, textRect.width()));
        }
        // Every visible section except the last ends in a dark line followed by a light line,
        // inset 2 pixels at the top and bottom.
        if (position != lastVisible) {
            const int right = left + width;
            painter.fillRect(QRect(right - 1, 2, 1, height - 4), m_shadow);
            painter.fillRect(QRect(right, 2, 1, height - 4), m_highlight);
        }
    }
    if (totalWidth > 0) {
        // A raised edge around the part of the header the columns occupy.
        const int left = -offset();
        painter.fillRect(QRect(left, 0, totalWidth, 1), m_highlight);
        painter.fillRect(QRect(left, 0, 1, height), m_highlight);
        painter.fillRect(QRect(left, height - 1, totalWidth, 1), m_shadow);
        painter.fillRect(QRect(left + totalWidth - 1, 0, 1, height), m_shadow);
    }
}
