#pragma once

#include "MediaEntry.h"
#include "batch/BatchRunner.h"

#include <QString>

#include <array>
#include <vector>

class CXListCtrl;

// The listed files: row i of the list is entry i of the table, and only this
// class adds, removes or marks them, so the two never drift apart.
// Interface thread only.
class CMediaFiles {
public:
    // The list must outlive the files.
    explicit CMediaFiles(CXListCtrl& list);

    // The list's four columns, whose widths follow the list's inside from
    // then on: 4, 28 and 8 sixty-fourths and the rest.
    void CreateColumns();
    void FitColumns();

    int Count() const { return m_count; }
    bool Full() const { return m_count >= kMaxMediaEntries; }
    const MediaEntry& Entry(int row) const { return m_entries[static_cast<std::size_t>(row)]; }

    // Adds a probed file as a ticked "Ready" row; answers its row, or -1 when
    // the list refused the row (nothing is added then).
    int Append(const QString& path, const ConvertJob& job);
    // Removes the row and its entry; the rows after it move up with theirs.
    void Remove(int row);
    void Clear();
    void MarkConverted(int row);
    // The job a batch converted the row's file with.
    void SetJob(int row, const ConvertJob& job);

    // The files as a batch takes them, with their ticks and marks as now.
    std::vector<BatchInput> BatchInputs() const;
    bool IsTicked(int row) const;

private:
    CXListCtrl& m_list;
    std::array<MediaEntry, kMaxMediaEntries> m_entries{};
    int m_count = 0;
};
