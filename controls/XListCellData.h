#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>

// How one cell of a CXListCtrl looks. Every row with records holds one of these
// per column; the cell's text itself lives in the list's model, not here.
struct XListCellData {
    // Only column 0's flag counts: a disabled row paints grey and ignores clicks.
    bool enabled = true;
    bool bold = false;
    // Index into the list's small image list; -1 draws no image.
    int image = -1;
    QString toolTip;

    bool combo = false;
    bool comboPressed = false;
    // The drop-down's entries. Kept as a copy so that a caller's list going away
    // can never leave the cell pointing at freed strings.
    QStringList comboStrings;
    int comboListHeight = 10;
    int comboInitialIndex = 0;

    QColor textColor;
    QColor backColor;

    bool showProgress = false;
    // Stored as given, even above 100; painting draws at most a full bar.
    int percent = 0;
    // Format for the progress text; "%d" stands for the percentage, "%%" for a
    // percent sign. Empty means "%d%%".
    QString progressText;
    bool showProgressText = true;

    // -1 no check box, 0 empty box, 1 ticked box.
    int checkState = -1;
    // The caller's value for the row; only column 0's counts.
    std::uint32_t rowData = 0;

    bool operator==(const XListCellData&) const = default;
};
