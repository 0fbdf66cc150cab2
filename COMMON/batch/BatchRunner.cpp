/*
 * Runs one BatchRequest at a time on a background thread and publishes its progress as a
 * BatchState that front ends read through Snapshot or WaitForChange. The batch thread checks the
 * output folder, fixes every input's output stem, then runs up to filesAtOnce slots, each with its
 * own converter from the factory, that take files in list order through TakeNextFile. One
 * recursive mutex guards the published state and the shared fields, and every change ends in
 * Touch, which bumps the revision and wakes waiters. Stop and Fail reach the converters under way
 * through m_active; EndBatch settles the outcome.
 */
#include "BatchRunner.h"

#include "Diagnostics.h"
#include "FormatCatalogue.h"
#include "OutputNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

using Lock = std::unique_lock<std::recursive_mutex>;

double WallSeconds() {
    using namespace std::chrono;
    // steady_clock is monotonic, so differences between readings taken for the estimates never go
    // negative.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    // The error_code overload does not throw: a missing or unreadable path is simply not a folder.
    return !path.empty() && std::filesystem::is_directory(path, error);
}

} // namespace

int BatchState::NotStartedCount() const {
    return static_cast<int>(std::count_if(files.begin(), files.end(), [](const FileState& f) {
        return f.status == FileStatus::NotStarted || f.status == FileStatus::Waiting;
    }));
}

// What the engine reports about the file under way, into the published state.
class BatchRunner::FileProgress final : public IConversionProgress {
public:
    // Bound to one file's index for one Convert; each report takes the runner's mutex before it
    // touches the published state or the estimates.
    FileProgress(BatchRunner& runner, int file) : m_runner(runner), m_file(file) {}

    void Percent(int percent) override {
        Lock lock(m_runner.m_mutex);
        FileState& state = m_runner.m_state.files[static_cast<std::size_t>(m_file)];
        state.percent = percent;
        // A report of 100 percent closes the file's estimate at once, before Convert has seen the
        // outcome.
        if (percent >= 100) {
            m_runner.m_estimates[static_cast<std::size_t>(m_file)].FinishFile();
            m_runner.UpdateTimes();
        }
        m_runner.Touch();
    }
    void Record(const ProgressRecord& record) override {
        Lock lock(m_runner.m_mutex);
        m_runner.m_state.files[static_cast<std::size_t>(m_file)].last = record;
        m_runner.m_estimates[static_cast<std::size_t>(m_file)].Update(WallSeconds(),
                                                                      record.seconds);
        m_runner.UpdateTimes();
        m_runner.Touch();
    }
    void Notice(const BatchReason& reason) override {
        Lock lock(m_runner.m_mutex);
        m_runner.m_state.notices.push_back(reason);
        m_runner.Touch();
    }

private:
    BatchRunner& m_runner;
    int m_file;
};

BatchRunner::BatchRunner(ConverterFactory factory) : m_factory(std::move(factory)) {}

BatchRunner::~BatchRunner() {
    // Quit then Join: a running batch is told to stop, and the destructor waits for its thread,
    // which still uses this object.
    Quit();
    Join();
}

bool BatchRunner::Start(BatchRequest request) {
    // m_running is set before the thread is made and cleared by that thread as it ends, so a Start
    // during a batch answers false.
    if (m_running.load())
        return false;
    // The previous thread must be joined before m_thread is assigned again, since assigning to a
    // joinable std::thread ends the program.
    Join(); // the last batch, already ended
    request.filesAtOnce = std::max(1, request.filesAtOnce);
    m_request = std::move(request);
    const std::size_t n = m_request.files.size();
    {
        Lock lock(m_mutex);
        // The batch number goes up by one and the revision carries over, so a reader waiting with
        // an older revision sees the new batch as a change.
        const std::uint64_t batch = m_state.batch + 1;
        const std::uint64_t revision = m_state.revision;
        m_state = BatchState{};
        m_state.batch = batch;
        m_state.revision = revision;
        m_state.phase = BatchPhase::Starting;
        m_state.files.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            m_state.files[i].input = m_request.files[i].job.szInputPath;
            m_state.files[i].duration = m_request.files[i].job.dDuration;
        }
        // The ticks are kept apart from the request so that SetTicked can change them while the
        // batch runs; TakeNextFile reads a file's tick only when it reaches it.
        m_ticked.assign(n, 0);
        for (std::size_t i = 0; i < n; ++i)
            m_ticked[i] = m_request.files[i].ticked ? 1 : 0;
        m_estimates.assign(n, ProgressEstimate{});
        m_stems.clear();
        m_active.clear();
        m_next = 0;
        m_madeOne = false;
        m_ending = false;
        m_completeAfterStop.reset();
        Touch();
    }
    m_running.store(true);
    m_thread = std::thread([this] {
        ConvertThreadProc(this);
        // Cleared before the last Touch, so a reader woken by it already sees the runner free for
        // another Start.
        m_running.store(false);
        Lock lock(m_mutex);
        Touch();
    });
    return true;
}

