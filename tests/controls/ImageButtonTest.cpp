/*
 * Tests CImageButton's layout, painting and click behaviour, and checks that ImageResources
 * supplies every picture at double density. Fixture puts the button at (10, 10) on a parent filled
 * with kParentColour and turns off text smoothing, so a grab of the parent over the button's
 * rectangle shows exactly which pixels the button paints and in which palette colour. Hover and
 * leave are simulated with enter and leave events, and a press with setDown. Each state is judged
 * by comparing pixel colours with palette roles or with the source pictures. InkBox finds drawn
 * content, and SaveShot writes enlarged copies of chosen states.
 */
#include "ImageButton.h"
#include "ImageResources.h"
#include "OpenAddress.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A parent in an unmistakable colour, so that what the button leaves
// unpainted is easy to tell from what it paints.
const QColor kParentColour(250, 0, 250);

// Owns the parent; the button is created as its Qt child, so it is deleted together with the
// parent.
struct Fixture {
    QWidget parent;
    CImageButton* button;

    explicit Fixture(const QString& caption = {}, QSize size = {40, 34}) {
        parent.resize(120, 80);
        QPalette colours = parent.palette();
        colours.setColor(QPalette::Window, kParentColour);
        parent.setPalette(colours);
        parent.setAutoFillBackground(true);
        button = new CImageButton(caption, &parent);
        button->setGeometry(QRect(QPoint(10, 10), size));
        // Text without smoothing has pixels of exactly the colours drawn.
        QFont sharp = button->font();
        sharp.setStyleStrategy(QFont::NoAntialias);
        button->setFont(sharp);
        parent.show();
    }

