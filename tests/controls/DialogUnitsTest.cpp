/*
 * Checks DialogUnits, which turns dialog units into pixels, and CDialogLayout, which builds a
 * dialog's controls from a table of items and places them in those units. The cases show x scaled
 * by the average character width over 4 and y by the character height over 8, with each edge
 * rounded on its own. CDialogLayout takes a factory callback that may supply the control for an
 * item; when it returns null the layout makes the control itself. A font change on the dialog
 * resizes and replaces everything.
 */
#include "DialogUnits.h"
#include "LinkStatic.h"

#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(DialogUnitsTest, RectanglesScaleWithTheBaseUnits) {
    // Base units 6 x 13, those of the classic 8-point dialog font.
    const DialogUnits units(6, 13);
    struct Case {
        DluRect dlu;
        QRect pixels;
    };
    // With base 6 x 13, x scales by 1.5 and y by 1.625. For {166, 202, 50, 25} the left edge is
    // 249 and the right 216 x 1.5 = 324, giving width 75; the top 328.25 rounds to 328 and the
    // bottom 227 x 1.625 = 368.875 to 369, giving height 41.
    const Case cases[] = {
        {{0, 0, 4, 8}, QRect(0, 0, 6, 13)},
        {{16, 11, 248, 28}, QRect(24, 18, 372, 45)},
        // Edges are converted one by one and rounded half away from zero.
        {{1, 1, 1, 1}, QRect(2, 2, 1, 1)},
        {{166, 202, 50, 25}, QRect(249, 328, 75, 41)},
        {{229, 203, 50, 24}, QRect(344, 330, 75, 39)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.dlu.x << "," << c.dlu.y << "," << c.dlu.width << "," << c.dlu.height);
        EXPECT_EQ(units.ToPixels(c.dlu), c.pixels);
    }
    // 286 x 1.5 = 429, and 234 x 1.625 = 380.25 rounds to 380.
    EXPECT_EQ(units.ToPixels(286, 234), QSize(429, 380));
    // Controls that touch in dialog units touch in pixels.
    const QRect left = units.ToPixels(DluRect{3, 0, 5, 8});
    const QRect right = units.ToPixels(DluRect{8, 0, 5, 8});
    // The left rectangle spans 3 to 8 dlu, so 4.5 rounds to 5 and 12 ends it, making right() 11;
    // the next one starts at 12.
    EXPECT_EQ(left.right() + 1, right.left());
}

TEST(DialogUnitsTest, BaseUnitsComeFromTheFont) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(8);
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const DialogUnits units(font);
    // The 52 letters' width divided by 26 is twice the average width, and adding 1 before halving
    // rounds it: 312 pixels give 12, then 6.
    EXPECT_EQ(units.AverageCharWidth(), (alphabet / 26 + 1) / 2);
    EXPECT_EQ(units.CharHeight(), metrics.height());
    QFont larger = font;
    larger.setPointSize(16);
    EXPECT_GT(DialogUnits(larger).ToPixelsX(100), units.ToPixelsX(100));
}

TEST(DialogLayoutTest, BuildsThePlacesAndReplacesOnFontChange) {
    const DialogItem items[] = {
        {-1, DialogItemKind::Label, QStringLiteral("Some words "), {16, 11, 100, 20}},
        {1000, DialogItemKind::CheckBox, QStringLiteral("WMV Codec "), {16, 43, 59, 10}},
        {1006, DialogItemKind::Link, QStringLiteral("HomePage"), {113, 43, 116, 8}},
        {1004, DialogItemKind::PushButton, QStringLiteral("Download"), {166, 202, 50, 25}},
        {77, DialogItemKind::Custom, QStringLiteral("mine"), {1, 2, 3, 4}},
    };
    QDialog dialog;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(8);
    dialog.setFont(font);
    QWidget* made = nullptr;
    // The factory returns a control only for the custom item; for the others its null result
    // leaves the layout to make the control.
    CDialogLayout layout(&dialog, 286, 234, items, [&](const DialogItem& item, QWidget* parent) {
        if (item.kind != DialogItemKind::Custom) {
            // The cast gives both returns the type QWidget*, so the lambda's return type can be
            // deduced.
            return static_cast<QWidget*>(nullptr);
        }
        made = new QLabel(item.text, parent);
        return made;
    });

    const DialogUnits units(font);
    EXPECT_EQ(dialog.size(), units.ToPixels(286, 234));
    auto* box = layout.ControlAs<QCheckBox>(1000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("WMV Codec "));
    EXPECT_EQ(box->geometry(), units.ToPixels(DluRect{16, 43, 59, 10}));
    ASSERT_NE(layout.ControlAs<QPushButton>(1004), nullptr);
    EXPECT_EQ(layout.ControlAs<QPushButton>(1004)->geometry(),
              units.ToPixels(DluRect{166, 202, 50, 25}));
    EXPECT_EQ(layout.Control(77), made);
    // Id -1 is not looked up, even though its label is made and appears first in Controls().
    EXPECT_EQ(layout.Control(-1), nullptr);
    EXPECT_EQ(layout.Control(4242), nullptr);
    ASSERT_EQ(layout.Controls().size(), 5u);
    auto* label = qobject_cast<QLabel*>(layout.Controls()[0].data());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Some words "));

    // The link keeps its corner but fits its text.
    auto* link = layout.ControlAs<CLinkStatic>(1006);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->pos(), units.ToPixels(DluRect{113, 43, 116, 8}).topLeft());
    EXPECT_LT(link->width(), units.ToPixelsX(116));

    QFont larger = font;
    larger.setPointSize(14);
    // Setting a larger font on the dialog resizes it and moves each control to the new units
    // without any further call.
    dialog.setFont(larger);
    const DialogUnits largerUnits(larger);
    EXPECT_EQ(dialog.size(), largerUnits.ToPixels(286, 234));
    EXPECT_EQ(box->geometry(), largerUnits.ToPixels(DluRect{16, 43, 59, 10}));
}