void BatchRunner::Stop() {
    Lock lock(m_mutex);
    // Only a running batch is stopped, and only once; later calls change nothing.
    if (!m_state.Running() || m_state.stopRequested)
        return;
    m_state.stopRequested = true;
    if (m_state.phase == BatchPhase::Converting)
        m_state.phase = BatchPhase::Stopping;
    // Each converter under way is told to stop now; files not yet taken see stopRequested in
    // TakeNextFile or Convert.
    for (IFileConverter* converter : m_active)
        converter->Stop();
    Touch();
}

void BatchRunner::Quit() {
    {
        Lock lock(m_mutex);
        if (!m_state.Running())
            return;
        // quitting keeps EndBatch from setting completionDue for this batch.
        m_state.quitting = true;
    }
    Stop();
}

void BatchRunner::SetTicked(int file, bool ticked) {
    Lock lock(m_mutex);
    // An index outside the batch is ignored; a change matters only for a file TakeNextFile has not
    // reached.
    if (file >= 0 && static_cast<std::size_t>(file) < m_ticked.size())
        m_ticked[static_cast<std::size_t>(file)] = ticked ? 1 : 0;
}

BatchState BatchRunner::Snapshot() const {
    Lock lock(m_mutex);
    return m_state;
}

BatchState BatchRunner::WaitForChange(std::uint64_t seen, std::chrono::milliseconds limit) const {
    Lock lock(m_mutex);
    // The predicate is checked first, so a revision already different from seen returns at once;
    // when limit passes, the state is returned even if nothing changed.
    m_changed.wait_for(lock, limit, [&] { return m_state.revision != seen; });
    return m_state;
}

void BatchRunner::Join() {
    if (m_thread.joinable())
        m_thread.join();
}

void BatchRunner::Touch() {
    // Callers hold m_mutex; each change to the published state ends here so that WaitForChange
    // wakes.
    ++m_state.revision;
    m_changed.notify_all();
}

// ---- The batch thread ---------------------------------------------------------

void BatchRunner::RunConversionBatch() {
    // A missing folder or an empty list ends the batch with its reason before any file is touched.
    try {
        if (!IsFolder(m_request.outputFolder)) {
            EndBatch({ReasonCode::OutputFolderMissing, m_request.outputFolder, {}, {}});
            return;
        }
        if (m_request.files.empty()) {
            EndBatch({ReasonCode::NoFiles, {}, {}, {}});
            return;
        }
        std::vector<OutputRenaming> renamings;
        // The stems are set on this thread before any slot starts, so the slots read m_stems
        // without the lock.
        m_stems = OutputStemsFor(m_request, renamings);
        {
            Lock lock(m_mutex);
            for (const OutputRenaming& renaming : renamings) {
                // Each renaming becomes a notice: the input path, the renaming's why in
                // figures[0], and the output name it now gets as detail.
                m_state.notices.push_back(
                    {ReasonCode::OutputRenamed,
                     m_request.files[renaming.file].job.szInputPath,
                     {renaming.why, 0},
                     OutputNameFor(m_request, renaming.file, m_stems[renaming.file])});
            }
        }
        {
            Lock lock(m_mutex);
            if (m_state.phase == BatchPhase::Starting)
                m_state.phase = BatchPhase::Converting;
            Touch();
        }
        // No more slots than files: 3 at once for a list of 2 runs 2 slots, this thread being one
        // of them.
        const int slots = std::min(m_request.filesAtOnce, static_cast<int>(m_request.files.size()));
        std::vector<std::thread> threads;
        for (int i = 1; i < slots; ++i)
            threads.emplace_back([this] { RunSlot(); });
        RunSlot();
        for (std::thread& thread : threads)
            thread.join();
        Lock lock(m_mutex);
        // m_state.reason stays None unless a failure under endAtFirstFailure, a missing converter
        // or an invalid family set it.
        EndBatch(m_state.reason);
    } catch (...) {
        // A batch must never take the program down with it.
        Lock lock(m_mutex);
        EndBatch({ReasonCode::Exception, {}, {}, {}});
    }
}

