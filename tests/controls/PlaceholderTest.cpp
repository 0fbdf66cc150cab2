/*
 * Checks that a plain widget can be created, sized and grabbed.
 */
#include <QWidget>
#include <gtest/gtest.h>

TEST(QtTestMain, OffscreenWidgetsWork) {
    QWidget widget;
    widget.resize(40, 30);
    const QImage image = widget.grab().toImage();
    EXPECT_EQ(image.width(), 40);
}
