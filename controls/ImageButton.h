#pragma once

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>

class QMenu;

// A push button that shows an icon (normal and hover) or three bitmaps
// (hover, normal, pressed) beside, above or under its caption. It is drawn
// flat: an edge rises under the mouse and sinks while pressed, and the image
// and caption move a little while pressed. A disabled button draws its
// caption embossed and its icon dimmed.
class CImageButton : public QPushButton {
    Q_OBJECT
public:
    enum Layout { ImageLeft = 0, ImageTop = 1, ImageRight = 2, ImageOverlap = 3 };
    enum Result { Ok = 0, InvalidResource = 1, FailedMask = 2, InvalidLayout = 4 };
    enum PressedStyle { PressedRightDown = 1, PressedDown = 2 };

    static constexpr int kMargin = 3;

    explicit CImageButton(const QString& caption = {}, QWidget* parent = nullptr);

    // Icons from the image resources by number; a hover id of 0 uses the same
    // icon for both states. A missing resource leaves the button without it.
    int SetIcon(int iconId, int hoverIconId = 0);
    int SetIcon(const QString& iconPath, const QString& hoverIconPath = {});

    // Bitmaps by number or file, each with the colour that shows the
    // background through it. Answers InvalidResource when an image exists but
    // cannot be read, FailedMask when its mask cannot be made; either way the
    // button is left without images.
    int SetBitmaps(int hoverId, const QColor& hoverTransparent, int normalId,
                   const QColor& normalTransparent, int pressedId,
                   const QColor& pressedTransparent);
    int SetBitmaps(const QString& hoverPath, const QColor& hoverTransparent,
                   const QString& normalPath, const QColor& normalTransparent,
                   const QString& pressedPath, const QColor& pressedTransparent);

    // Codes above ImageOverlap are refused with InvalidLayout.
    int SetLayout(int code, bool repaint = true);
    int GetLayout() const { return m_layout; }

    // The parent shows through wherever the button draws nothing.
    void SetTransparentBackground(bool repaint = true);

    // A null text does nothing; an inactive tip is kept but not shown.
    void SetToolTipText(const QString& text, bool activate = true);
    void ActivateToolTip(bool activate);

    void SetPressedStyle(int style, bool repaint = true);
    QPoint PressedOffset() const { return m_pressedOffset; }
    void SetCheckBoxMode(bool checkBoxMode);
    // An address opened, maximised, on every click.
    void SetURL(const QString& address);
    // A menu shown under the button on every click instead; the chosen
    // action triggers as usual. The button does not own the menu.
    void SetPopupMenu(QMenu* menu);
    // The cursor shown over the button.
    void SetButtonCursor(const QCursor& cursor) { setCursor(cursor); }

    bool IsHovering() const { return m_hovering; }
    bool HasIcon() const { return !m_icons[0].isNull() || !m_icons[1].isNull(); }
    int BitmapCount() const;

    // Where the image and the caption go for the current state, before the
    // press offset; exposed so that their placement can be checked.
    QRect ImageRect() const;
    QRect CaptionRect() const;
    // The size the picture is drawn at: its own, or less where the button
    // is smaller than the picture.
    QSize DrawnImageSize() const;

signals:
    // The mouse moved over the button.
    void MouseMovedOver();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Bitmap {
        QIcon plain;
        QIcon masked;
        QSize size;
    };

    void SetHovering(bool hovering);
    void ClearImages();
    void PlaceImage(QRect& image, QRect& caption) const;
    bool IsPressedLook() const;
    void DrawEdge(class QPainter& painter, bool pressed) const;
    void OnClicked();

    std::array<QIcon, 2> m_icons;    // hover, normal
    std::array<Bitmap, 3> m_bitmaps; // hover, normal, pressed
    QSize m_imageSize;
    int m_layout = ImageLeft;
    bool m_hovering = false;
    bool m_transparentBackground = false;
    bool m_checkBoxMode = false;
    QPoint m_pressedOffset{1, 1};
    QString m_toolTip;
    bool m_toolTipActive = false;
    QString m_address;
    QPointer<QMenu> m_menu;
};
