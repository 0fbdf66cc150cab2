#include "JobChild.h"

#include "EndRequestWatcher.h"
#include "JobLines.h"
#include "PelcorMediaCntl.h"
#include "batch/EngineConverter.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace {

// The lines go out whole even when the engine's thread and the stop's thread
// report at the same time.
class LineWriter final : public IConversionProgress {
public:
    void Write(const std::string& text) {
        std::lock_guard lock(m_mutex);
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // The parent has gone; the kernel ends this process with it.
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }

    void Percent(int percent) override {
        if (percent != m_lastPercent) {
            m_lastPercent = percent;
            Write(joblines::PercentLine(percent));
        }
    }
    void Record(const ProgressRecord& record) override { Write(joblines::RecordLine(record)); }
    void Notice(const BatchReason& reason) override { Write(joblines::NoticeLine(reason)); }

private:
    std::mutex m_mutex;
    // Only the engine's thread shows percentages.
    int m_lastPercent = -1;
};

bool ReadJob(ConvertJob& job) {
    auto* bytes = reinterpret_cast<char*>(&job);
    std::size_t done = 0;
    while (done < sizeof job) {
        const ssize_t n = ::read(STDIN_FILENO, bytes + done, sizeof job - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

int RunJobChild() {
    // Out of the terminal's process group: a Ctrl-C in the terminal reaches
    // the batch, which stops each child in turn, and never the encoder
    // directly, which would end it without the engine knowing why.
    ::setpgid(0, 0);
    LineWriter writer;
    ConvertJob job;
    ResetJob(job);
    CPelcorMediaCntl mediaCntl;
    if (!ReadJob(job) || mediaCntl.CreateEngine(ENGINE_FFMPEG) != 1) {
        ConvertOutcome outcome;
        outcome.reason = {ReasonCode::Exception, {}, {}, "the conversion process got no job"};
        writer.Write(joblines::OutcomeLines(outcome, {}));
        return 1;
    }
    job.szInputPath[kMaxJobPath] = '\0';
    job.szOutputPath[kMaxJobPath] = '\0';

    EngineConverter converter(mediaCntl);
    ConvertOutcome outcome;
    {
        // Declared after the converter so that it is gone before it.
        EndRequestWatcher watcher([&converter](int) { converter.Stop(); });
        outcome = converter.Convert(job, writer);
    }
    writer.Write(joblines::OutcomeLines(outcome, job.szOutputPath));
    return 0;
}
