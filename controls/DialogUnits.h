#pragma once

#include <QFont>
#include <QGroupBox>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <span>
#include <vector>

class QWidget;

// Dialogs are described as tables of controls placed in dialog units, a unit
// tied to the dialog's font: a quarter of the average character width across
// and an eighth of the character height down. Placing controls this way keeps
// every window in proportion whatever font the desktop or the skin chooses.

struct DluRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Converts dialog units to pixels for one dialog font.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& dialogFont);
    // Base units given directly, for callers that know them already.
    DialogUnits(int averageCharWidth, int charHeight);

    int AverageCharWidth() const { return m_averageCharWidth; }
    int CharHeight() const { return m_charHeight; }

    int ToPixelsX(int dluX) const;
    int ToPixelsY(int dluY) const;
    // Each edge is converted on its own, so neighbouring controls that share an
    // edge in dialog units share it in pixels too.
    QRect ToPixels(const DluRect& rect) const;
    QSize ToPixels(int dluWidth, int dluHeight) const;

private:
    int m_averageCharWidth;
    int m_charHeight;
};

// The kinds of control a dialog table can hold.
enum class DialogItemKind {
    Label,       // static text, wrapped at the right edge of its rectangle
    CheckBox,    // automatic check box
    RadioButton, // automatic radio button
    PushButton,
    DefaultPushButton,
    GroupBox,
    Edit,
    DropDownList, // a list the user picks from but cannot type into
    Slider,
    Link,        // CLinkStatic
    ImageButton, // CImageButton
    Custom,      // made by the caller's factory
};

// A group frame whose title sits in the frame's top line, at the top of its
// rectangle, so that the controls a table places inside the rectangle lie
// inside the frame, below the title.
class CGroupFrame : public QGroupBox {
    Q_OBJECT
public:
    explicit CGroupFrame(const QString& title, QWidget* parent = nullptr);
    // Where the title is written and where the frame is drawn, in the
    // group's own coordinates.
    QRect TitleRect() const;
    QRect FrameRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

struct DialogItem {
    int id = -1; // -1 for controls nobody addresses
    DialogItemKind kind = DialogItemKind::Label;
    QString text;
    DluRect rect;
};

// Builds the controls of a table as children of a dialog, places them from the
// dialog's font and places them again whenever that font changes (a skin, say),
// together with the dialog's own size. Owned by the dialog it lays out.
class CDialogLayout : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(const DialogItem& item, QWidget* parent)>;

    CDialogLayout(QWidget* dialog, int dluWidth, int dluHeight, std::span<const DialogItem> items,
                  const Factory& customFactory = {});

    // The control made for an id; nullptr for unknown ids and for -1.
    QWidget* Control(int id) const;
    template <typename T> T* ControlAs(int id) const { return qobject_cast<T*>(Control(id)); }
    // Every control in table order, including those with id -1.
    const std::vector<QPointer<QWidget>>& Controls() const { return m_widgets; }

    // Places the controls and sizes the dialog from its current font.
    void Place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_dialog;
    int m_dluWidth;
    int m_dluHeight;
    std::vector<DialogItem> m_items;
    std::vector<QPointer<QWidget>> m_widgets;
    QHash<int, QPointer<QWidget>> m_byId;
};
