/*
 * Shows a frameless popup list whose own vertical scroll bar is hidden and mirrored by a narrow
 * external one. The two bars follow each other through signal connections, and SyncScrollBar
 * copies range and page step. Keys reach the list through an event filter, and mouse releases
 * reach it through a filter on its viewport. Moves go through MoveSelection, which emits KeyDown;
 * Return, Escape and a left-button release emit answer signals. While the popup is shown, a timer
 * makes the selection follow the mouse. SetEntries should be called before showing, since the
 * first show trims the height to the entries.
 */
#include "XComboList.h"

#include <QCursor>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace {
// How often the entry under the mouse is selected.
constexpr int kHoverIntervalMs = 80;
} // namespace

// The Qt::Popup flag makes the frame its own popup window, which Qt closes on a click outside. The
// children are placed in resizeEvent.
CXComboList::CXComboList(QWidget* owner)
    : QFrame(owner, Qt::Popup), m_listBox(new QListWidget(this)),
      m_scrollBar(new QScrollBar(Qt::Vertical, this)) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    m_listBox->setFrameStyle(QFrame::NoFrame);
    m_listBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listBox->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listBox->setUniformItemSizes(true);
    // Key presses arrive at the list itself, but mouse events arrive at its viewport, so both are
    // filtered.
    m_listBox->installEventFilter(this);
    m_listBox->viewport()->installEventFilter(this);
    setFocusProxy(m_listBox);
    // The two connections cannot loop, because QScrollBar::setValue emits valueChanged only when
    // the value changes.
    connect(m_scrollBar, &QScrollBar::valueChanged, m_listBox->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(m_listBox->verticalScrollBar(), &QScrollBar::valueChanged, m_scrollBar,
            &QScrollBar::setValue);
    m_hoverTimer.setInterval(kHoverIntervalMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CXComboList::FollowMouse);
}

CXComboList::~CXComboList() = default;

// With entries {"", "A", "B"} and current "B", the empty entry is skipped and row 1 is selected,
// giving "B". With no non-empty entries, nothing is selected and the answer is empty.
QString CXComboList::SetEntries(const QStringList& entries, const QString& current) {
    m_listBox->clear();
    for (const QString& entry : entries) {
        if (!entry.isEmpty())
            m_listBox->addItem(entry);
    }
    if (m_listBox->count() == 0)
        return QString();
    const auto found = m_listBox->findItems(current, Qt::MatchExactly);
    const int index = (current.isEmpty() || found.isEmpty()) ? 0 : m_listBox->row(found.first());
    m_listBox->setCurrentRow(index);
    return SelectedText();
}

QString CXComboList::SelectedText() const {
    const QListWidgetItem* item = m_listBox->currentItem();
    return item != nullptr ? item->text() : QString();
}

int CXComboList::SelectedIndex() const {
    return m_listBox->currentRow();
}

int CXComboList::Count() const {
    return m_listBox->count();
}

// Counts fully visible rows from the first row's height, which stands for every row because item
// sizes are set uniform. For example, a 100-pixel viewport with 16-pixel rows gives 6.
int CXComboList::VisibleRows() const {
    const int rowHeight = std::max(1, m_listBox->sizeHintForRow(0));
    return std::max(1, m_listBox->viewport()->height() / rowHeight);
}

// m_shown is never reset, so a popup shown again keeps its size and scroll position from the first
// show.
void CXComboList::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    m_listBox->setFocus();
    // A whole number of rows plus the border, so no entry shows cut in half.
    const int rowHeight = std::max(1, m_listBox->sizeHintForRow(0));
    const int border = 2 * frameWidth();
    // The height can only shrink here. For example, height 120 with frame width 1 and 16-pixel
    // rows gives 7 rows; with 3 entries the popup becomes 3*16+2+4 = 54 pixels.
    const int rows = std::max(1, (height() - border - 4) / rowHeight);
    resize(width(), std::min(rows, std::max(1, Count())) * rowHeight + border + 4);
    // The selected entry sits second from the top, with one entry of context.
    const int selected = SelectedIndex();
    m_listBox->verticalScrollBar()->setValue(std::max(0, selected - 1));
    SyncScrollBar();
    m_hoverTimer.start();
}

