#pragma once

#include "BatchReason.h"
#include "ConvertJob.h"
#include "ProgressRecord.h"

#include <cstdint>
#include <string>
#include <vector>

// What a batch runner publishes: a copy taken under its lock, so a front end
// reads it at its own pace on its own thread and never calls into the runner
// while the runner works.

enum class BatchPhase {
    Idle,       // no batch yet
    Starting,   // checking the output folder and the list
    Converting, // going through the files
    Stopping,   // a Stop or Quit came; the files under way are ending
    Ended,      // over; nothing runs any more
};

enum class FileStatus {
    Waiting,    // not reached yet
    Running,    // its encoder runs (or is about to)
    Converted,  // its output was made
    Stopped,    // stopped on the way; what was written stays
    Failed,     // reason says why
    Skipped,    // unticked, or converted by an earlier batch
    NotStarted, // the batch ended before reaching it
};

struct FileState {
    std::string input;
    FileStatus status = FileStatus::Waiting;
    // Converted by an earlier batch: never converted again.
    bool earlier = false;
    // Its progress is shown (it has been started); percent is what the
    // engine last showed, which may pass 100.
    bool progressShown = false;
    int percent = 0;
    ProgressRecord last;
    // Smoothed speed (× real time) and seconds left; 0 and -1 until known.
    double speed = 0;
    double secondsLeft = -1;
    double duration = 0;
    // The job as the batch froze it once it reached the file; its output
    // path is the file's full name once the encoder has run.
    ConvertJob job{};
    // The file the encoder writes (once known) and its arguments as logged.
    std::string output;
    std::string command;
    BatchReason reason;
    // A converted file whose input ended early says how far it got.
    InputEndedEarly inputEnded;
};

struct BatchState {
    BatchPhase phase = BatchPhase::Idle;
    // Grows with every change; equal revisions are equal states.
    std::uint64_t revision = 0;
    // Counts up with every batch started, so a front end tells them apart.
    std::uint64_t batch = 0;
    std::vector<FileState> files;
    int converted = 0;
    int failed = 0;
    int stopped = 0;
    // The file under way (the first one, when several run); -1 when none.
    int current = -1;
    double batchSecondsLeft = -1;
    bool stopRequested = false;
    bool quitting = false;
    // Why the batch ended early; None when it went through.
    BatchReason reason;
    // What the engine reported on the way, in order (a refused size, a
    // failed stop); a front end shows each once.
    std::vector<BatchReason> notices;
    // The batch is over in a way that runs its completion actions (open the
    // output folder, power off): it went through, or was stopped after a
    // file was made, and the program is not ending.
    bool completionDue = false;

    bool Running() const { return phase != BatchPhase::Idle && phase != BatchPhase::Ended; }
    int NotStartedCount() const;
};
