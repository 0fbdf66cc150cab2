/*
 * Shows a label as a hyperlink, drawing its text by hand in a colour and underline that follow the
 * hover and visited flags. A left press followed by a left release inside the label counts as a
 * click and calls OpenLink, which hands the address to OpenAddress and reports failures through
 * ReportOpenError. The label keeps its size fitted to its text whenever the address or the font
 * changes.
 */
#include "LinkStatic.h"

#include "OpenAddress.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

CLinkStatic::CLinkStatic(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With no address yet, the tip shows the caption, which is what a click would open.
    UpdateToolTip();
}

QString CLinkStatic::EffectiveAddress() const {
    return m_address.isEmpty() ? text() : m_address;
}

void CLinkStatic::SetURL(const QString& address) {
    m_address = address;
    // A link with no caption of its own shows where it leads.
    if (text().isEmpty()) {
        // The caption is set before resizing, so the label fits the address it now shows.
        setText(address);
    }
    ResizeToFit();
    UpdateToolTip();
}

void CLinkStatic::UpdateToolTip() {
    setToolTip(EffectiveAddress());
}

QColor CLinkStatic::CurrentColour() const {
    if (m_hovering) {
        return m_hoverColor;
    }
    return m_visited ? m_visitedColor : m_linkColor;
}

void CLinkStatic::SetUnderline(UnderlineMode mode) {
    m_underlineMode = mode;
    update();
}

bool CLinkStatic::IsUnderlined() const {
    return m_underlineMode == UnderlineAlways || (m_underlineMode == UnderlineHover && m_hovering);
}

void CLinkStatic::SetVisited(bool visited) {
    m_visited = visited;
    update();
}

QFont CLinkStatic::UnderlinedFont() const {
    QFont underlined = font();
    underlined.setUnderline(true);
    return underlined;
}

void CLinkStatic::ResizeToFit() {
    const QFontMetrics metrics(UnderlinedFont());
    // Measured in the underlined font it may be drawn in; one line high.
    const QSize wanted(metrics.horizontalAdvance(text()), metrics.height());
    QRect box = geometry();
    const Qt::Alignment align = alignment();
    if (align & Qt::AlignRight) {
        // setSize keeps the top-left, so moving the left edge first keeps the right: right 99 with
        // width 40 gives left 60, and the new right is again 99.
        box.setLeft(box.right() + 1 - wanted.width());
    } else if (align & Qt::AlignHCenter) {
        box.setLeft(box.center().x() + 1 - wanted.width() / 2);
    }
    if (align & Qt::AlignVCenter) {
        box.setTop(box.center().y() + 1 - wanted.height() / 2);
    }
    box.setSize(wanted);
    setGeometry(box);
}

void CLinkStatic::SetHovering(bool hovering) {
    if (m_hovering == hovering) {
        return;
    }
    m_hovering = hovering;
    update();
}

int CLinkStatic::OpenLink() {
    // Hover is cleared first, so the link does not stay red after another window takes over.
    SetHovering(false);
    const int result = OpenAddress(EffectiveAddress(), kShowShow);
    // Results above 32 count as success and mark the link visited; anything else beeps and reports
    // the code.
    if (result > 32) {
        SetVisited(true);
    } else {
        QApplication::beep();
        ReportOpenError(result);
    }
    emit LinkOpened(result);
    return result;
}

void CLinkStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The window's own background, so the label is seen as text on the dialog.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setFont(IsUnderlined() ? UnderlinedFont() : font());
    painter.setPen(CurrentColour());
    painter.drawText(rect(), static_cast<int>(alignment()) | Qt::TextSingleLine, text());
}

void CLinkStatic::enterEvent(QEnterEvent* event) {
    SetHovering(true);
    QLabel::enterEvent(event);
}

void CLinkStatic::leaveEvent(QEvent* event) {
    SetHovering(false);
    QLabel::leaveEvent(event);
}

void CLinkStatic::mouseMoveEvent(QMouseEvent* event) {
    SetHovering(rect().contains(event->position().toPoint()));
    QLabel::mouseMoveEvent(event);
}

void CLinkStatic::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    // Accepting keeps the press from reaching the parent; m_pressed records only a left press.
    event->accept();
}

void CLinkStatic::mouseReleaseEvent(QMouseEvent* event) {
    // A press that moves off the label and is released outside opens nothing.
    const bool clicked = m_pressed && event->button() == Qt::LeftButton &&
                         rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (clicked) {
        OpenLink();
    }
}

void CLinkStatic::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // A new font changes the text's size, so the geometry is fitted again.
        ResizeToFit();
    }
    QLabel::changeEvent(event);
}
