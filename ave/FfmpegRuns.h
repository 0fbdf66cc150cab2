#pragma once

#include "Progress.h"

#include "platform/Process.h"

#include <signal.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ave {

// Writes all of `text` to `fd`, retrying after signals; a reader that went
// away leaves the rest unwritten (the conversion goes on without it).
void WriteAll(int fd, std::string_view text);

// A stop as the runs of one conversion see it: asked once, every run
// finishes its file as far as it got; asked again, every run is killed. It
// lasts over all the runs of a conversion, so that a join that follows a
// stop is not stopped in turn.
struct StopState {
    bool quitSent = false;
    bool readingInput = true; // the converter may still write the quit key
};

// Runs of ffmpeg at once, watched from the thread that started them (the
// kernel ties each run's life to it): their messages are passed on to this
// tool's error stream, their progress to whoever asked, and a run that fails
// while nobody stopped them ends the others, so that no encoder works on for
// a file that can no longer be made.
class FfmpegRuns {
public:
    struct Result {
        int code = 0;             // as a shell gives it
        bool writeFailed = false; // ffmpeg said it could not write its output
        ProgressReader progress;
    };
    // Called with a run's index and the report lines its progress gave.
    using ProgressSink = std::function<void(std::size_t, const std::vector<std::string>&)>;

    // Starts one run per argument list (without the program's name). When
    // one cannot start, those already started are killed and reaped. They
    // run in workingDirectory when one is given.
    std::error_code Start(const std::vector<std::vector<std::string>>& argumentLists,
                          const std::string& workingDirectory = {});

    // Returns when every run has ended. The quit key on standard input or a
    // signal counted in stopSignal (waited for with waitMask) stops them.
    void Watch(StopState& stop, const sigset_t& waitMask, std::atomic<int>& stopSignal,
               const ProgressSink& onProgress);

    std::size_t Size() const { return m_runs.size(); }
    const Result& At(std::size_t i) const { return m_runs[i].result; }
    // The code of the run that failed first (the others may have been
    // ended for it), 0 when all succeeded.
    int Code() const;
    bool WriteFailed() const;

private:
    struct Run {
        platform::Process process;
        Result result;
        std::string messages; // the last unfinished message line
        bool reaped = false;
    };
    void QuitAll(StopState& stop);
    void KillAll();
    void ReadMessages(Run& run, std::vector<char>& buffer);

    std::vector<Run> m_runs;
    int m_failure = 0; // the code of the run that failed first
};

} // namespace ave
