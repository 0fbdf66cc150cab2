#pragma once

#include <QColor>
#include <QHeaderView>

class XImageList;

// The model role under which a column's header image index is kept: 0 shows no
// image, any other index the image of that number from the header's image list.
inline constexpr int kHeaderImageRole = Qt::UserRole + 1;

// The list's column header: titles centred in blue and cut with an ellipsis,
// an optional image at the left of each title (the tick-all box), raised
// separators between the columns. It paints every pixel of what it is asked
// to repaint and never has its background erased first, so it does not
// flicker while the list scrolls.
class CXHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CXHeaderCtrl(QWidget* parent = nullptr);

    // Attaches the images that header items refer to; the list is not owned
    // and must outlive the header, or be detached with nullptr.
    void SetImageList(const XImageList* images);

    // Space between an item's edge, its image and its title.
    static constexpr int kSpacing = 6;
    // Titles are always drawn in this colour.
    static inline const QColor kTitleColor{0, 0, 255};

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ReadColors();

    const XImageList* m_images = nullptr;
    QColor m_highlight;
    QColor m_shadow;
    QColor m_face;
    QColor m_text;
};
