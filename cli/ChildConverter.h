#pragma once

#include "PelcorMediaCntl.h"
#include "batch/FileConverter.h"
#include "platform/Process.h"

#include <mutex>

// Converts each file in a child process of its own (this program run with
// --run-job), so that several files convert at once although the engine runs
// one encoder per process. The child gets the frozen job on its standard
// input and reports on its standard output; Stop asks it to stop with
// SIGTERM, which it answers as the window's Stop button is answered.
class ChildConverter final : public IFileConverter {
public:
    // Each child's conversion may run `encoders` encoders at once (0: as the
    // environment already says).
    explicit ChildConverter(int encoders);

    // Probes here, in the parent, with an engine of the converter's own.
    bool Probe(ConvertJob& job, BatchReason& reason) override;
    // Starts, reads and reaps the child on the calling thread, which the
    // kernel ties the child's life to.
    ConvertOutcome Convert(ConvertJob& job, IConversionProgress& progress) override;
    void Stop() override;

private:
    CPelcorMediaCntl m_prober;
    int m_encoders;
    std::mutex m_mutex;
    platform::Process m_child;
    // The child runs and has not been reaped: it may be signalled.
    bool m_live = false;
    // Never cleared: once stopped, the converter starts no further child.
    bool m_stopped = false;
};
