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
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QWidget>

#include <algorithm>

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
        return new QGroupBox(item.text, parent);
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

} // namespace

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
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (QWidget* widget = m_widgets[i].data()) {
            QRect rect = units.ToPixels(m_items[i].rect);
            // A drop-down list's height in the table is that of its open list;
            // closed, it is as tall as one line of its font.
            if (m_items[i].kind == DialogItemKind::DropDownList)
                rect.setHeight(widget->sizeHint().height());
            // Fonts here are seldom the template's own, so a one-line text may
            // need a little more room than its rectangle gives; it takes it
            // rather than wrapping or losing its end.
            if (auto* label = qobject_cast<QLabel*>(widget);
                label != nullptr && m_items[i].kind == DialogItemKind::Label &&
                rect.height() < 2 * QFontMetrics(label->font()).height()) {
                label->setWordWrap(false);
                rect.setWidth(std::max(rect.width(), label->sizeHint().width()));
            }
            if (m_items[i].kind == DialogItemKind::RadioButton ||
                m_items[i].kind == DialogItemKind::CheckBox)
                rect.setWidth(std::max(rect.width(), widget->sizeHint().width()));
            widget->setGeometry(rect);
            // A link label keeps the template's corner but takes its text's size.
            if (auto* link = qobject_cast<CLinkStatic*>(widget)) {
                link->ResizeToFit();
            }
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
