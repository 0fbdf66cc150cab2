#include "DialogUnits.h"

#include "ImageButton.h"
#include "LinkStatic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace {

// a*b/c rounded to the nearest whole number, halves away from zero, the way
// the desktop's own dialog-unit conversion rounds.
int MulDivRound(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

int AverageCharWidthOf(const QFont& font) {
    // The average over the alphabet in both cases, halved and rounded, rather
    // than the font's declared average, which varies too much between fonts.
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return std::max(1, (width / 26 + 1) / 2);
}

QWidget* MakeStandardControl(const DialogItem& item, QWidget* parent) {
    switch (item.kind) {
    case DialogItemKind::Label: {
        auto* label = new QLabel(item.text, parent);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case DialogItemKind::CheckBox:
        return new QCheckBox(item.text, parent);
    case DialogItemKind::RadioButton:
        return new QRadioButton(item.text, parent);
    case DialogItemKind::PushButton:
    case DialogItemKind::DefaultPushButton: {
        auto* button = new QPushButton(item.text, parent);
        button->setAutoDefault(false);
        button->setDefault(item.kind == DialogItemKind::DefaultPushButton);
        return button;
    }
    case DialogItemKind::GroupBox:
        return new CGroupFrame(item.text, parent);
    case DialogItemKind::Edit:
        return new QLineEdit(item.text, parent);
    case DialogItemKind::DropDownList: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(false);
        return combo;
    }
    case DialogItemKind::Slider:
        return new QSlider(Qt::Horizontal, parent);
    case DialogItemKind::Link:
        return new CLinkStatic(item.text, parent);
    case DialogItemKind::ImageButton:
        return new CImageButton(item.text, parent);
    case DialogItemKind::Custom:
        break;
    }
    return nullptr;
}

bool IsSingleLineLabel(const DialogItem& item, QWidget* widget, const QRect& rect) {
    auto* label = qobject_cast<QLabel*>(widget);
    return label != nullptr && item.kind == DialogItemKind::Label &&
           rect.height() < 2 * QFontMetrics(label->font()).height();
}

bool IsButtonWithText(DialogItemKind kind) {
    return kind == DialogItemKind::RadioButton || kind == DialogItemKind::CheckBox;
}

bool IsLabelPartner(DialogItemKind kind) {
    return kind == DialogItemKind::DropDownList || kind == DialogItemKind::Edit ||
           kind == DialogItemKind::Slider;
}

bool OverlapVertically(const QRect& a, const QRect& b) {
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}

bool OverlapHorizontally(const QRect& a, const QRect& b) {
    return a.left() <= b.right() && b.left() <= a.right();
}

} // namespace

CGroupFrame::CGroupFrame(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

QRect CGroupFrame::TitleRect() const {
    if (title().isEmpty())
        return {};
    const QFontMetrics metrics(font());
    const int indent = std::max(4, metrics.averageCharWidth());
    const int padding = std::max(2, metrics.averageCharWidth() / 2);
    return QRect(indent, 0, metrics.horizontalAdvance(title()) + 2 * padding, metrics.height());
}

QRect CGroupFrame::FrameRect() const {
    const int top = title().isEmpty() ? 0 : QFontMetrics(font()).height() / 2;
    return rect().adjusted(0, top, 0, 0);
}

void CGroupFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An etched line, drawn here rather than by the style: the styles leave
    // room for a title above their group frames, which would put the line
    // through the controls the table places just under the title.
    const QRect frame = FrameRect().adjusted(0, 0, -1, -1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.adjusted(1, 1, 0, 0));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    const QRect title = TitleRect();
    if (title.isEmpty())
        return;
    // The title interrupts the frame's top line.
    painter.fillRect(title, palette().brush(backgroundRole()));
    style()->drawItemText(&painter, title, Qt::AlignCenter | Qt::TextShowMnemonic, palette(),
                          isEnabled(), this->title(), QPalette::WindowText);
}

