#pragma once

#include "batch/BatchReason.h"
#include "batch/ProgressRecord.h"

#include <cstddef>
#include <string>

// What the engine needs of whoever runs it, kept to the few calls it makes so
// that the engine never sees a widget or a terminal. The batch runner
// implements these; tests record them.

// The progress of the file under way.
class IProgressList {
public:
    virtual ~IProgressList() = default;
    // Sets a progress cell; answers 1 when the row and column exist.
    virtual int SetCellProgress(int row, int column, int percent) = 0;
    // The encoder's report behind the percentage, as it came.
    virtual void OnProgressRecord(int row, const ProgressRecord& record) {
        (void)row;
        (void)record;
    }
};

// The column of the media list that shows progress.
inline constexpr int kProgressColumn = 3;

enum class MessageIcon { Information, Warning, Error };

// Where the engine reports what the user must be told: a refused job, a
// broken run, a failed stop. The receiver words it and decides when to show
// it; the engine goes on at once.
class IShell {
public:
    virtual ~IShell() = default;
    virtual void Report(const BatchReason& reason) = 0;
};

// The tray tip holds at most this many characters.
inline constexpr std::size_t kTrayTipCapacity = 63;
