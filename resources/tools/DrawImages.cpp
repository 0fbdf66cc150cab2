// Draws the programs' pictures: the button icons, the three-state pictures of
// the EXIT, Help and About buttons and the two program icons, each at single
// and double density, and the program icons for the desktop's icon theme. The pictures are
// committed; run this again (target qvc_redraw_images) only to change them.
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using Drawing = std::function<void(QPainter&)>;

bool Save(const QString& folder, const QString& stem, QSize size, const Drawing& draw) {
    for (int scale : {1, 2}) {
        QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
        // Starts fully transparent, so pixels the drawing never touches stay see-through.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(scale, scale);
        draw(painter);
        // Ends painting before saving, so the image is no longer in use by the painter.
        painter.end();
        const QString name = scale == 1 ? stem + ".png" : stem + "@2x.png";
        if (!image.save(folder + "/" + name)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return false;
        }
    }
    return true;
}

// A glossy disc: the base colour darkening towards the rim, a thin dark edge
// and a soft light on the upper half.
void Disc(QPainter& p, QRectF box, QColor base) {
    // The light centre sits 15% of the width left and 20% of the height up. For the 22-unit disc
    // at (1,1), that moves the centre from (12,12) to about (8.7,7.6), with a radius of 16.5.
    QRadialGradient fill(box.center() - QPointF(box.width() * 0.15, box.height() * 0.2),
                         box.width() * 0.75);
    fill.setColorAt(0, base.lighter(150));
    fill.setColorAt(1, base.darker(115));
    // The edge width scales with the disc: 22 / 24 gives about 0.92 units.
    p.setPen(QPen(base.darker(170), box.width() / 24.0));
    p.setBrush(fill);
    // Inset half a unit, so the stroke, which is centred on the outline, stays inside the box.
    p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    QLinearGradient gloss(box.topLeft(), QPointF(box.left(), box.center().y()));
    gloss.setColorAt(0, QColor(255, 255, 255, 150));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    // The gloss ellipse covers 64% of the width and 46% of the height near the top, fading to
    // clear at mid-height.
    p.drawEllipse(QRectF(box.left() + box.width() * 0.18, box.top() + box.height() * 0.06,
                         box.width() * 0.64, box.height() * 0.46));
}