DialogUnits::DialogUnits(const QFont& dialogFont)
    : m_averageCharWidth(AverageCharWidthOf(dialogFont)),
      m_charHeight(std::max(1, QFontMetrics(dialogFont).height())) {}

DialogUnits::DialogUnits(int averageCharWidth, int charHeight)
    : m_averageCharWidth(averageCharWidth), m_charHeight(charHeight) {}

int DialogUnits::ToPixelsX(int dluX) const {
    return MulDivRound(dluX, m_averageCharWidth, 4);
}

int DialogUnits::ToPixelsY(int dluY) const {
    return MulDivRound(dluY, m_charHeight, 8);
}

QRect DialogUnits::ToPixels(const DluRect& rect) const {
    const int left = ToPixelsX(rect.x);
    const int top = ToPixelsY(rect.y);
    const int right = ToPixelsX(rect.x + rect.width);
    const int bottom = ToPixelsY(rect.y + rect.height);
    return QRect(left, top, right - left, bottom - top);
}

QSize DialogUnits::ToPixels(int dluWidth, int dluHeight) const {
    return QSize(ToPixelsX(dluWidth), ToPixelsY(dluHeight));
}

CDialogLayout::CDialogLayout(QWidget* dialog, int dluWidth, int dluHeight,
                             std::span<const DialogItem> items, const Factory& customFactory)
    : QObject(dialog), m_dialog(dialog), m_dluWidth(dluWidth), m_dluHeight(dluHeight),
      m_items(items.begin(), items.end()) {
    m_widgets.reserve(m_items.size());
    for (const DialogItem& item : m_items) {
        QWidget* widget = nullptr;
        if (customFactory) {
            widget = customFactory(item, dialog);
        }
        if (widget == nullptr) {
            widget = MakeStandardControl(item, dialog);
        }
        if (widget == nullptr) {
            // A custom item nobody made: keep the table's order with an empty
            // placeholder rather than shifting every later control.
            widget = new QWidget(dialog);
        }
        widget->setProperty("dialogItemId", item.id);
        if (item.id != -1) {
            widget->setObjectName(QStringLiteral("item%1").arg(item.id));
            m_byId.insert(item.id, widget);
        }
        m_widgets.emplace_back(widget);
    }
    Place();
    dialog->installEventFilter(this);
}

QWidget* CDialogLayout::Control(int id) const {
    if (id == -1) {
        return nullptr;
    }
    return m_byId.value(id).data();
}

