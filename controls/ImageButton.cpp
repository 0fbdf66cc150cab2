/*
 * Draws a push button face by hand: a flat background, an edge that reflects the mouse, an image
 * and a centred caption. The image is either a pair of icons (normal, hover) or up to three
 * bitmaps (hover, normal, pressed), each loaded with its optional double-density copy by
 * LoadPicture. The hover flag kept by the mouse, focus and change events and the pressed state
 * from QAbstractButton choose what paintEvent draws. PlaceImage splits the widget between image
 * and caption for each layout and is shared by painting and the two rectangle queries. Clicks go
 * to OnClicked, which either pops up a menu or opens an address.
 */
#include "ImageButton.h"

#include "ImageResources.h"
#include "OpenAddress.h"

#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <optional>

namespace {

// Missing means an empty path or no such file, which callers take as "no picture here"; Unreadable
// and MaskFailed are the failures that SetBitmaps turns into its result codes.
enum class LoadOutcome { Missing, Loaded, Unreadable, MaskFailed };

QString DoubleDensityPath(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 ? path + QStringLiteral("@2x")
                   : path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

// The image with every pixel of the key colour made fully transparent.
QImage WithColourKey(const QImage& image, const QColor& key) {
    // ARGB32 gives every pixel one 32-bit word with alpha, which is what lets the scan lines below
    // be read as QRgb arrays.
    QImage masked = image.convertToFormat(QImage::Format_ARGB32);
    if (masked.isNull()) {
        return masked;
    }
    // Alpha is masked off on both sides, so pixels match by colour alone; with a red key,
    // 0xFFFF0000 and 0x80FF0000 both match.
    const QRgb keyRgb = key.rgb() & RGB_MASK;
    for (int y = 0; y < masked.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x) {
            if ((line[x] & RGB_MASK) == keyRgb) {
                // Zero is fully transparent black.
                line[x] = 0;
            }
        }
    }
    return masked;
}

// Reads a picture and its double-density copy into an icon of both densities;
// with a key colour, also the copy drawn through its mask.
LoadOutcome LoadPicture(const QString& path, const std::optional<QColor>& key, QIcon& plain,
                        QIcon& masked, QSize& size) {
    // An absent file is not an error: the caller leaves that slot empty and carries on.
    if (path.isEmpty() || !QFile::exists(path)) {
        return LoadOutcome::Missing;
    }
    const QImage base(path);
    if (base.isNull() || base.size().isEmpty()) {
        return LoadOutcome::Unreadable;
    }
    // The reported size is always the single-density one; the icon picks the copy to draw from the
    // device pixel ratio.
    size = base.size();
    // Adds one density to plain and, when there is a key, its keyed copy to masked; plain already
    // holds the pixmap when the mask fails, so the caller must discard both icons in that case.
    const auto add = [&](const QImage& image, qreal ratio) {
        QPixmap pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(ratio);
        plain.addPixmap(pixmap);
        if (key) {
            const QImage keyed = WithColourKey(image, *key);
            if (keyed.isNull()) {
                return false;
            }
            QPixmap keyedPixmap = QPixmap::fromImage(keyed);
            keyedPixmap.setDevicePixelRatio(ratio);
            masked.addPixmap(keyedPixmap);
        }
        return true;
    };
    if (!add(base, 1.0)) {
        return LoadOutcome::MaskFailed;
    }
    // The sharp copy is optional, but one that exists and cannot be decoded makes the whole
    // picture unreadable.
    const QString sharpPath = DoubleDensityPath(path);
    if (QFile::exists(sharpPath)) {
        const QImage sharp(sharpPath);
        if (sharp.isNull()) {
            return LoadOutcome::Unreadable;
        }
        if (!add(sharp, 2.0)) {
            return LoadOutcome::MaskFailed;
        }
    }
    return LoadOutcome::Loaded;
}

} // namespace

CImageButton::CImageButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    // Tracking delivers mouseMoveEvent without a button held, which the hover handling depends on.
    setMouseTracking(true);
    // Without this the button would make itself the dialog's default button whenever it takes
    // focus.
    setAutoDefault(false);
    connect(this, &QAbstractButton::clicked, this, &CImageButton::OnClicked);
}