void BatchRunner::RunSlot() {
    std::unique_ptr<IFileConverter> converter;
    try {
        // A factory that throws is treated like one that gives no converter.
        converter = m_factory();
    } catch (...) {
    }
    if (!converter) {
        Lock lock(m_mutex);
        // Only the first slot left without a converter sets the batch's reason; the other slots
        // end once TakeNextFile sees m_ending.
        if (!m_ending) {
            m_ending = true;
            m_state.reason = {ReasonCode::Exception, {}, {}, {}};
        }
        return;
    }
    while (true) {
        int file = -1;
        {
            Lock lock(m_mutex);
            file = TakeNextFile();
            if (file < 0)
                break;
            // Registered under the same lock that handed it the file, so from here on a Stop or
            // Fail reaches it.
            m_active.push_back(converter.get());
        }
        try {
            Convert(*converter, file);
        } catch (...) {
            Lock lock(m_mutex);
            // An exception from one file fails that file alone; the slot goes on with the next
            // unless the policy ends the batch.
            Fail(file, {ReasonCode::Exception, {}, {}, {}});
        }
        Lock lock(m_mutex);
        std::erase(m_active, converter.get());
    }
    // Destroyed under the lock: a Stop never reaches a converter that is going.
    Lock lock(m_mutex);
    converter.reset();
}

// Called with m_mutex held; files are taken in list order. Each check either hands the file out,
// marks it and moves on, or ends taking for this slot; under endAtFirstFailure a Fail below sets
// m_ending, so the next turn returns -1.
int BatchRunner::TakeNextFile() {
    const int n = static_cast<int>(m_request.files.size());
    while (m_next < n) {
        if (m_ending)
            return -1;
        if (m_state.stopRequested) {
            // The first stop seen records whether any file had been made before it, for EndBatch.
            StopSeen(m_madeOne);
            return -1;
        }
        const int i = m_next++;
        const auto at = static_cast<std::size_t>(i);
        FileState& state = m_state.files[at];
        ConvertJob job = m_request.files[at].job;
        if (m_request.files[at].converted) {
            state.status = FileStatus::Skipped;
            state.earlier = true;
            continue;
        }
        // The input is looked for before its tick: a file that has gone is
        // worth telling about even when it takes no part.
        std::error_code error;
        // The error_code overload does not throw; a path that cannot be checked counts as missing.
        if (!std::filesystem::exists(job.szInputPath, error)) {
            ReportError(EventText::CannotFindFile(job.szInputPath));
            Fail(i, {ReasonCode::InputMissing, job.szInputPath, {}, std::strerror(ENOENT)});
            continue;
        }
        const std::string& stem = m_stems[at];
        if (stem.empty()) {
            ReportError(EventText::CannotConvertFileAtStart(job.szInputPath));
            Fail(i, {ReasonCode::NameTooLong, job.szInputPath, {}, {}});
            continue;
        }
        if (BatchReason why =
                OutputCannotBeMade(m_request.outputFolder, OutputNameFor(m_request, at, stem));
            why) {
            ReportError(EventText::CannotConvertFileAtStart(job.szInputPath));
            TraceWrite((OutputReasonTrace(why) + "\r\n").c_str());
            Fail(i, std::move(why));
            continue;
        }
        // The family belongs to the whole batch, so this ends it at the first file that passed the
        // checks above.
        if (!FormatCatalogue::IsValidFamily(m_request.family)) {
            // Nothing to tell: the batch just ends.
            m_ending = true;
            m_state.reason = {ReasonCode::InvalidFamily, {}, {m_request.family, 0}, {}};
            // Gives the file back so it keeps its status; no failure is counted.
            --m_next;
            return -1;
        }
        if (m_ticked[at] == 0) {
            state.status = FileStatus::Skipped;
            continue;
        }
        std::memcpy(job.szOutputPath, stem.c_str(), stem.size() + 1);
        // An unprobed input has no source size yet, so only its family is set here and Convert
        // fills the rest after probing.
        if (m_request.files[at].probed)
            FillJobFromPanel(m_request.family, m_request.panel, job);
        else
            job.nTargetFamily = m_request.family;
        state.job = job;
        state.status = FileStatus::Running;
        state.progressShown = true;
        state.percent = 0;
        if (m_state.current < 0)
            m_state.current = i;
        m_estimates[at] = ProgressEstimate{};
        Touch();
        return i;
    }
    return -1;
}