void CDialogLayout::Place() {
    const DialogUnits units(m_dialog->font());
    const std::size_t count = m_items.size();
    std::vector<QRect> rects(count);
    std::vector<QWidget*> widgets(count, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        widgets[i] = m_widgets[i].data();
        rects[i] = units.ToPixels(m_items[i].rect);
    }
    const auto kind = [&](std::size_t i) { return m_items[i].kind; };
    // Space kept between controls that the desktop's font pushes together.
    const int rowGap = std::max(2, units.ToPixelsY(1));
    const int labelGap = std::max(2, units.ToPixelsX(2));
    const int textGap = 2 * units.AverageCharWidth();

    // Fonts here are seldom the template's own, so a one-line text may need
    // a little more room than its rectangle gives; it takes it rather than
    // wrapping or losing its end.
    for (std::size_t i = 0; i < count; ++i) {
        QWidget* widget = widgets[i];
        if (widget == nullptr)
            continue;
        if (IsSingleLineLabel(m_items[i], widget, rects[i])) {
            static_cast<QLabel*>(widget)->setWordWrap(false);
            rects[i].setWidth(std::max(rects[i].width(), widget->sizeHint().width()));
        }
        if (IsButtonWithText(kind(i)))
            rects[i].setWidth(std::max(rects[i].width(), widget->sizeHint().width()));
    }

    // A drop-down list's height in the table is that of its open list.
    // Closed, it is one line of its font high, but no higher than the room
    // down to the next control below it (or its group's frame), and the
    // lists of one column share one height.
    const auto roomBelow = [&](std::size_t i) {
        int limit = std::numeric_limits<int>::max();
        for (std::size_t j = 0; j < count; ++j) {
            if (j == i || widgets[j] == nullptr)
                continue;
            if (kind(j) == DialogItemKind::GroupBox) {
                if (rects[j].contains(rects[i].topLeft()))
                    limit = std::min(limit, rects[j].bottom() - rowGap);
                continue;
            }
            if (rects[j].top() > rects[i].top() && OverlapHorizontally(rects[i], rects[j]))
                limit = std::min(limit, rects[j].top() - rowGap);
        }
        return limit - rects[i].top();
    };
    QHash<int, int> columnHeight;
    for (std::size_t i = 0; i < count; ++i) {
        if (widgets[i] == nullptr || kind(i) != DialogItemKind::DropDownList)
            continue;
        const int least = QFontMetrics(widgets[i]->font()).height() + 4;
        const int height = std::max(least, std::min(widgets[i]->sizeHint().height(), roomBelow(i)));
        const int left = rects[i].left();
        columnHeight[left] = std::min(columnHeight.value(left, height), height);
    }
    for (std::size_t i = 0; i < count; ++i)
        if (widgets[i] != nullptr && kind(i) == DialogItemKind::DropDownList)
            rects[i].setHeight(columnHeight.value(rects[i].left()));

    // A label that names the list, box or slider to its right stands level
    // with it and stops short of it.
    for (std::size_t i = 0; i < count; ++i) {
        if (widgets[i] == nullptr || !IsSingleLineLabel(m_items[i], widgets[i], rects[i]))
            continue;
        std::size_t partner = count;
        for (std::size_t j = 0; j < count; ++j) {
            if (widgets[j] == nullptr || !IsLabelPartner(kind(j)) ||
                rects[j].left() <= rects[i].left() ||
                !OverlapVertically(units.ToPixels(m_items[i].rect), rects[j]))
                continue;
            if (partner == count || rects[j].left() < rects[partner].left())
                partner = j;
        }
        if (partner == count)
            continue;
        const QRect& next = rects[partner];
        const int width =
            std::max(std::min(rects[i].width(), next.left() - labelGap - rects[i].left()),
                     widgets[i]->sizeHint().width());
        const int height = widgets[i]->sizeHint().height();
        rects[i] = QRect(rects[i].left(), next.center().y() - (height - 1) / 2, width, height);
    }

    // Radio buttons and check boxes in a row keep a gap after their text,
    // moving those to their right along when the font makes them wider.
    std::vector<std::size_t> buttons;
    for (std::size_t i = 0; i < count; ++i)
        if (widgets[i] != nullptr && IsButtonWithText(kind(i)))
            buttons.push_back(i);
    std::sort(buttons.begin(), buttons.end(),
              [&](std::size_t a, std::size_t b) { return rects[a].left() < rects[b].left(); });
    for (std::size_t a : buttons)
        for (std::size_t b : buttons)
            if (b != a && rects[b].left() > rects[a].left() &&
                OverlapVertically(rects[a], rects[b]) &&
                rects[b].left() < rects[a].right() + 1 + textGap)
                rects[b].moveLeft(rects[a].right() + 1 + textGap);

    for (std::size_t i = 0; i < count; ++i) {
        if (QWidget* widget = widgets[i]) {
            widget->setGeometry(rects[i]);
            // A link label keeps the template's corner but takes its text's size.
            if (auto* link = qobject_cast<CLinkStatic*>(widget))
                link->ResizeToFit();
        }
    }
    m_dialog->setFixedSize(units.ToPixels(m_dluWidth, m_dluHeight));
}

bool CDialogLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_dialog && event->type() == QEvent::FontChange) {
        Place();
    }
    return QObject::eventFilter(watched, event);
}