// Every Set call starts here, so icons and bitmaps never remain together and an old image size
// never outlives its pictures.
void CImageButton::ClearImages() {
    m_icons = {};
    m_bitmaps = {};
    m_imageSize = {};
}

int CImageButton::SetIcon(int iconId, int hoverIconId) {
    // A hover id of 0 becomes an empty path, which the path overload reads as "no hover icon"; an
    // id without a resource also gives an empty path.
    return SetIcon(ImageResources::PathOf(iconId),
                   hoverIconId == 0 ? QString() : ImageResources::PathOf(hoverIconId));
}

// Always answers Ok: a missing or unreadable icon just leaves its slot empty.
int CImageButton::SetIcon(const QString& iconPath, const QString& hoverIconPath) {
    ClearImages();
    // Icons take no key colour, so the masked output is not needed.
    QIcon unused;
    QSize size;
    // Slot 0 is shown under the mouse and while pressed, slot 1 otherwise;
    // without a hover icon the one icon serves for both.
    if (LoadPicture(iconPath, std::nullopt, m_icons[1], unused, size) == LoadOutcome::Loaded) {
        m_imageSize = size;
    }
    QSize hoverSize;
    if (hoverIconPath.isEmpty() || LoadPicture(hoverIconPath, std::nullopt, m_icons[0], unused,
                                               hoverSize) != LoadOutcome::Loaded) {
        // When the main icon failed as well, this copies an empty icon and both slots stay empty.
        m_icons[0] = m_icons[1];
    } else if (!m_imageSize.isValid()) {
        // With the main icon missing, the hover icon's size becomes the one laid out.
        m_imageSize = hoverSize;
    }
    update();
    return Ok;
}

// Ids go through PathOf; one without a resource gives an empty path and so an empty slot.
int CImageButton::SetBitmaps(int hoverId, const QColor& hoverTransparent, int normalId,
                             const QColor& normalTransparent, int pressedId,
                             const QColor& pressedTransparent) {
    return SetBitmaps(ImageResources::PathOf(hoverId), hoverTransparent,
                      ImageResources::PathOf(normalId), normalTransparent,
                      ImageResources::PathOf(pressedId), pressedTransparent);
}

int CImageButton::SetBitmaps(const QString& hoverPath, const QColor& hoverTransparent,
                             const QString& normalPath, const QColor& normalTransparent,
                             const QString& pressedPath, const QColor& pressedTransparent) {
    ClearImages();
    // The order must match m_bitmaps (0 hover, 1 normal, 2 pressed), which paintEvent's choice of
    // picture relies on.
    const std::array<std::pair<QString, QColor>, 3> sources{{{hoverPath, hoverTransparent},
                                                             {normalPath, normalTransparent},
                                                             {pressedPath, pressedTransparent}}};
    for (std::size_t i = 0; i < sources.size(); ++i) {
        Bitmap& bitmap = m_bitmaps[i];
        const LoadOutcome outcome = LoadPicture(sources[i].first, sources[i].second, bitmap.plain,
                                                bitmap.masked, bitmap.size);
        // A hard failure also discards slots already loaded earlier in this loop, so the button is
        // left with no images at all.
        if (outcome == LoadOutcome::Unreadable || outcome == LoadOutcome::MaskFailed) {
            ClearImages();
            update();
            return outcome == LoadOutcome::Unreadable ? InvalidResource : FailedMask;
        }
        if (outcome == LoadOutcome::Missing) {
            // Reset so that BitmapCount skips the slot.
            bitmap = {};
        } else if (!m_imageSize.isValid()) {
            // The first picture loaded, in hover, normal, pressed order, sets the size used for
            // layout.
            m_imageSize = bitmap.size;
        }
    }
    update();
    return Ok;
}

// Counts the slots whose plain icon loaded, from 0 to 3.
int CImageButton::BitmapCount() const {
    int count = 0;
    for (const Bitmap& bitmap : m_bitmaps) {
        count += bitmap.plain.isNull() ? 0 : 1;
    }
    return count;
}

