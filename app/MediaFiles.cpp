/*
 * Keeps a fixed table of up to kMaxMediaEntries entries in step with the rows of a CXListCtrl.
 * Append, Remove and Clear change both together, so row i always shows entry i. CreateColumns sets
 * up four columns and installs a watcher on the viewport that reruns FitColumns whenever its size
 * changes. BatchInputs copies the entries together with the current tick boxes for a batch.
 */
#include "MediaFiles.h"

#include "FormatHms.h"
#include "ScopeGuard.h"

#include "ImageResources.h"
#include "XImageList.h"
#include "XListCtrl.h"

#include <QEvent>

#include <array>
#include <cstring>
#include <functional>

namespace {

std::array<int, 4> ColumnWidths(int rowsWidth) {
    // For a 642-pixel inside, w is 640, and the columns get 40, 280, 80 and 640−40−280−80−2 = 238.
    const int w = rowsWidth - 2;
    const int first = w * 4 / 64;
    const int file = w * 28 / 64;
    const int duration = w * 8 / 64;
    return {first, file, duration, w - first - file - duration - 2};
}

// Calls back whenever the widget it watches changes size.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QWidget* watched, std::function<void()> onResize)
        : QObject(watched), m_onResize(std::move(onResize)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            m_onResize();
        // Returning false lets the watched widget still handle its own resize.
        return false;
    }

private:
    std::function<void()> m_onResize;
};

} // namespace

CMediaFiles::CMediaFiles(CXListCtrl& list) : m_list(list) {}

void CMediaFiles::CreateColumns() {
    const auto widths = ColumnWidths(m_list.viewport()->width());
    m_list.InsertColumn(0, "", Qt::AlignCenter, widths[0]);
    m_list.InsertColumn(1, "Video File", Qt::AlignLeft | Qt::AlignVCenter, widths[1]);
    m_list.InsertColumn(2, "Duration", Qt::AlignCenter, widths[2]);
    m_list.InsertColumn(3, "Status", Qt::AlignCenter, widths[3]);
    m_list.SetFullRowSelect(true);
    m_list.HeaderImages().AddStrip(MakeCheckBoxStrip(), QColor(255, 0, 255));
    m_list.SetHeaderCheckState(0, 1);
    m_list.SetColumnFormat(1, Qt::AlignLeft | Qt::AlignVCenter);
    m_list.SetColumnFormat(0, Qt::AlignCenter);
    m_list.SetColumnFormat(2, Qt::AlignCenter);
    m_list.SetColumnFormat(3, Qt::AlignCenter);
    // The watcher's parent is the viewport, so Qt deletes it along with the viewport, and no
    // pointer to it is kept.
    new ResizeWatcher(m_list.viewport(), [this] { FitColumns(); });
}

void CMediaFiles::FitColumns() {
    // The rows are as wide as the list's inside, which loses the vertical
    // scroll bar's width once there are more rows than fit; the columns
    // follow, so that no horizontal scroll bar appears.
    const auto widths = ColumnWidths(m_list.viewport()->width());
    for (int column = 0; column < m_list.GetColumnCount(); ++column)
        m_list.setColumnWidth(column, widths[static_cast<std::size_t>(column)]);
}

int CMediaFiles::Append(const QString& path, const ConvertJob& job) {
    // These checks are repeated here, so the table's bounds hold whatever the caller checked.
    if (Full())
        return -1;
    const QByteArray utf8 = path.toUtf8();
    if (static_cast<std::size_t>(utf8.size()) > kMaxJobPath)
        return -1;
    MediaEntry entry{};
    entry.job = job;
    // The probed job's path buffer is cleared before the copy, so none of its earlier bytes stay
    // after the new path.
    std::memset(entry.job.szInputPath, 0, sizeof entry.job.szInputPath);
    std::memcpy(entry.job.szInputPath, utf8.constData(), static_cast<std::size_t>(utf8.size()));
    char duration[kHmsBufferSize];
    FormatHms(WholeSeconds(entry.job.dDuration), duration);

    // The row is drawn once it is whole, however this is left.
    m_list.setUpdatesEnabled(false);
    // The guard turns updates back on at every return below, including the one for a refused row.
    ScopeGuard drawAgain([this] { m_list.setUpdatesEnabled(true); });
    // Inserting at m_count places the row last, at the same index the entry will take.
    const int row = m_list.InsertRow(m_count, "");
    // Nothing in the table has changed yet, so a refusal leaves the rows and entries matched.
    if (row < 0)
        return -1;
    m_list.SetCellCheck(row, 0, 1);
    m_list.SetCellText(row, 1, " " + path);
    m_list.SetCellText(row, 2, QString::fromLatin1(duration));
    m_list.SetCellText(row, 3, "Ready");
    m_entries[static_cast<std::size_t>(m_count)] = entry;
    ++m_count;
    return row;
}

void CMediaFiles::Remove(int row) {
    if (row < 0 || row >= m_count)
        return;
    // With 4 entries, removing row 1 moves entries 2 and 3 up to 1 and 2, resets slot 3 and leaves
    // a count of 3.
    for (int k = row; k < m_count - 1; ++k)
        m_entries[static_cast<std::size_t>(k)] = m_entries[static_cast<std::size_t>(k) + 1];
    --m_count;
    m_entries[static_cast<std::size_t>(m_count)] = MediaEntry{};
    m_list.DeleteRow(row);
}

void CMediaFiles::Clear() {
    m_list.DeleteAllRows();
    m_entries.fill(MediaEntry{});
    m_count = 0;
}

void CMediaFiles::MarkConverted(int row) {
    if (row < 0 || row >= m_count)
        return;
    m_entries[static_cast<std::size_t>(row)].bConverted = 1;
    // Kept so that the row's record carries the ticked picture's index for a
    // list with row images; this list has none, so the row looks the same.
    m_list.SetCellImage(row, 0, 2);
}

void CMediaFiles::SetJob(int row, const ConvertJob& job) {
    if (row >= 0 && row < m_count)
        m_entries[static_cast<std::size_t>(row)].job = job;
}

bool CMediaFiles::IsTicked(int row) const {
    // The tick is read from the list rather than the table, so boxes the user changed are seen.
    return m_list.GetCellCheck(row, 0) != 0;
}

std::vector<BatchInput> CMediaFiles::BatchInputs() const {
    std::vector<BatchInput> inputs;
    for (int row = 0; row < m_count; ++row) {
        const MediaEntry& entry = Entry(row);
        BatchInput input;
        input.job = entry.job;
        // Every entry came through Append with a probed job, so this is always true.
        input.probed = true;
        input.converted = entry.bConverted != 0;
        input.ticked = IsTicked(row);
        inputs.push_back(input);
    }
    return inputs;
}
