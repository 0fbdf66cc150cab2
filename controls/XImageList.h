#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSize>

#include <vector>

class QPainter;
class QRect;

// A row of equally sized images addressed by index, as list and header cells
// draw them. Images are cut from a horizontal strip whose mask colour becomes
// transparent.
class XImageList {
public:
    explicit XImageList(QSize imageSize = QSize(16, 16)) : m_size(imageSize) {}

    // Cuts `strip` into images of the list's size, left to right, turning every
    // pixel of `transparent` into a transparent one; answers the index of the
    // first image added, or -1 when the strip holds no whole image.
    int AddStrip(const QImage& strip, QColor transparent);

    int Count() const { return static_cast<int>(m_images.size()); }
    QSize ImageSize() const { return m_size; }
    // Draws image `index` with its top-left corner at `topLeft`, clipped to
    // `clip`; an index outside the list draws nothing.
    void Draw(QPainter& painter, int index, QPoint topLeft, const QRect& clip) const;

private:
    QSize m_size;
    std::vector<QPixmap> m_images;
};

// The header's check-box images as one 48x16 strip on a magenta background:
// image 0 empty, image 1 an empty sunken box, image 2 the box with a tick.
QImage MakeCheckBoxStrip();

// The colour the check-box strip uses for "transparent".
inline const QColor kCheckBoxStripMask{255, 0, 255};