int CImageButton::SetLayout(int code, bool repaint) {
    // Negative codes are refused too; on refusal the stored layout stays as it was.
    if (code < ImageLeft || code > ImageOverlap) {
        return InvalidLayout;
    }
    m_layout = code;
    if (repaint) {
        update();
    }
    return Ok;
}

void CImageButton::SetTransparentBackground(bool repaint) {
    // The attribute and the disabled auto-fill stop Qt from painting behind the button, and
    // paintEvent also skips its own fill once the flag is set.
    m_transparentBackground = true;
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAutoFillBackground(false);
    if (repaint) {
        update();
    }
}

void CImageButton::SetToolTipText(const QString& text, bool activate) {
    // Null differs from empty: an empty, non-null text is stored and clears the tip.
    if (text.isNull()) {
        return;
    }
    m_toolTip = text;
    ActivateToolTip(activate);
}

void CImageButton::ActivateToolTip(bool activate) {
    m_toolTipActive = activate;
    // The text stays in m_toolTip while inactive, so a later ActivateToolTip(true) shows it again.
    setToolTip(activate ? m_toolTip : QString());
}

void CImageButton::SetPressedStyle(int style, bool repaint) {
    // Every value other than PressedDown, unknown ones included, gives the right-and-down offset.
    m_pressedOffset = style == PressedDown ? QPoint(0, 2) : QPoint(1, 1);
    if (repaint) {
        update();
    }
}

void CImageButton::SetCheckBoxMode(bool checkBoxMode) {
    m_checkBoxMode = checkBoxMode;
    // Checkable buttons toggle isChecked on each click, which IsPressedLook draws as pressed.
    setCheckable(checkBoxMode);
    update();
}

void CImageButton::SetURL(const QString& address) {
    m_address = address;
}

void CImageButton::SetPopupMenu(QMenu* menu) {
    m_menu = menu;
}

// In check-box mode a click only toggles; when both a menu and an address are set, the menu wins.
void CImageButton::OnClicked() {
    if (m_checkBoxMode) {
        return;
    }
    if (m_menu) {
        // exec blocks until the menu closes; it opens one pixel below the button's bottom-left
        // corner, in screen coordinates. m_menu is a QPointer, so a menu deleted elsewhere reads
        // as null and is skipped.
        m_menu->exec(mapToGlobal(rect().bottomLeft() + QPoint(0, 1)));
        // The menu ran its own loop; the mouse may well be elsewhere now.
        SetHovering(underMouse());
    } else if (!m_address.isEmpty()) {
        OpenAddress(m_address, kShowMaximized);
    }
}

bool CImageButton::IsPressedLook() const {
    // A checked button in check-box mode looks pressed even when it is not held down.
    return isDown() || (m_checkBoxMode && isChecked());
}

