#pragma once

// Checks of a window laid out from a table of dialog units, made on the
// geometry its widgets really have: nothing overlaps or crowds anything else,
// controls stay inside their group's frame and clear of its title, texts get
// the room they need, labels stand level with what they name, and pictures
// fit their buttons.

#include "DialogUnits.h"
#include "ImageButton.h"
#include "LinkStatic.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QString>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

// Where a group box draws its frame or its title (part), in its own
// coordinates, as the style would draw it.
inline QRect StyledGroupPart(const QGroupBox& group, QStyle::SubControl part) {
    QStyleOptionGroupBox option;
    option.initFrom(&group);
    option.text = group.title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.lineWidth = 1;
    return group.style()->subControlRect(QStyle::CC_GroupBox, &option, part, &group);
}

// Where a group box draws its frame and its title, whichever way it draws
// them.
inline QRect GroupFrameRect(const QGroupBox& group) {
    if (auto* frame = qobject_cast<const CGroupFrame*>(&group))
        return frame->FrameRect();
    return StyledGroupPart(group, QStyle::SC_GroupBoxFrame);
}

inline QRect GroupTitleRect(const QGroupBox& group) {
    if (auto* frame = qobject_cast<const CGroupFrame*>(&group))
        return frame->TitleRect();
    return StyledGroupPart(group, QStyle::SC_GroupBoxLabel);
}

inline std::string DescribeWidget(const QWidget* widget) {
    QString text;
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    else if (auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (auto* group = qobject_cast<const QGroupBox*>(widget))
        text = group->title();
    const QRect r = widget->geometry();
    return QString("%1 \"%2\" %3 (%4,%5 %6x%7)")
        .arg(widget->metaObject()->className(), text.left(24), widget->objectName())
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

// Every problem found among the dialog's own controls; none when it is sound.
// minGap: the least number of free pixels between two controls.
inline std::vector<std::string> LayoutProblems(const QWidget& dialog, int minGap = 2) {
    std::vector<std::string> problems;
    std::vector<const QWidget*> controls;
    std::vector<const QGroupBox*> groups;
    for (const QObject* child : dialog.children()) {
        auto* widget = qobject_cast<const QWidget*>(child);
        if (widget == nullptr || widget->isWindow() || !widget->isVisibleTo(&dialog))
            continue;
        if (auto* group = qobject_cast<const QGroupBox*>(widget))
            groups.push_back(group);
        else
            controls.push_back(widget);
    }
    const auto problem = [&](const std::string& what, const QWidget* a, const QWidget* b) {
        problems.push_back(what + ": " + DescribeWidget(a) + (b ? " / " + DescribeWidget(b) : ""));
    };

    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const QRect a = controls[i]->geometry();
            const QRect b = controls[j]->geometry();
            if (a.intersects(b))
                problem("overlap", controls[i], controls[j]);
            else if (a.adjusted(-minGap, -minGap, minGap, minGap).intersects(b))
                problem("crowded", controls[i], controls[j]);
        }

    for (const QWidget* control : controls) {
        const QRect r = control->geometry();
        for (const QGroupBox* group : groups) {
            const QPoint origin = group->geometry().topLeft();
            if (!group->geometry().contains(r.center())) {
                if (group->geometry().intersects(r))
                    problem("reaches into a group", control, group);
                continue;
            }
            const QRect inside = GroupFrameRect(*group).translated(origin).adjusted(1, 1, -1, -1);
            if (!inside.contains(r))
                problem("not inside its group's frame", control, group);
            if (GroupTitleRect(*group).translated(origin).intersects(r))
                problem("covers its group's title", control, group);
        }

        const int textHeight = QFontMetrics(control->font()).height();
        if (qobject_cast<const QRadioButton*>(control) || qobject_cast<const QCheckBox*>(control) ||
            (qobject_cast<const QLabel*>(control) &&
             !static_cast<const QLabel*>(control)->wordWrap())) {
            // A link is sized to its text exactly and draws nothing else.
            const auto* link = qobject_cast<const CLinkStatic*>(control);
            QFont underlined = control->font();
            underlined.setUnderline(true);
            const int needed = link != nullptr
                                   ? QFontMetrics(underlined).horizontalAdvance(link->text())
                                   : control->sizeHint().width();
            if (r.width() < needed || r.height() < textHeight)
                problem("text cut off", control, nullptr);
        }
        if (qobject_cast<const QComboBox*>(control) && r.height() < textHeight + 4)
            problem("list too low for its text", control, nullptr);

        // A one-line label names the list, box or slider beside it.
        if (auto* label = qobject_cast<const QLabel*>(control); label && !label->wordWrap()) {
            const QWidget* partner = nullptr;
            for (const QWidget* other : controls) {
                if (!qobject_cast<const QComboBox*>(other) &&
                    !qobject_cast<const QLineEdit*>(other) && !qobject_cast<const QSlider*>(other))
                    continue;
                const QRect o = other->geometry();
                if (o.left() > r.right() && o.top() <= r.bottom() && r.top() <= o.bottom() &&
                    (partner == nullptr || o.left() < partner->geometry().left()))
                    partner = other;
            }
            if (partner != nullptr &&
                std::abs(partner->geometry().center().y() - r.center().y()) > 1)
                problem("label not level with its control", control, partner);
        }

        if (auto* button = qobject_cast<const CImageButton*>(control);
            button && (button->HasIcon() || button->BitmapCount() > 0)) {
            if (!button->rect().contains(button->ImageRect()))
                problem("picture cut off", control, nullptr);
        }
    }
    return problems;
}

// Every problem of a set of controls that belong in one group, in the order
// they are read: each there and shown, inside the frame and clear of the
// title, with its whole text, clear of the others, and each after the one
// before it on its row or on a lower row.
inline std::vector<std::string> GroupMemberProblems(const QGroupBox& group,
                                                    const std::vector<const QWidget*>& members,
                                                    int minGap = 2) {
    std::vector<std::string> problems;
    const QPoint origin = group.geometry().topLeft();
    const QRect inside = GroupFrameRect(group).translated(origin).adjusted(1, 1, -1, -1);
    const QRect title = GroupTitleRect(group).translated(origin);
    const QWidget* previous = nullptr;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const QWidget* member = members[i];
        if (member == nullptr || !member->isVisibleTo(group.parentWidget())) {
            problems.push_back("member " + std::to_string(i) + " missing or hidden");
            continue;
        }
        const QRect r = member->geometry();
        if (!inside.contains(r))
            problems.push_back("not inside the group's frame: " + DescribeWidget(member));
        if (title.intersects(r))
            problems.push_back("covers the group's title: " + DescribeWidget(member));
        if (r.width() < member->sizeHint().width() ||
            r.height() < QFontMetrics(member->font()).height())
            problems.push_back("text cut off: " + DescribeWidget(member));
        for (std::size_t j = 0; j < i; ++j) {
            if (members[j] != nullptr &&
                members[j]->geometry().adjusted(-minGap, -minGap, minGap, minGap).intersects(r))
                problems.push_back("overlaps or crowds: " + DescribeWidget(members[j]) + " / " +
                                   DescribeWidget(member));
        }
        if (previous != nullptr) {
            const QRect p = previous->geometry();
            const bool sameRowAfter = r.top() == p.top() && r.left() > p.right();
            const bool lowerRow = r.top() > p.bottom();
            if (!sameRowAfter && !lowerRow)
                problems.push_back("out of reading order: " + DescribeWidget(previous) + " / " +
                                   DescribeWidget(member));
        }
        previous = member;
    }
    return problems;
}

inline std::string JoinProblems(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& p : problems)
        text += "\n  " + p;
    return text;
}
