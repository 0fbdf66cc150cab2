/*
 * Cuts fixed-size images from a horizontal strip, turns a mask colour fully transparent, and draws
 * the images by index under a clip; it also builds the header's check-box strip pixel by pixel.
 * AddStrip only appends, so an index it returned earlier keeps naming the same image.
 * MakeCheckBoxStrip paints its background in kCheckBoxStripMask, so passing that colour to
 * AddStrip leaves only the boxes opaque.
 */
#include "XImageList.h"

#include <QPainter>
#include <QRect>

int XImageList::AddStrip(const QImage& strip, QColor transparent) {
    // A zero-width size would make the loop below advance by 0 forever, so an empty size is
    // refused, as is a strip smaller than one image.
    if (m_size.isEmpty() || strip.width() < m_size.width() || strip.height() < m_size.height())
        return -1;
    const int first = Count();
    const QRgb mask = transparent.rgb();
    // Only whole images are cut: a 50-pixel strip of 16-pixel images yields three, at x 0, 16 and
    // 32, and the last 2 columns are dropped.
    for (int x = 0; x + m_size.width() <= strip.width(); x += m_size.width()) {
        // ARGB32 lets each scan line be read as QRgb values and gives an alpha channel, so writing
        // 0 makes a pixel fully transparent.
        QImage image = strip.copy(x, 0, m_size.width(), m_size.height())
                           .convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int i = 0; i < image.width(); ++i) {
                // Alpha is forced on both sides, so only the red, green and blue parts are
                // compared.
                if ((line[i] | 0xff000000u) == (mask | 0xff000000u))
                    line[i] = 0;
            }
        }
        m_images.push_back(QPixmap::fromImage(image));
    }
    return first;
}

void XImageList::Draw(QPainter& painter, int index, QPoint topLeft, const QRect& clip) const {
    if (index < 0 || index >= Count())
        return;
    painter.save();
    // IntersectClip narrows any clip the caller already set rather than replacing it; save and
    // restore put the caller's clip back.
    painter.setClipRect(clip, Qt::IntersectClip);
    painter.drawPixmap(topLeft, m_images[static_cast<std::size_t>(index)]);
    painter.restore();
}

QImage MakeCheckBoxStrip() {
    constexpr int kSide = 16;
    QImage strip(kSide * 3, kSide, QImage::Format_RGB32);
    // Image 0 is never drawn on, so after AddStrip with the mask colour it is fully transparent.
    strip.fill(kCheckBoxStripMask);
    const auto fill = [&](int x, int y, int w, int h, QColor color) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                strip.setPixel(i, j, color.rgb());
    };
    // A 13x13 sunken box, centred in the image: dark shadow outside on the top
    // and left, light edges on the bottom and right, a white inside.
    for (int n = 1; n <= 2; ++n) {
        // For n = 2 the box spans columns 33 to 45 and rows 1 to 13 of the strip.
        const int x = n * kSide + 1;
        const int y = 1;
        constexpr int kBox = 13;
        fill(x, y, kBox, kBox, QColor(255, 255, 255));
        // Each fill overwrites the ones before it where they overlap, so the corner pixels depend
        // on this order.
        fill(x, y, kBox - 1, 1, QColor(128, 128, 128));
        fill(x, y, 1, kBox - 1, QColor(128, 128, 128));
        fill(x + 1, y + 1, kBox - 3, 1, QColor(64, 64, 64));
        fill(x + 1, y + 1, 1, kBox - 3, QColor(64, 64, 64));
        fill(x, y + kBox - 1, kBox, 1, QColor(255, 255, 255));
        fill(x + kBox - 1, y, 1, kBox, QColor(255, 255, 255));
        fill(x + 1, y + kBox - 2, kBox - 2, 1, QColor(212, 208, 200));
        fill(x + kBox - 2, y + 1, 1, kBox - 2, QColor(212, 208, 200));
        if (n == 2) {
            // The same seven-stroke tick the list draws in its cells.
            static constexpr int kDrop[7] = {0, 1, 2, 3, 4, 3, 2};
            // Stroke s is one column at x + 9 - s, three rows high from y + 3 + kDrop[s]; stroke
            // 4, for example, covers rows y + 7 to y + 9 at x + 5.
            for (int s = 0; s < 7; ++s)
                fill(x + 9 - s, y + 3 + kDrop[s], 1, 3, QColor(0, 0, 0));
        }
    }
    return strip;
}