QPen WhiteStroke(qreal width) {
    // Round caps and joins keep stroke ends soft on small icons.
    return QPen(QColor(255, 255, 255), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void DrawAdd(QPainter& p) {
    // The 24-unit icons share a disc from 1 to 23, centred on (12,12). Each bar runs from 6.5 to
    // 17.5, 11 units centred on 12.
    Disc(p, QRectF(1, 1, 22, 22), QColor(46, 160, 67));
    p.setPen(WhiteStroke(3.2));
    p.drawLine(QPointF(12, 6.5), QPointF(12, 17.5));
    p.drawLine(QPointF(6.5, 12), QPointF(17.5, 12));
}

void DrawRemove(QPainter& p) {
    Disc(p, QRectF(1, 1, 22, 22), QColor(226, 112, 30));
    p.setPen(WhiteStroke(3.2));
    p.drawLine(QPointF(6.5, 12), QPointF(17.5, 12));
}

void DrawConvert(QPainter& p) {
    Disc(p, QRectF(1, 1, 22, 22), QColor(40, 110, 200));
    QPainterPath arrow;
    // The shaft runs from x 6 to 12 between y 10 and 14. The head widens to y 6.5–17.5 and ends at
    // its point (18.5,12).
    arrow.moveTo(6, 10);
    arrow.lineTo(12, 10);
    arrow.lineTo(12, 6.5);
    arrow.lineTo(18.5, 12);
    arrow.lineTo(12, 17.5);
    arrow.lineTo(12, 14);
    arrow.lineTo(6, 14);
    arrow.closeSubpath();
    // A one-unit pen in the fill colour rounds the arrow's corners.
    p.setPen(QPen(QColor(255, 255, 255), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(arrow);
}

void DrawStop(QPainter& p) {
    // An octagon, the shape everyone reads as "stop".
    QPainterPath octagon;
    // Each corner is cut 6 units in from the 1.5–22.5 square. This gives straight sides of 9 units
    // and diagonals of about 8.5, so the octagon is nearly regular.
    const qreal a = 7.5;
    const qreal b = 16.5;
    octagon.moveTo(a, 1.5);
    octagon.lineTo(b, 1.5);
    octagon.lineTo(22.5, a);
    octagon.lineTo(22.5, b);
    octagon.lineTo(b, 22.5);
    octagon.lineTo(a, 22.5);
    octagon.lineTo(1.5, b);
    octagon.lineTo(1.5, a);
    octagon.closeSubpath();
    QLinearGradient fill(0, 1, 0, 23);
    fill.setColorAt(0, QColor(236, 80, 72));
    fill.setColorAt(1, QColor(170, 24, 24));
    p.setPen(QPen(QColor(120, 10, 10), 1.0));
    p.setBrush(fill);
    p.drawPath(octagon);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    // An 8-unit square from 8 to 16, centred on the octagon at (12,12).
    p.drawRoundedRect(QRectF(8, 8, 8, 8), 1, 1);
}

void DrawBrowse(QPainter& p) {
    // A folder, 20 by 20.
    const QColor edge(150, 105, 20);
    // The back panel, with its tab sloping down from x 7.5 to 9.5.
    QPainterPath back;
    back.moveTo(1.5, 4);
    back.lineTo(7.5, 4);
    back.lineTo(9.5, 6);
    back.lineTo(18.5, 6);
    back.lineTo(18.5, 16.5);
    back.lineTo(1.5, 16.5);
    back.closeSubpath();
    p.setPen(QPen(edge, 1.0));
    p.setBrush(QColor(230, 180, 60));
    p.drawPath(back);
    QPainterPath front;
    // The front flap slants from the bottom-left corner up to y 8.5. Its gradient spans the same
    // 8.5–16.5 height, and it keeps the edge pen set for the back panel.
    front.moveTo(1.5, 16.5);
    front.lineTo(4, 8.5);
    front.lineTo(19.5, 8.5);
    front.lineTo(18.5, 16.5);
    front.closeSubpath();
    QLinearGradient fill(0, 8.5, 0, 16.5);
    fill.setColorAt(0, QColor(255, 226, 120));
    fill.setColorAt(1, QColor(242, 196, 70));
    p.setBrush(fill);
    p.drawPath(front);
}

enum class TileState { Normal, Hover, Pressed };

// The size of the 32 x 29 dialog-unit tile buttons at 96 dots per inch with
// the dialogs' 8-point font, so that they are drawn there unscaled.
constexpr QSize kTileSize(48, 44);

// The tile behind the EXIT, Help and About captions: pale blue at rest,
// brighter with a blue rim under the mouse, deeper and sunk when pressed. The
// symbol sits above the caption, which the button centres over the tile.
void DrawTile(QPainter& p, TileState state, const std::function<void(QPainter&, QRectF)>& symbol) {
    // Inset half a unit so the rim falls inside the 48 x 44 image.
    const QRectF tile(0.5, 0.5, kTileSize.width() - 1.0, kTileSize.height() - 1.0);
    QLinearGradient fill(0, 0, 0, kTileSize.height());
    QColor rim;
    switch (state) {
    case TileState::Normal:
        fill.setColorAt(0, QColor(250, 252, 255));
        fill.setColorAt(1, QColor(203, 222, 242));
        rim = QColor(140, 170, 205);
        break;
    case TileState::Hover:
        fill.setColorAt(0, QColor(255, 255, 255));
        fill.setColorAt(1, QColor(180, 214, 250));
        rim = QColor(50, 120, 215);
        break;
    case TileState::Pressed:
        fill.setColorAt(0, QColor(160, 192, 228));
        fill.setColorAt(1, QColor(214, 230, 247));
        rim = QColor(40, 90, 160);
        break;
    }
    // Under the mouse, the rim is thicker as well as bluer.
    p.setPen(QPen(rim, state == TileState::Hover ? 1.6 : 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(tile, 6, 6);
    // When pressed, the gradient is darker at the top and the symbol moves one unit right and
    // down, so the tile looks sunk.
    const qreal shift = state == TileState::Pressed ? 1.0 : 0.0;
    // The symbol box is 14 x 14: (48 - 14) / 2 = 17, so it spans x 17–31 and y 3–17 before any
    // shift.
    symbol(p, QRectF((kTileSize.width() - 14) / 2.0 + shift, 3 + shift, 14, 14));
}

void PowerSymbol(QPainter& p, QRectF box) {
    Disc(p, box, QColor(205, 45, 40));
    p.setPen(WhiteStroke(1.6));
    p.setBrush(Qt::NoBrush);
    const QRectF ring = box.adjusted(3.5, 3.5, -3.5, -3.5);
    // Qt arcs use sixteenths of a degree. The arc starts at 120° and sweeps 240° clockwise,
    // leaving a 120° gap at the top where the line goes.
    p.drawArc(ring, 120 * 16, -240 * 16);
    // The line runs from 2.5 units below the top of the box down to its centre.
    p.drawLine(QPointF(box.center().x(), box.top() + 2.5),
               QPointF(box.center().x(), box.center().y()));
}

void LetterSymbol(QPainter& p, QRectF box, QColor colour, const QString& letter) {
    Disc(p, box, colour);
    // Fixed 11-pixel bold text. If this family is missing, Qt substitutes another font. The
    // half-unit drop nudges the letter down within the disc.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255));
    p.drawText(box.translated(0, 0.5), Qt::AlignCenter, letter);
}

// A film strip with an arrow: a clip being turned into another.
void ProgramIcon(QPainter& p, QColor strip, QColor accent, bool withDisc) {
    // Drawn in a 32-unit space; callers scale it to each pixel size.
    QLinearGradient fill(0, 0, 0, 32);
    fill.setColorAt(0, strip.lighter(130));
    fill.setColorAt(1, strip);
    p.setPen(QPen(strip.darker(180), 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(3.5, 2.5, 20, 27), 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    // Five holes on each side, 5.2 units apart, starting at y 4.5: 4.5, 9.7, 14.9, 20.1, 25.3.
    for (int i = 0; i < 5; ++i) {
        p.drawRect(QRectF(5, 4.5 + i * 5.2, 2.5, 2.8));
        p.drawRect(QRectF(19.5, 4.5 + i * 5.2, 2.5, 2.8));
    }
    p.setBrush(QColor(225, 240, 255));
    p.drawRect(QRectF(9, 5, 9, 9.5));
    p.drawRect(QRectF(9, 17.5, 9, 9.5));
    // Both branches draw the same disc. `withDisc` only chooses between a right-pointing arrow and
    // a downward one.
    if (withDisc) {
        Disc(p, QRectF(14, 14, 17, 17), accent);
        QPainterPath arrow;
        arrow.moveTo(17.5, 21);
        arrow.lineTo(22, 21);
        arrow.lineTo(22, 18);
        arrow.lineTo(27.5, 22.5);
        arrow.lineTo(22, 27);
        arrow.lineTo(22, 24);
        arrow.lineTo(17.5, 24);
        arrow.closeSubpath();
        p.setBrush(QColor(255, 255, 255));
        p.drawPath(arrow);
    } else {
        // The fetcher's icon: a download arrow over the strip.
        Disc(p, QRectF(14, 14, 17, 17), accent);
        QPainterPath arrow;
        arrow.moveTo(21, 17.5);
        arrow.lineTo(24, 17.5);
        arrow.lineTo(24, 22);
        arrow.lineTo(27, 22);
        arrow.lineTo(22.5, 27.5);
        arrow.lineTo(18, 22);
        arrow.lineTo(21, 22);
        arrow.closeSubpath();
        p.setBrush(QColor(255, 255, 255));
        p.drawPath(arrow);
    }
}

bool SaveProgramIcon(const QString& folder, const QString& stem, QColor strip, QColor accent,
                     bool withDisc) {
    for (int size : {16, 32, 48}) {
        const bool ok = Save(folder, QStringLiteral("%1_%2").arg(stem).arg(size), QSize(size, size),
                             [&](QPainter& p) {
                                 p.scale(size / 32.0, size / 32.0);
                                 ProgramIcon(p, strip, accent, withDisc);
                             });
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The program icons for the desktop's menus, in the hicolor theme's layout
// (<size>x<size>/apps/<name>.png) at the sizes desktops look for.
bool SaveThemeIcon(const QString& themeFolder, const QString& name, QColor strip, QColor accent,
                   bool withDisc) {
    // Each size gets its own folder, created as needed. Unlike `Save`, this writes one density
    // only.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(themeFolder).arg(size);
        if (!QDir().mkpath(folder))
            return false;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 32.0, size / 32.0);
        ProgramIcon(painter, strip, accent, withDisc);
        painter.end();
        if (!image.save(folder + "/" + name + ".png")) {
            // Reports the icon name, not the full path.
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Exits with 2 for a wrong number of arguments and 1 for any failure.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <output folder> [<hicolor theme folder>]\n", argv[0]);
        return 2;
    }
    // The 0 keeps a platform the user already set. Offscreen lets this run without a display,
    // while QGuiApplication still provides fonts for the letters.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        return 1;
    }
    // The && chain stops at the first failed save, skipping the rest.
    bool ok =
        Save(folder, "add", {24, 24}, DrawAdd) && Save(folder, "remove", {24, 24}, DrawRemove) &&
        Save(folder, "convert", {24, 24}, DrawConvert) &&
        Save(folder, "stop", {24, 24}, DrawStop) && Save(folder, "browse", {20, 20}, DrawBrowse);
    const std::pair<const char*, TileState> states[] = {{"normal", TileState::Normal},
                                                        {"hover", TileState::Hover},
                                                        {"pressed", TileState::Pressed}};
    for (const auto& [suffix, state] : states) {
        // Before C++20, a lambda cannot capture a structured binding, so the state is copied into
        // a plain variable.
        const TileState tileState = state;
        // Each state yields three tiles named `exit_`, `help_` and `about_` followed by the
        // state's suffix.
        ok = ok &&
             Save(folder, QStringLiteral("exit_%1").arg(suffix), kTileSize,
                  [&](QPainter& p) { DrawTile(p, tileState, PowerSymbol); }) &&
             Save(folder, QStringLiteral("help_%1").arg(suffix), kTileSize,
                  [&](QPainter& p) {
                      DrawTile(p, tileState, [](QPainter& q, QRectF box) {
                          LetterSymbol(q, box, QColor(40, 110, 200), QStringLiteral("?"));
                      });
                  }) &&
             Save(folder, QStringLiteral("about_%1").arg(suffix), kTileSize, [&](QPainter& p) {
                 DrawTile(p, tileState, [](QPainter& q, QRectF box) {
                     LetterSymbol(q, box, QColor(46, 160, 67), QStringLiteral("i"));
                 });
             });
    }
    ok = ok &&
         SaveProgramIcon(folder, "converter", QColor(40, 80, 150), QColor(226, 112, 30), true) &&
         SaveProgramIcon(folder, "codecfetcher", QColor(60, 120, 70), QColor(40, 110, 200), false);
    // Theme icons are written only when the second folder is given.
    if (argc == 3) {
        const QString theme = QString::fromLocal8Bit(argv[2]);
        ok = ok &&
             SaveThemeIcon(theme, "org.quorvel.VideoConverter", QColor(40, 80, 150),
                           QColor(226, 112, 30), true) &&
             SaveThemeIcon(theme, "org.quorvel.CodecFetcher", QColor(60, 120, 70),
                           QColor(40, 110, 200), false);
    }
    return ok ? 0 : 1;
}
