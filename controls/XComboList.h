#pragma once

#include <QFrame>
#include <QStringList>
#include <QTimer>

class QListWidget;
class QScrollBar;

// The drop-down of a combo cell: a bordered popup with a list box and a narrow
// scroll bar. It does not change the cell itself; it tells the list what the
// user did through its signals and the list decides.
class CXComboList : public QFrame {
    Q_OBJECT
public:
    explicit CXComboList(QWidget* owner);
    ~CXComboList() override;

    // Fills the list with the non-empty entries and selects the one equal to
    // `current`, or the first when none is; answers the selected text.
    QString SetEntries(const QStringList& entries, const QString& current);
    QString SelectedText() const;
    int SelectedIndex() const;
    int Count() const;
    QListWidget* ListBox() const { return m_listBox; }

    // Width of the drop-down's scroll bar.
    static constexpr int kScrollBarWidth = 11;

signals:
    void VkReturn();
    void VkEscape();
    // A key moved the selection.
    void KeyDown();
    // The mouse button went up over an entry.
    void LButtonUp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void MoveSelection(int index);
    int VisibleRows() const;
    void SyncScrollBar();
    void FollowMouse();

    QListWidget* m_listBox;
    QScrollBar* m_scrollBar;
    QTimer m_hoverTimer;
    bool m_shown = false;
    // Set once Return, Escape or a release has been reported, so that hiding the
    // popup afterwards is not taken as a second Escape.
    bool m_answered = false;
};