// Holds the lock only while reading or writing shared state, so Stop and the progress reports get
// in while the engine works. The converter is in m_active on entry.
void BatchRunner::Convert(IFileConverter& converter, int file) {
    const auto at = static_cast<std::size_t>(file);
    ConvertJob job;
    {
        Lock lock(m_mutex);
        job = m_state.files[at].job;
    }
    if (!m_request.files[at].probed) {
        BatchReason reason;
        const std::string input = job.szInputPath;
        if (!converter.Probe(job, reason)) {
            Lock lock(m_mutex);
            // Its own failure must not stop it a second time.
            std::erase(m_active, &converter);
            if (!reason)
                reason = {ReasonCode::NotMedia, input, {}, {}};
            Fail(file, reason);
            return;
        }
        // What the panel leaves to the input (its own size) is known now.
        FillJobFromPanel(m_request.family, m_request.panel, job);
    }
    {
        Lock lock(m_mutex);
        FileState& state = m_state.files[at];
        state.duration = job.dDuration;
        state.job = job;
        if (m_state.stopRequested) {
            // Stopped before it began: it waits for the next batch.
            state.status = FileStatus::NotStarted;
            StopSeen(m_madeOne);
            Touch();
            return;
        }
        // The estimate learns this file's length and the ticked waiting media after it, for the
        // batch's time left.
        m_estimates[at].StartFile(WallSeconds(), job.dDuration, SecondsOfFilesAfter(file));
        UpdateTimes();
        Touch();
    }

    FileProgress progress(*this, file);
    const ConvertOutcome outcome = converter.Convert(job, progress);

    Lock lock(m_mutex);
    std::erase(m_active, &converter);
    FileState& state = m_state.files[at];
    state.job = job;
    state.output = job.szOutputPath;
    state.command = outcome.command;
    // A file ended early because the batch is ending (a Stop, or another
    // file's failure) is not a whole file.
    const bool stopped = m_state.stopRequested || m_ending;
    // The encoder did not run through: under a stop the file is Stopped and, if no stop was
    // recorded yet, the batch counts as not complete; otherwise it fails with the engine's reason,
    // or ConversionFailed when it gave none.
    if (!outcome.ran) {
        if (stopped) {
            state.status = FileStatus::Stopped;
            state.reason = {ReasonCode::Stopped, state.output, {}, {}};
            ++m_state.stopped;
            StopSeen(false);
        } else {
            ReportError(EventText::CannotConvertFileAtStart(job.szOutputPath));
            BatchReason reason = outcome.reason;
            if (!reason)
                reason = {ReasonCode::ConversionFailed, state.output, {}, {}};
            Fail(file, reason);
        }
        Touch();
        return;
    }
    const bool made = IsMadeFile(state.output);
    // Only a user Stop under stoppedFileCounts lets a stopped file count; a file cut short by
    // another file's failure never does. Example: with output written, the window's policy marks a
    // stopped file Converted, the command line's marks it Stopped.
    const bool counts = !stopped || (m_state.stopRequested && m_request.policy.stoppedFileCounts);
    if (made && counts) {
        state.status = FileStatus::Converted;
        state.inputEnded = outcome.inputEnded;
        ++m_state.converted;
        m_madeOne = true;
        m_estimates[at].FinishFile();
        // The speed of the last converted file is the rate UpdateTimes uses when no running file
        // has a known estimate.
        m_learntSpeed = m_estimates[at].Speed();
    } else if (stopped) {
        state.status = FileStatus::Stopped;
        state.reason = {ReasonCode::Stopped, state.output, {}, {}};
        ++m_state.stopped;
    } else {
        ReportError(EventText::CannotConvertFile(job.szOutputPath));
        Fail(file, {ReasonCode::OutputMissing, state.output, {}, {}});
    }
    // A stop that met a file which ran marks the batch complete, unless an earlier stop already
    // decided.
    if (stopped)
        StopSeen(true);
    UpdateTimes();
    Touch();
}