    void Hover() {
        // The enter point is (5, 5) inside the button and (15, 15) in the other coordinates, which
        // matches the button's offset of 10 in its parent.
        QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
        QApplication::sendEvent(button, &enter);
    }
    void Leave() {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
    }
    // The button as it appears over its parent.
    QImage Shot() {
        // Grabbing the parent's area rather than the button keeps the parent colour wherever the
        // button paints nothing. RGB32 gives opaque pixels whose colours compare exactly.
        return parent.grab(button->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    }
};

// The smallest rectangle holding every pixel that differs from background.
QRect InkBox(const QImage& image, const QColor& background, QRect within) {
    // A null rectangle united with a one-pixel rectangle becomes that pixel, so the box grows from
    // nothing. If no pixel differs, the result stays empty.
    QRect box;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            if (image.pixelColor(x, y) != background) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

void SaveShot(const QImage& image, const QString& name) {
    QDir().mkpath(QStringLiteral(QVC_SCREENSHOT_FOLDER));
    // Unfiltered scaling by four keeps each pixel a sharp block, so fine details stay readable in
    // the saved picture.
    image.scaled(image.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(QStringLiteral(QVC_SCREENSHOT_FOLDER) + name + QStringLiteral(".png"));
}

// A palette colour as it lands in an 8-bit picture.
QColor Role(const QWidget& widget, QPalette::ColorRole role) {
    // Rebuilding the colour from its 8-bit rgb value drops any extra precision of the palette
    // colour, so it equals what pixelColor reads from an RGB32 grab.
    return QColor::fromRgb(widget.palette().color(role).rgb());
}

QColor Face(const CImageButton& button) {
    return Role(button, QPalette::Button);
}

} // namespace

TEST(ImageResourcesTest, EveryPictureHasASharpDoubleDensityCopy) {
    // Each resource id must load and must have an @2x file exactly twice its size, found by
    // inserting @2x before .png.
    for (int id : {152, 153, 156, 217, 240, 197, 198, 199, 200, 201, 202, 203, 204, 205}) {
        SCOPED_TRACE(id);
        const QString path = ImageResources::PathOf(id);
        const QImage single(path);
        QString doublePath = path;
        doublePath.replace(QStringLiteral(".png"), QStringLiteral("@2x.png"));
        const QImage twice(doublePath);
        ASSERT_FALSE(single.isNull());
        EXPECT_EQ(twice.size(), single.size() * 2);
    }
    // An id with no picture gives an empty path.
    EXPECT_TRUE(ImageResources::PathOf(999).isEmpty());
    for (const QIcon& icon :
         {ImageResources::ConverterIcon(), ImageResources::CodecFetcherIcon()}) {
        // At device pixel ratio 2, a 32 x 32 request must give a 64 x 64 pixmap.
        EXPECT_FALSE(icon.pixmap(QSize(32, 32), 2.0).isNull());
        EXPECT_EQ(icon.pixmap(QSize(32, 32), 2.0).size(), QSize(64, 64));
    }
}

TEST(ImageButtonTest, LayoutCodesAboveThreeAreRefused) {
    Fixture f;
    EXPECT_EQ(f.button->SetLayout(2), CImageButton::Ok);
    // Codes 4 and -1 are refused, and the refused calls leave the layout at 2.
    EXPECT_EQ(f.button->SetLayout(4), CImageButton::InvalidLayout);
    EXPECT_EQ(f.button->SetLayout(-1), CImageButton::InvalidLayout);
    EXPECT_EQ(f.button->GetLayout(), 2);
}

TEST(ImageButtonTest, ImageAndCaptionArePlacedByLayout) {
    // A 60 x 40 button with a 24 x 24 icon and margins of 3.
    struct Case {
        int layout;
        QString caption;
        QRect image;
        QRect caption_;
    };
    const QRect whole(0, 0, 60, 40);
    // In the button's coordinates, layout 0 puts the icon at the left margin of 3, centred
    // vertically at (40 - 24) / 2 = 8, with the caption from 27 to 57. Layout 1 centres the icon
    // on top at (60 - 24) / 2 = 18, and the caption runs from 27 to the bottom. Layout 2 puts the
    // icon at 60 - 3 - 24 = 33. Layout 3 lays the caption over the whole button. With no caption,
    // layouts 0 to 2 all centre the icon.
    const Case cases[] = {
        {0, "Go", QRect(3, 8, 24, 24), QRect(27, 0, 30, 40)},
        {1, "Go", QRect(18, 3, 24, 24), QRect(0, 27, 60, 13)},
        {2, "Go", QRect(33, 8, 24, 24), QRect(3, 0, 30, 40)},
        {3, "Go", QRect(0, 0, 24, 24), whole},
        {0, "", QRect(18, 8, 24, 24), whole},
        {1, "", QRect(18, 8, 24, 24), whole},
        {2, "", QRect(18, 8, 24, 24), whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "layout " << c.layout << " caption '" << c.caption.toStdString() << "'");
        Fixture f(c.caption, QSize(60, 40));
        f.button->SetIcon(ImageResources::kAddIcon);
        f.button->SetLayout(c.layout);
        EXPECT_EQ(f.button->ImageRect(), c.image);
        EXPECT_EQ(f.button->CaptionRect(), c.caption_);
    }
}

TEST(ImageButtonTest, FlatIconButtonRaisesUnderTheMouseAndSinksWhenPressed) {
    Fixture f;
    f.button->SetIcon(ImageResources::kConvertIcon);
    f.button->SetLayout(2);
    const QColor face = Face(*f.button);
    const QColor light = Role(*f.button, QPalette::Light);
    const QColor dark = Role(*f.button, QPalette::Dark);
    // The inner rectangle leaves out the one-pixel edge, so the edge colours do not count as icon
    // ink.
    const QRect inner(1, 1, 38, 32);

    const QImage normal = f.Shot();
    EXPECT_EQ(normal.pixelColor(0, 0), face) << "no edge at rest";
    EXPECT_EQ(normal.pixelColor(39, 33), face);
    const QRect restingIcon = InkBox(normal, face, inner);
    // Both centres are (19, 16) when the icon sits in the middle of the 40 x 34 button.
    EXPECT_EQ(restingIcon.center(), QRect(0, 0, 40, 34).center()) << "icon centred";

    f.Hover();
    EXPECT_TRUE(f.button->IsHovering());
    const QImage hovered = f.Shot();
    EXPECT_EQ(hovered.pixelColor(0, 0), light) << "raised: light top-left";
    EXPECT_EQ(hovered.pixelColor(39, 33), dark) << "raised: dark bottom-right";
    EXPECT_EQ(InkBox(hovered, face, inner), restingIcon);

    f.button->setDown(true);
    const QImage pressed = f.Shot();
    EXPECT_EQ(pressed.pixelColor(0, 0), dark) << "sunken: dark top-left";
    EXPECT_EQ(pressed.pixelColor(39, 33), light) << "sunken: light bottom-right";
    // Pressed in the default style, the icon moves one pixel right and one down.
    EXPECT_EQ(InkBox(pressed, face, inner), restingIcon.translated(1, 1));

    f.button->SetPressedStyle(CImageButton::PressedDown);
    // The PressedDown style moves the icon two pixels down and none sideways.
    EXPECT_EQ(InkBox(f.Shot(), face, inner), restingIcon.translated(0, 2));

    f.button->setDown(false);
    f.Leave();
    EXPECT_FALSE(f.button->IsHovering());
    // setDown(false) comes first, so after the leave the button is fully at rest and the grab
    // matches the first one pixel for pixel.
    EXPECT_EQ(f.Shot(), normal) << "leaving ends the highlight";

    SaveShot(normal, "ImageButton_icon_normal");
    SaveShot(hovered, "ImageButton_icon_hover");
    SaveShot(pressed, "ImageButton_icon_pressed");
}

TEST(ImageButtonTest, TransparentBackgroundShowsTheParent) {
    Fixture f;
    f.button->SetIcon(ImageResources::kStopIcon);
    EXPECT_EQ(f.Shot().pixelColor(1, 1), Face(*f.button));
    f.button->SetTransparentBackground();
    // After the call the face fill is gone, so both the corner and a point above the icon show the
    // parent.
    EXPECT_EQ(f.Shot().pixelColor(1, 1), kParentColour);
    EXPECT_EQ(f.Shot().pixelColor(20, 2), kParentColour);
}

TEST(ImageButtonTest, ThreeBitmapsFollowTheStateWithNoEdgeAndTheCaptionOnTop) {
    Fixture f(QStringLiteral("EXIT"), QSize(56, 47));
    // The arguments come in the order hover, normal, pressed, each with black as its key colour.
    ASSERT_EQ(f.button->SetBitmaps(ImageResources::kExitHover, Qt::black,
                                   ImageResources::kExitNormal, Qt::black,
                                   ImageResources::kExitPressed, Qt::black),
              CImageButton::Ok);
    f.button->SetLayout(3);
    EXPECT_EQ(f.button->BitmapCount(), 3);

    const auto pictureAt = [](int id, QPoint at) {
        return QImage(ImageResources::PathOf(id))
            .convertToFormat(QImage::Format_RGB32)
            .pixelColor(at);
    };
    // A point of the tile's face away from the symbol and the caption.
    const QPoint face(6, 40);
    const QImage normal = f.Shot();
    // The comma operator sends the hover first and then grabs the hovered button.
    const QImage hovered = (f.Hover(), f.Shot());
    f.button->setDown(true);
    const QImage pressed = f.Shot();
    EXPECT_EQ(normal.pixelColor(face), pictureAt(ImageResources::kExitNormal, face));
    EXPECT_EQ(hovered.pixelColor(face), pictureAt(ImageResources::kExitHover, face));
    // Pressed, the picture moves with the caption by the press offset.
    EXPECT_EQ(pressed.pixelColor(face),
              pictureAt(ImageResources::kExitPressed, face - f.button->PressedOffset()));
    // Outside the 56 x 46 picture nothing is drawn: no background, no edge.
    EXPECT_EQ(normal.pixelColor(20, 46), kParentColour);
    EXPECT_EQ(hovered.pixelColor(20, 46), kParentColour);

    // The caption is centred over the picture: dark text ink around the middle.
    const QColor text = Role(*f.button, QPalette::ButtonText);
    int textPixels = 0;
    QRect textBox;
    // Rows 18 to 31 cover the middle of the 47-pixel button. Only pixels exactly in the text
    // colour count, which the fixture's unsmoothed font makes possible.
    for (int y = 18; y < 32; ++y) {
        for (int x = 0; x < 56; ++x) {
            if (normal.pixelColor(x, y) == text) {
                ++textPixels;
                textBox |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_GT(textPixels, 0);
    // 28 is half of 56; the tolerances allow for the shapes of the glyphs.
    EXPECT_NEAR(textBox.center().x(), 28, 2);
    EXPECT_NEAR(textBox.center().y(), 23, 3);

    SaveShot(normal, "ImageButton_exit_normal");
    SaveShot(hovered, "ImageButton_exit_hover");
    SaveShot(pressed, "ImageButton_exit_pressed");
}

TEST(ImageButtonTest, FewerThanThreeBitmapsShowTheBackgroundThroughTheKeyColour) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A 10 x 10 picture: a black frame around a green square.
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter(&picture).fillRect(QRect(3, 3, 4, 4), Qt::green);
    const QString path = folder.filePath(QStringLiteral("keyed.png"));
    ASSERT_TRUE(picture.save(path));

    Fixture f;
    // Only the first picture is given; the empty paths leave the other two slots unfilled.
    ASSERT_EQ(f.button->SetBitmaps(path, Qt::black, {}, Qt::black, {}, Qt::black),
              CImageButton::Ok);
    const QImage shot = f.Shot();
    const QRect image = f.button->ImageRect();
    // Point (1, 1) of the picture is black, the key colour, so the face shows through there. Point
    // (4, 4) lies in the green square and is drawn as it is.
    EXPECT_EQ(shot.pixelColor(image.topLeft() + QPoint(1, 1)), Face(*f.button));
    EXPECT_EQ(shot.pixelColor(image.topLeft() + QPoint(4, 4)), QColor(Qt::green));
}

TEST(ImageButtonTest, UnreadableBitmapIsReportedAndDropsEveryImage) {
    QTemporaryDir folder;
    const QString broken = folder.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    Fixture f(QStringLiteral("Help"));
    const QString hover = ImageResources::PathOf(ImageResources::kHelpHover);
    // The unreadable middle file makes the whole call fail, and even the two good pictures are not
    // kept.
    EXPECT_EQ(f.button->SetBitmaps(hover, Qt::black, broken, Qt::black,
                                   ImageResources::PathOf(ImageResources::kHelpPressed), Qt::black),
              CImageButton::InvalidResource);
    EXPECT_EQ(f.button->BitmapCount(), 0);
    // A missing picture is no error: the button just goes without it.
    EXPECT_EQ(f.button->SetBitmaps(hover, Qt::black, folder.filePath(QStringLiteral("absent.png")),
                                   Qt::black, QString(), Qt::black),
              CImageButton::Ok);
    // Only the hover picture loads; the absent file and the empty path are both skipped.
    EXPECT_EQ(f.button->BitmapCount(), 1);
}

TEST(ImageButtonTest, DisabledCaptionIsEmbossed) {
    Fixture f(QStringLiteral("EXIT"), QSize(56, 30));
    f.button->setEnabled(false);
    const QImage shot = f.Shot();
    const QColor light = Role(*f.button, QPalette::Light);
    const QColor dark = Role(*f.button, QPalette::Dark);
    const QColor face = Face(*f.button);
    // If the light colour equalled the face, the light copy would be invisible and the check below
    // would prove nothing.
    ASSERT_NE(light, face);
    // Every dark stroke has its light copy one pixel right and down unless a
    // dark stroke covers that place too.
    int darkPixels = 0;
    int echoed = 0;
    // The loops stop at 53 and 27, so x + 1 and y + 1 stay inside the 56 x 30 grab.
    for (int y = 1; y < 28; ++y) {
        for (int x = 1; x < 54; ++x) {
            if (shot.pixelColor(x, y) == dark) {
                ++darkPixels;
                const QColor below = shot.pixelColor(x + 1, y + 1);
                // A dark pixel below and to the right also counts, because a dark stroke drawn
                // there covers the light copy.
                echoed += below == light || below == dark ? 1 : 0;
            }
        }
    }
    ASSERT_GT(darkPixels, 0);
    EXPECT_EQ(echoed, darkPixels);
    SaveShot(shot, "ImageButton_caption_disabled");

    f.button->setEnabled(true);
    // Enabled again, something other than the face colour is drawn, so the caption is still
    // painted.
    EXPECT_FALSE(InkBox(f.Shot(), face, QRect(0, 0, 56, 30)).isEmpty());
}

TEST(ImageButtonTest, DisabledIconIsDimmed) {
    Fixture f;
    f.button->SetIcon(ImageResources::kAddIcon);
    const QImage enabled = f.Shot();
    f.button->setEnabled(false);
    const QImage disabled = f.Shot();
    // A point of the green disc clear of the white cross and the gloss.
    const QPoint disc = f.button->ImageRect().topLeft() + QPoint(8, 16);
    // hsvSaturation runs from 0 to 255; above 80 is plainly green, and below 40 is near grey.
    EXPECT_GT(enabled.pixelColor(disc).hsvSaturation(), 80);
    EXPECT_LT(disabled.pixelColor(disc).hsvSaturation(), 40) << "greyed";
    SaveShot(disabled, "ImageButton_icon_disabled");
}

TEST(ImageButtonTest, ToolTip) {
    Fixture f;
    f.button->SetToolTipText(QStringLiteral("Add the media file"));
    EXPECT_EQ(f.button->toolTip(), QStringLiteral("Add the media file"));
    f.button->SetToolTipText(QString());
    // A null string does not clear the tip.
    EXPECT_EQ(f.button->toolTip(), QStringLiteral("Add the media file")) << "null text ignored";
    f.button->SetToolTipText(QStringLiteral(" Getting start "), false);
    EXPECT_TRUE(f.button->toolTip().isEmpty()) << "inactive tip not shown";
    // The text stored while the tip was inactive is shown once the tip is activated.
    f.button->ActivateToolTip(true);
    EXPECT_EQ(f.button->toolTip(), QStringLiteral(" Getting start "));
}

TEST(ImageButtonTest, ClickExtrasAddressMenuAndCheckBoxMode) {
    std::vector<QUrl> opened;
    DesktopOpener recorder;
    // The recorder keeps every address it receives and reports success; with the seam in place,
    // the button's open request lands here.
    recorder.openUrl = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    const ScopedDesktopOpener seam(recorder);

    Fixture f(QStringLiteral("Home"));
    f.button->SetURL(QStringLiteral("https://www.quorvel.example/"));
    f.button->click();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl(QStringLiteral("https://www.quorvel.example/"))});

    // With a menu, the click shows it below the button instead.
    QMenu menu;
    // The comma operator adds both actions and keeps a pointer to the second.
    QAction* second =
        (menu.addAction(QStringLiteral("One")), menu.addAction(QStringLiteral("Two")));
    bool chosen = false;
    QObject::connect(second, &QAction::triggered, [&] { chosen = true; });
    f.button->SetPopupMenu(&menu);
    QPoint shownAt;
    // The timer is queued before the click because the menu runs its own event loop inside
    // click(). The timer fires within that loop, selects the second action and presses Return to
    // trigger it.
    QTimer::singleShot(0, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_EQ(popup, &menu);
        shownAt = popup->pos();
        popup->setActiveAction(second);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(popup, &enter);
    });
    f.button->click();
    EXPECT_TRUE(chosen);
    // The menu's top edge lines up with the button's bottom edge in screen coordinates.
    EXPECT_EQ(shownAt.y(), f.button->mapToGlobal(QPoint(0, f.button->height())).y());
    EXPECT_EQ(opened.size(), 1u) << "the menu takes the place of the address";

    // In check-box mode a click toggles and the image does not move.
    f.button->SetCheckBoxMode(true);
    f.button->click();
    EXPECT_TRUE(f.button->isChecked());
    f.button->click();
    EXPECT_FALSE(f.button->isChecked());
    // In check-box mode a click only toggles the check state; the address is not opened again.
    EXPECT_EQ(opened.size(), 1u);
}