// m_answered is never cleared, so after one answer a later hide emits nothing.
void CXComboList::hideEvent(QHideEvent* event) {
    m_hoverTimer.stop();
    QFrame::hideEvent(event);
    // Clicking elsewhere closes a popup; that gives up the choice, as Escape does.
    if (!m_answered) {
        m_answered = true;
        emit VkEscape();
    }
}

void CXComboList::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const QRect inside = contentsRect();
    // The list takes the inside width minus the bar, and the bar fills the last columns. For
    // example, an inside rect 0..199 gives the list 189 pixels and puts the bar at x 189.
    m_listBox->setGeometry(inside.x(), inside.y(), inside.width() - kScrollBarWidth,
                           inside.height());
    m_scrollBar->setGeometry(inside.right() - kScrollBarWidth + 1, inside.y(), kScrollBarWidth,
                             inside.height());
    SyncScrollBar();
}

// Needed after resizing or refilling the list, which change the range without changing the value,
// so no valueChanged would carry it across.
void CXComboList::SyncScrollBar() {
    const QScrollBar* own = m_listBox->verticalScrollBar();
    m_scrollBar->setRange(own->minimum(), own->maximum());
    m_scrollBar->setPageStep(own->pageStep());
    m_scrollBar->setValue(own->value());
}

// Does nothing on an empty list. The index is clamped, so Up on row 0 stays on row 0 and still
// emits KeyDown.
void CXComboList::MoveSelection(int index) {
    if (Count() == 0)
        return;
    index = std::clamp(index, 0, Count() - 1);
    m_listBox->setCurrentRow(index);
    m_listBox->scrollToItem(m_listBox->item(index));
    SyncScrollBar();
    emit KeyDown();
}

// Runs every 80 ms from the hover timer. It selects the row under the cursor only while the cursor
// is inside the viewport, without scrolling or emitting KeyDown.
void CXComboList::FollowMouse() {
    const QPoint at = m_listBox->viewport()->mapFromGlobal(QCursor::pos());
    if (!m_listBox->viewport()->rect().contains(at))
        return;
    const QListWidgetItem* item = m_listBox->itemAt(at);
    if (item != nullptr && m_listBox->row(item) != SelectedIndex())
        m_listBox->setCurrentRow(m_listBox->row(item));
}

bool CXComboList::eventFilter(QObject* watched, QEvent* event) {
    // A left release inside the viewport selects the row under it, or keeps the current row over
    // empty space. It is reported either way and consumed.
    if (watched == m_listBox->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            m_listBox->viewport()->rect().contains(mouse->position().toPoint())) {
            if (const QListWidgetItem* item = m_listBox->itemAt(mouse->position().toPoint()))
                m_listBox->setCurrentRow(m_listBox->row(item));
            m_answered = true;
            emit LButtonUp();
            return true;
        }
    }
    if (watched != m_listBox || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);

    const auto* key = static_cast<QKeyEvent*>(event);
    const int selected = SelectedIndex();
    const int page = VisibleRows();
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_answered = true;
        emit VkReturn();
        return true;
    case Qt::Key_Escape:
        m_answered = true;
        emit VkEscape();
        return true;
    case Qt::Key_Up:
        MoveSelection(selected - 1);
        return true;
    case Qt::Key_Down:
        MoveSelection(selected + 1);
        return true;
    case Qt::Key_Home:
        MoveSelection(0);
        return true;
    case Qt::Key_End:
        MoveSelection(Count() - 1);
        return true;
    // Moves by one less than the visible rows, so the edge row stays in view. With 6 visible rows,
    // PageUp from row 10 goes to row 5.
    case Qt::Key_PageUp:
        MoveSelection(selected - page + 1);
        return true;
    case Qt::Key_PageDown:
        MoveSelection(selected + page - 1);
        return true;
    default:
        break;
    }
    // The search wraps from the entry after the selection. With Apple, Banana and Avocado and row
    // 0 selected, A goes to Avocado and then back to Apple. The key is consumed even when no entry
    // matches.
    if (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z && Count() > 0) {
        // The next entry after the selection that begins with the letter.
        const QChar letter(u'A' + (key->key() - Qt::Key_A));
        for (int step = 1; step <= Count(); ++step) {
            const int index = (selected + step) % Count();
            if (m_listBox->item(index)->text().startsWith(letter, Qt::CaseInsensitive)) {
                MoveSelection(index);
                break;
            }
        }
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