QSize CImageButton::DrawnImageSize() const {
    // No image gives an invalid size, taken as 0x0 and returned unchanged by the early return
    // below.
    const QSize size = m_imageSize.isValid() ? m_imageSize : QSize(0, 0);
    // A picture larger than the button (a larger font makes buttons larger,
    // a smaller one smaller) is shown whole, scaled down in proportion,
    // rather than cut off at the button's edge.
    const QSize room = m_layout == ImageOverlap
                           ? size.boundedTo(rect().size())
                           : size.boundedTo(rect().size() - QSize(2 * kMargin, 2 * kMargin));
    // Example: a 40x40 picture on a 30x50 button with ImageLeft has room min(40x40, 24x44) =
    // 24x40; that differs from 40x40, so it is scaled to 24x24.
    if (size == room || size.isEmpty())
        return size;
    // The 1x1 floor keeps a button no larger than its margins from scaling the picture into zero
    // or negative room.
    return size.scaled(room.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
}

// Fills both rectangles in widget coordinates from the current size, layout and caption; ImageRect
// and CaptionRect each call it afresh.
void CImageButton::PlaceImage(QRect& image, QRect& caption) const {
    const QRect client = rect();
    const QSize size = DrawnImageSize();
    const bool hasCaption = !text().isEmpty();
    // Integer halves: a 24-pixel image in a 75-pixel-wide button starts at x = 25.
    const auto centred = [&] {
        return QRect(
            QPoint((client.width() - size.width()) / 2, (client.height() - size.height()) / 2),
            size);
    };
    // The caption starts as the whole widget and each layout trims the side the image takes;
    // without a caption it stays whole.
    caption = client;
    switch (m_layout) {
    case ImageLeft:
        if (!hasCaption) {
            image = centred();
            return;
        }
        image = QRect(QPoint(kMargin, (client.height() - size.height()) / 2), size);
        // With kMargin 3 and a 24-pixel image, the caption runs from x = 27 to three pixels short
        // of the right edge.
        caption.setLeft(kMargin + size.width());
        caption.setRight(client.right() - kMargin);
        return;
    case ImageTop:
        if (!hasCaption) {
            image = centred();
            return;
        }
        image = QRect(QPoint((client.width() - size.width()) / 2, kMargin), size);
        // Only the top moves; the caption keeps the full width and the bottom edge.
        caption.setTop(kMargin + size.height());
        return;
    case ImageRight:
        // Without a caption the image sits in the middle, as with the other
        // layouts, rather than against the top edge.
        if (!hasCaption) {
            image = centred();
            return;
        }
        image = QRect(
            QPoint(client.width() - size.width() - kMargin, (client.height() - size.height()) / 2),
            size);
        caption.setLeft(kMargin);
        // The caption ends at the column just left of the image.
        caption.setRight(image.left() - 1);
        return;
    default:
        // ImageOverlap puts the image at the top-left corner, under a caption that covers the
        // whole button.
        image = QRect(QPoint(0, 0), size);
        return;
    }
}

QRect CImageButton::ImageRect() const {
    QRect image;
    QRect caption;
    PlaceImage(image, caption);
    return image;
}

QRect CImageButton::CaptionRect() const {
    QRect image;
    QRect caption;
    PlaceImage(image, caption);
    return caption;
}

// Frames the widget with one-pixel lines: dark top and left with light bottom and right looks
// sunken, the reverse looks raised; a button neither pressed nor hovered gets no edge.
void CImageButton::DrawEdge(QPainter& painter, bool pressed) const {
    const QPalette& colours = palette();
    const QRect r = rect();
    const auto frame = [&](const QRect& box, const QColor& topLeft, const QColor& bottomRight) {
        painter.setPen(topLeft);
        painter.drawLine(box.topLeft(), box.topRight());
        painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomRight());
    };
    // No program asks for any other look, so the edge only ever tells what the
    // mouse is doing.
    if (pressed) {
        frame(r, colours.color(QPalette::Dark), colours.color(QPalette::Light));
    } else if (m_hovering) {
        frame(r, colours.color(QPalette::Light), colours.color(QPalette::Dark));
    }
}

void CImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool pressed = IsPressedLook();
    // With a pressed bitmap the pictures are taken to draw the whole face, so the background and
    // edge are skipped.
    const bool hasPressedBitmap = !m_bitmaps[2].plain.isNull();
    // Passing the ratio to pixmap() lets the @2x copies be chosen on dense screens.
    const qreal ratio = devicePixelRatioF();

    if (!hasPressedBitmap) {
        if (!m_transparentBackground) {
            painter.fillRect(rect(), palette().color(QPalette::Button));
        }
        DrawEdge(painter, pressed);
    }

    QRect imageRect;
    QRect captionRect;
    PlaceImage(imageRect, captionRect);
    // In check-box mode the offset is skipped, so a checked button does not keep its image
    // shifted.
    if (pressed && !m_checkBoxMode) {
        imageRect.translate(m_pressedOffset);
        captionRect.translate(m_pressedOffset);
    }

    // Pressing also shows the hover icon.
    const bool hoverLook = m_hovering || pressed;
    if (!m_icons[1].isNull()) {
        const QIcon& icon = hoverLook ? m_icons[0] : m_icons[1];
        const QPixmap pixmap =
            icon.pixmap(imageRect.size(), ratio, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        painter.drawPixmap(imageRect, pixmap);
    }

    const int bitmaps = BitmapCount();
    if (bitmaps > 0) {
        // Pressed shows the pressed picture, hovering the hover one, otherwise
        // the normal one; a missing picture gives way to the next available.
        std::array<int, 3> order{1, 0, 2};
        // Example: with only normal and pressed loaded and the mouse over but not pressed, the
        // order is 0, 1, 2 and slot 1 is drawn.
        if (pressed && hasPressedBitmap) {
            order = {2, 0, 1};
        } else if (hoverLook) {
            order = {0, 1, 2};
        }
        // BitmapCount being above zero means the loop always finds a loaded slot.
        const Bitmap* chosen = &m_bitmaps[order[0]];
        for (int index : order) {
            if (!m_bitmaps[index].plain.isNull()) {
                chosen = &m_bitmaps[index];
                break;
            }
        }
        // A full set of three pictures is shown as drawn; fewer are shown
        // through their masks so that the background fills the key colour.
        const QIcon& picture = bitmaps == 3 ? chosen->plain : chosen->masked;
        // A picture that fits keeps its own size and a larger one is scaled down in proportion;
        // either way it starts at the image rectangle's top-left corner, not centred in it.
        const QSize drawn = chosen->size.boundedTo(imageRect.size()) == chosen->size
                                ? chosen->size
                                : chosen->size.scaled(imageRect.size(), Qt::KeepAspectRatio);
        painter.drawPixmap(QRect(imageRect.topLeft(), drawn), picture.pixmap(drawn, ratio));
    }

    if (!text().isEmpty()) {
        painter.setFont(font());
        const int flags = Qt::AlignCenter | Qt::TextSingleLine;
        if (isEnabled()) {
            painter.setPen(palette().color(QPalette::ButtonText));
            painter.drawText(captionRect, flags, text());
        } else {
            // A light copy one pixel down and right beneath the dark one gives the embossed look.
            painter.setPen(palette().color(QPalette::Light));
            painter.drawText(captionRect.translated(1, 1), flags, text());
            painter.setPen(palette().color(QPalette::Dark));
            painter.drawText(captionRect, flags, text());
        }
    }
}

void CImageButton::SetHovering(bool hovering) {
    // Repaints only on a real change, so repeated mouse moves do not flood updates.
    if (m_hovering == hovering) {
        return;
    }
    m_hovering = hovering;
    update();
}

void CImageButton::enterEvent(QEnterEvent* event) {
    // A disabled button never starts hovering on entry.
    if (isEnabled()) {
        SetHovering(true);
    }
    QPushButton::enterEvent(event);
}

void CImageButton::leaveEvent(QEvent* event) {
    SetHovering(false);
    QPushButton::leaveEvent(event);
}

void CImageButton::mouseMoveEvent(QMouseEvent* event) {
    const bool inside = rect().contains(event->position().toPoint());
    // Dragging the pressed mouse off the button does not count as passing over it.
    if (!(event->buttons() & Qt::LeftButton) || m_hovering) {
        emit MouseMovedOver();
    }
    // Moving only ever sets hovering; it restores the look after something cleared it while the
    // cursor stayed inside, such as re-enabling the button or reactivating its window.
    if (isEnabled() && inside && !(event->buttons() & Qt::LeftButton)) {
        SetHovering(true);
    }
    QPushButton::mouseMoveEvent(event);
}

void CImageButton::focusOutEvent(QFocusEvent* event) {
    // Losing focus also drops the hover look.
    SetHovering(false);
    QPushButton::focusOutEvent(event);
}

void CImageButton::changeEvent(QEvent* event) {
    // Disabling the button or deactivating its window drops hovering, so no raised edge is left
    // behind.
    if ((event->type() == QEvent::EnabledChange && !isEnabled()) ||
        (event->type() == QEvent::ActivationChange && !isActiveWindow())) {
        SetHovering(false);
    }
    QPushButton::changeEvent(event);
}
