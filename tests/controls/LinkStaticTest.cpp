/*
 * Tests CLinkStatic, a label that opens its address when clicked and colours itself by state: (0,
 * 0, 238) at rest, red under the mouse, and (85, 26, 139) once visited. LinkFixture sends opens to
 * a recorder whose success follows desktopOpens, and it collects reported error codes. It then
 * shows the link at (20, 20) in a parent with unsmoothed text, so pixel colours are exact. Click
 * sends a left press and release at (3, 3), and Shows scans a grab of the label for one exact
 * colour.
 */
#include "LinkStatic.h"
#include "OpenAddress.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

namespace {

struct LinkFixture {
    std::vector<QUrl> opened;
    std::vector<int> reported;
    bool desktopOpens = true;
    // The opener and reporter are declared after the fields their lambdas use, so those fields
    // exist first. They are also declared before parent, so they outlive the link, which is
    // destroyed along with parent.
    ScopedDesktopOpener opener{Recording()};
    ScopedOpenErrorReporter reporter{[this](int code) { reported.push_back(code); }};
    QWidget parent;
    CLinkStatic* link;

    LinkFixture() {
        parent.resize(300, 100);
        link = new CLinkStatic(QStringLiteral("HomePage"), &parent);
        link->setGeometry(20, 20, 200, 16);
        QFont sharp = link->font();
        sharp.setStyleStrategy(QFont::NoAntialias);
        link->setFont(sharp);
        parent.show();
    }

    DesktopOpener Recording() {
        DesktopOpener recorder;
        recorder.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            // desktopOpens is read at each call, so a test can turn it off after the fixture is
            // built.
            return desktopOpens;
        };
        return recorder;
    }

    void Click() {
        const QPointF at(3, 3);
        QMouseEvent press(QEvent::MouseButtonPress, at, link->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(link, &press);
        // After the release no button is still held, hence NoButton as the buttons state.
        QMouseEvent release(QEvent::MouseButtonRelease, at, link->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(link, &release);
    }

    // Whether any pixel of the label is drawn in colour.
    bool Shows(const QColor& colour) {
        const QImage shot = link->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (shot.pixelColor(x, y) == colour) {
                    return true;
                }
            }
        }
        return false;
    }
};

} // namespace

TEST(LinkStaticTest, ToolTipShowsTheAddressNotTheCaption) {
    LinkFixture f;
    f.link->SetURL(QStringLiteral("https://codecs.quorvel.example/download/Real_Alternative.htm"));
    EXPECT_EQ(f.link->text(), QStringLiteral("HomePage"));
    EXPECT_EQ(f.link->toolTip(),
              QStringLiteral("https://codecs.quorvel.example/download/Real_Alternative.htm"));
}

TEST(LinkStaticTest, EmptyAddressOpensTheCaption) {
    LinkFixture f;
    f.link->setText(QStringLiteral("www.quorvel.example"));
    f.Click();
    ASSERT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.opened[0], QUrl(QStringLiteral("http://www.quorvel.example")));
}

TEST(LinkStaticTest, EmptyCaptionShowsTheAddress) {
    QWidget parent;
    CLinkStatic link(QString(), &parent);
    link.SetURL(QStringLiteral("https://www.quorvel.example/"));
    // With no caption, the address becomes the visible text.
    EXPECT_EQ(link.text(), QStringLiteral("https://www.quorvel.example/"));
}

TEST(LinkStaticTest, ColoursFollowHoverAndASuccessfulOpen) {
    LinkFixture f;
    f.link->SetURL(QStringLiteral("https://www.quorvel.example/"));
    EXPECT_EQ(f.link->CurrentColour(), QColor(0, 0, 238));
    EXPECT_TRUE(f.Shows(QColor(0, 0, 238)));
    EXPECT_FALSE(f.link->IsUnderlined());

    QEnterEvent enter(QPointF(3, 3), QPointF(23, 23), QPointF(23, 23));
    QApplication::sendEvent(f.link, &enter);
    EXPECT_TRUE(f.link->IsHovering());
    // Under the mouse the text turns red and gains an underline.
    EXPECT_TRUE(f.Shows(QColor(255, 0, 0)));
    EXPECT_TRUE(f.link->IsUnderlined());

    f.Click();
    EXPECT_EQ(f.opened.size(), 1u);
    EXPECT_TRUE(f.link->IsVisited());
    EXPECT_FALSE(f.link->IsHovering()) << "a click ends hovering";
    // A successful open marks the link visited, ends hovering and leaves no pixel in the rest
    // colour.
    EXPECT_TRUE(f.Shows(QColor(85, 26, 139)));
    EXPECT_FALSE(f.Shows(QColor(0, 0, 238)));
    EXPECT_TRUE(f.reported.empty());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.link, &leave);
    EXPECT_FALSE(f.link->IsUnderlined());
}

TEST(LinkStaticTest, FailedOpenReportsAndStaysUnvisited) {
    LinkFixture f;
    f.desktopOpens = false;
    f.link->SetURL(QStringLiteral("https://www.quorvel.example/"));
    f.Click();
    // The recorder returned false, so the link stays unvisited and keeps the rest colour.
    EXPECT_FALSE(f.link->IsVisited());
    // The recorder offers no fallback browser, so the desktop's refusal stands.
    EXPECT_EQ(f.reported, std::vector<int>{kOpenNoAssociation});
    EXPECT_TRUE(f.Shows(QColor(0, 0, 238)));
}

TEST(LinkStaticTest, UnderlineModes) {
    LinkFixture f;
    f.link->SetUnderline(CLinkStatic::UnderlineAlways);
    // UnderlineAlways underlines the text without any hover.
    EXPECT_TRUE(f.link->IsUnderlined());
    f.link->SetUnderline(CLinkStatic::UnderlineNever);
    QEnterEvent enter(QPointF(3, 3), QPointF(23, 23), QPointF(23, 23));
    QApplication::sendEvent(f.link, &enter);
    // UnderlineNever keeps the text plain even under the mouse.
    EXPECT_FALSE(f.link->IsUnderlined());
}

TEST(LinkStaticTest, ResizeToFitKeepsTheAnchoredEdge) {
    // The label starts at (20, 20), 200 wide: left edge 20, right edge 219,
    // centre 119.
    for (Qt::Alignment alignment : {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter}) {
        LinkFixture f;
        f.link->setAlignment(alignment | Qt::AlignTop);
        f.link->setGeometry(20, 20, 200, 30);
        f.link->SetURL(QStringLiteral("https://www.quorvel.example/"));
        QFont underlined = f.link->font();
        underlined.setUnderline(true);
        const QFontMetrics metrics(underlined);
        const int width = metrics.horizontalAdvance(QStringLiteral("HomePage"));
        // After SetURL the label shrinks to the caption's width in the underlined font and to that
        // font's height.
        EXPECT_EQ(f.link->size(), QSize(width, metrics.height()));
        EXPECT_EQ(f.link->y(), 20);
        if (alignment == Qt::AlignRight) {
            // Right-aligned, the right edge stays at 20 + 200 - 1 = 219.
            EXPECT_EQ(f.link->geometry().right(), 219);
        } else if (alignment == Qt::AlignHCenter) {
            // QRect's centre for 20 to 219 is 119; one pixel of leeway allows for the rounding of
            // an odd width.
            EXPECT_NEAR(f.link->geometry().center().x(), 119, 1);
        } else {
            EXPECT_EQ(f.link->x(), 20);
        }
    }
}
