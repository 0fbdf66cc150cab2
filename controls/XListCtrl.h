#pragma once

#include "EngineSeams.h"
#include "GuiCallQueue.h"
#include "XImageList.h"
#include "XListCellData.h"

#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>

class CXComboList;
class CXHeaderCtrl;
class XListModel;

// The conversion list: a report-style list whose every cell is painted here,
// from a per-cell record (XListCellData): text, text with an image, a check
// box, a progress bar or a drop-down cell. Rows, columns and cells are
// addressed by zero-based indexes; an index outside the list, or a row that has
// no records, makes an operation do nothing and answer its failure value.
//
// Threads. The list belongs to the GUI thread. Any operation may be called
// from another thread: it is then run on the GUI thread and the caller waits
// until it has run, repaint included, and gets its result. Called on the GUI
// thread, it runs directly. Because the caller waits, the GUI thread must never
// block waiting for a thread that may be calling the list (joining it, waiting
// on its flag): it must keep running its event loop until that thread is done,
// or both wait for ever. The list must outlive every thread that calls it.
class CXListCtrl : public QTableView, public IProgressList {
    Q_OBJECT
public:
    explicit CXListCtrl(QWidget* parent = nullptr);
    ~CXListCtrl() override;

    // Columns; all of them should exist before the first row, though a column
    // added later gets fresh records in every row.
    int InsertColumn(int column, const QString& title, Qt::Alignment format, int width);
    int SetColumnFormat(int column, Qt::Alignment format);
    int GetColumnCount() const;

    // Rows.
    int InsertRow(int row, const QString& text);
    int InsertRowWithColors(int row, const QString& text, QColor textColor, QColor backColor);
    // Inserts a bare row with its column-0 text and no cell records, the way the
    // underlying list would without this control's help. Such a row paints as
    // plain text in the list's colours and ignores clicks. Answers the row index.
    int InsertItem(int row, const QString& text);
    int DeleteRow(int row);
    void DeleteAllRows();
    int GetRowCount() const;
    int GetFirstSelectedRow() const;
    // Selects the row and makes it the current one; other rows stay selected.
    int SelectRow(int row);

    // Cells.
    int SetCellText(int row, int column, const QString& text);
    QString GetCellText(int row, int column) const;
    int SetCellTextWithColors(int row, int column, const QString& text, QColor textColor,
                              QColor backColor);
    int SetCellImage(int row, int column, int image);
    int SetCellCheck(int row, int column, int state);
    int GetCellCheck(int row, int column) const;
    int ShowCellProgress(int row, int column, bool showText, const QString& format = {});
    int SetCellProgress(int row, int column, int percent) override;
    int HideCellProgress(int row, int column);
    int SetCellBold(int row, int column, bool bold);
    int SetCellToolTip(int row, int column, const QString& text);
    int SetCellCombo(int row, int column, bool enable, const QStringList& strings, int listHeight,
                     int initialIndex);
    int SetRowEnabled(int row, bool enabled);
    int GetRowEnabled(int row) const;
    int SetRowData(int row, std::uint32_t value);
    std::uint32_t GetRowData(int row) const;
    // A copy of the cell's record; nothing for a bad index or a bare row.
    std::optional<XListCellData> GetCellData(int row, int column) const;
    // Repaints the one cell now, before returning.
    void RedrawCell(int row, int column);

    // The tick-all box of a column header: 0 none, 1 empty box, 2 ticked box.
    int GetHeaderCheckState(int column) const;
    int SetHeaderCheckState(int column, int state);
    int CountTickedRows(int column) const;

    // Images: the header's check-box images, owned here and filled by the owner;
    // and an optional image list for cells, owned by the caller.
    XImageList& HeaderImages() { return m_headerImages; }
    void SetImageList(const XImageList* images);
    CXHeaderCtrl* GetHeaderCtrl() const { return m_header; }

    // A selected row is highlighted across every cell (true, the default) or in
    // column 0 only; with `always`, an unfocused list still shows its selection.
    void SetFullRowSelect(bool on);
    void SetShowSelectionAlways(bool always);

    // Tool tips: a hit test that answers row * 1000 + column + 1 over a cell and
    // -1 elsewhere, and the text for a tool id at a point (none for id 0). The ids are
    // kept so that a cell's tip is found again from its id alone and 0 stays "no cell".
    int OnToolHitTest(QPoint point) const;
    QString OnToolTipText(int toolId, QPoint point) const;

    // The drop-down of a combo cell, while one is open.
    CXComboList* GetComboList() const;

    // Cell rectangle in viewport coordinates.
    QRect GetCellRect(int row, int column) const;

    // The text of a progress cell: `format` (or "%d%%" when empty) with every
    // "%d" or "%i" replaced by the percentage and "%%" by a percent sign.
    static QString FormatProgressText(const QString& format, int percent);

    // How long the drop-down waits before acting on a key or a choice.
    static constexpr int kComboAnswerDelayMs = 50;

    // Runs `work` on the list's (the GUI) thread and answers its result; from
    // another thread the caller waits until it has run. Every operation above
    // goes through here.
    template <class Work> auto OnGuiThread(Work&& work) const -> std::invoke_result_t<Work&> {
        return m_guiCalls->Call(std::forward<Work>(work));
    }

signals:
    // A click toggled the check box of a cell.
    void CheckboxClicked(int row, int column);
    // A combo cell took a value from its drop-down.
    void ComboSelection(int row, int column);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class XListCellPainter;

    template <class Change>
    int ChangeRecord(int row, int column, Change&& change, bool redraw = true);
    bool ValidCell(int row, int column) const;
    XListCellData* Record(int row, int column);
    const XListCellData* Record(int row, int column) const;
    void UpdateHeaderCheck(int column);
    void RepaintHeader();
    void OnColumnClick(int column);
    void ReadColors();
    XListCellData NewRecord() const;

    void OnComboClick(int row, int column);
    void OpenComboList();
    void CloseComboList();
    void OnComboTimer();
    void OnComboEscape();
    void OnComboReturn();
    void OnComboKeyDown();

    XListModel* m_model;
    CXHeaderCtrl* m_header;
    XImageList m_headerImages;
    const XImageList* m_images = nullptr;
    bool m_fullRowSelect = true;
    bool m_showSelectionAlways = false;

    // The system colours cells are painted with, read again when they change.
    struct Colors {
        QColor face, highlight3d, shadow3d, buttonFace, buttonShadow, buttonText, grayText,
            highlight, highlightText, window, windowText;
    } m_colors;

    // The combo cell being edited and its drop-down.
    bool m_comboButtonDown = false;
    int m_comboRow = -1;
    int m_comboColumn = -1;
    QRect m_comboButtonRect;
    QPointer<CXComboList> m_comboList;
    QString m_comboInitialText;
    QTimer m_comboTimer;

    // Calls from other threads, run on the GUI thread.
    GuiCallQueue* m_guiCalls = nullptr;
};