// Called with m_mutex held. Every failure is counted; only the first under endAtFirstFailure ends
// the batch, sets its reason and stops the converters under way, so a later failure cannot replace
// the reason.
void BatchRunner::Fail(int file, BatchReason reason) {
    FileState& state = m_state.files[static_cast<std::size_t>(file)];
    state.status = FileStatus::Failed;
    state.reason = reason;
    ++m_state.failed;
    if (m_request.policy.endAtFirstFailure && !m_ending) {
        m_ending = true;
        m_state.reason = std::move(reason);
        // The others under way end with it.
        for (IFileConverter* converter : m_active)
            converter->Stop();
    }
    Touch();
}

void BatchRunner::StopSeen(bool complete) {
    // Only the first call counts; later ones keep its answer.
    if (!m_completeAfterStop)
        m_completeAfterStop = complete;
}

void BatchRunner::EndBatch(BatchReason reason) {
    Lock lock(m_mutex);
    m_state.reason = std::move(reason);
    for (FileState& file : m_state.files) {
        if (file.status == FileStatus::Waiting)
            file.status = FileStatus::NotStarted;
    }
    // A batch completes when it ends with no reason; after a Stop, the first StopSeen decides, or
    // whether any file was made if none recorded it. Example: a Stop between files after one
    // converted gives complete, since TakeNextFile passed m_madeOne as true.
    bool complete = !m_state.reason;
    if (m_state.stopRequested && complete)
        complete = m_completeAfterStop.value_or(m_madeOne);
    m_state.completionDue = complete && !m_state.quitting;
    m_state.phase = BatchPhase::Ended;
    m_state.current = -1;
    m_state.batchSecondsLeft = -1;
    Touch();
}

// ---- Times --------------------------------------------------------------------

double BatchRunner::SecondsOfFilesAfter(int file) const {
    // Sums later files still Waiting, ticked and not converted before: later files of 60 s, 90 s
    // and an unticked 120 s give 150.
    double after = 0;
    for (std::size_t i = static_cast<std::size_t>(file) + 1; i < m_request.files.size(); ++i) {
        if (m_state.files[i].status == FileStatus::Waiting && m_ticked[i] != 0 &&
            !m_request.files[i].converted)
            after += m_request.files[i].job.dDuration;
    }
    return after;
}

void BatchRunner::UpdateTimes() {
    // The files under way each have their estimate; those still waiting are
    // reckoned at the speed learnt so far, shared among the slots.
    double running = 0;
    // The last running file with a known estimate sets the speed; with none, the speed learnt from
    // the last converted file stays.
    double speed = m_learntSpeed;
    int current = -1;
    for (std::size_t i = 0; i < m_state.files.size(); ++i) {
        FileState& state = m_state.files[i];
        if (state.status != FileStatus::Running)
            continue;
        const ProgressEstimate& estimate = m_estimates[i];
        state.speed = estimate.Known() ? estimate.Speed() : 0;
        state.secondsLeft = estimate.Known() ? estimate.FileSecondsLeft() : -1;
        if (estimate.Known())
            speed = estimate.Speed();
        // The longest time left among the files under way, since they run side by side.
        running = std::max(running, estimate.FileSecondsLeft());
        if (current < 0)
            current = static_cast<int>(i);
    }
    m_state.current = current;
    // No speed yet means no batch estimate; -1 marks it unknown.
    if (speed <= 0) {
        m_state.batchSecondsLeft = -1;
        return;
    }
    double waiting = 0;
    int waitingFiles = 0;
    for (std::size_t i = 0; i < m_state.files.size(); ++i) {
        if (m_state.files[i].status == FileStatus::Waiting && m_ticked[i] != 0 &&
            !m_request.files[i].converted) {
            waiting += m_request.files[i].job.dDuration;
            ++waitingFiles;
        }
    }
    // Waiting files share the slots, but never more slots than waiting files plus one. Example: 30
    // s left on the running files, 600 s of waiting media, speed 2 and 2 slots give 30 + 600 / 2 /
    // 2 = 180 s.
    const int slots = std::max(1, std::min(m_request.filesAtOnce, 1 + waitingFiles));
    m_state.batchSecondsLeft =
        running + waiting / std::max(speed, ProgressEstimate::kSpeedFloor) / slots;
}
