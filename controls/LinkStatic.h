#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

// A text label that behaves as a web link: blue until opened, purple once
// opened successfully, red under the mouse, underlined while hovered, a hand
// cursor, and a tool tip that shows the address it opens. Clicking it hands
// the address to OpenAddress; a failure beeps and explains itself.
class CLinkStatic : public QLabel {
    Q_OBJECT
public:
    enum UnderlineMode { UnderlineHover = -1, UnderlineNever = 0, UnderlineAlways = 1 };

    explicit CLinkStatic(const QString& text = {}, QWidget* parent = nullptr);

    // Stores the address, fits the label to its text and shows the address as
    // its tool tip. An empty address makes the link open its own text.
    void SetURL(const QString& address);
    QString GetURL() const { return m_address; }
    // What a click opens: the address, or the caption when there is none.
    QString EffectiveAddress() const;

    QColor VisitedColour() const { return m_visitedColor; }
    // The colour the text is drawn in now.
    QColor CurrentColour() const;

    void SetUnderline(UnderlineMode mode);
    bool IsUnderlined() const;

    bool IsVisited() const { return m_visited; }
    void SetVisited(bool visited);
    bool IsHovering() const { return m_hovering; }

    // Sizes the label to its text in the underlined font, keeping the left
    // edge, the right edge or the centre as its alignment says, and the top or
    // the vertical centre.
    void ResizeToFit();

    // What a click does; answers the opener's result.
    int OpenLink();

signals:
    // After every attempt to open, with OpenAddress's result.
    void LinkOpened(int result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetHovering(bool hovering);
    void UpdateToolTip();
    QFont UnderlinedFont() const;

    const QColor m_linkColor{0, 0, 238};
    const QColor m_visitedColor{85, 26, 139};
    const QColor m_hoverColor{255, 0, 0};
    bool m_hovering = false;
    bool m_visited = false;
    bool m_pressed = false;
    UnderlineMode m_underlineMode = UnderlineHover;
    QString m_address;
};
