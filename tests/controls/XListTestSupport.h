#pragma once

// What the list tests share: a list laid out as the converter's main window
// lays out its media list, event helpers and pixel helpers.

#include "XHeaderCtrl.h"
#include "XImageList.h"
#include "XListCtrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>

#include <functional>

namespace listtest {

// A list with the converter's four columns: the tick box, "Video File",
// "Duration" and "Status", sized from the list's width the same way.
inline void AddConverterColumns(CXListCtrl& list) {
    const int w = list.width() - 2;
    list.InsertColumn(0, QString(), Qt::AlignHCenter, w * 4 / 64);
    list.InsertColumn(1, QStringLiteral("Video File"), Qt::AlignLeft, w * 28 / 64);
    list.InsertColumn(2, QStringLiteral("Duration"), Qt::AlignHCenter, w * 8 / 64);
    list.InsertColumn(3, QStringLiteral("Status"), Qt::AlignHCenter,
                      w - (w * 4 / 64 + w * 28 / 64 + w * 8 / 64) - 2);
    list.SetHeaderCheckState(0, 1);
    list.HeaderImages().AddStrip(MakeCheckBoxStrip(), kCheckBoxStripMask);
}

// Adds a file the way the main window does; answers the row.
inline int AddFile(CXListCtrl& list, const QString& path, const QString& duration) {
    const int row = list.InsertRow(list.GetRowCount(), QString());
    list.SetCellCheck(row, 0, 1);
    list.SetCellText(row, 1, QStringLiteral(" ") + path);
    list.SetCellText(row, 2, duration);
    list.SetCellText(row, 3, QStringLiteral("Ready"));
    return row;
}

// The list as the converter sets it up, with two files in it.
inline void MakeTwoFileList(CXListCtrl& list) {
    list.resize(640, 220);
    AddConverterColumns(list);
    AddFile(list, QStringLiteral("/videos/a.avi"), QStringLiteral("00:01:00"));
    AddFile(list, QStringLiteral("/videos/b.avi"), QStringLiteral("00:02:00"));
}

// Runs the event loop until `done` holds or two seconds pass; answers `done`.
inline bool WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

inline void Show(QWidget& widget) {
    widget.move(100, 100);
    widget.show();
    QApplication::processEvents();
}

// A left click at `at`, in `target`'s coordinates.
inline void Click(QWidget* target, QPoint at) {
    const QPointF local(at);
    const QPointF global(target->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

inline QImage GrabViewport(CXListCtrl& list) {
    return list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QColor Pixel(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y));
}

// A colour as the screen holds it: palette colours carry more precision than
// the 8 bits a pixel keeps.
inline QColor Flat(QColor color) {
    return QColor(color.rgb());
}
inline QColor Flat(const QWidget& widget, QPalette::ColorRole role,
                   QPalette::ColorGroup group = QPalette::Active) {
    return Flat(widget.palette().color(group, role));
}

// Text is drawn with smoothed edges, so glyph pixels are found by how close
// they come to a colour rather than by equality.
inline bool Near(QColor a, QColor b, int tolerance = 60) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <=
           tolerance;
}

inline bool AnyPixel(const QImage& image, const QRect& area,
                     const std::function<bool(QColor)>& test) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(Pixel(image, x, y)))
                return true;
    return false;
}

} // namespace listtest
