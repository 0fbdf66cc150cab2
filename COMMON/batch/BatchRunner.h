#pragma once

#include "BatchRequest.h"
#include "BatchState.h"
#include "FileConverter.h"
#include "PelcorMediaCntl.h"
#include "ProgressEstimate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Runs batches: the order of the files, their start, Stop, Quit and how many
// convert at once. It publishes its state (Snapshot) and never calls into a
// front end; front ends read the state and show it.
//
// Each batch runs on a thread of its own (ConvertThreadProc) and each file on
// one of filesAtOnce slot threads; the jobs are frozen when the batch starts,
// so nothing a front end changes afterwards reaches them, except which files
// are ticked (SetTicked), which the runner reads when it reaches a file.
class BatchRunner final : private IConversionBatch {
public:
    explicit BatchRunner(ConverterFactory factory);
    // Quits a batch under way and waits for its threads.
    ~BatchRunner() override;
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;

    // Starts a batch; false while the last one still runs.
    bool Start(BatchRequest request);
    // The user's Stop: the files under way end (keeping what they wrote), no
    // further file starts. Nothing happens while no batch runs.
    void Stop();
    // The program is ending: as Stop, and the batch skips its completion.
    void Quit();
    // From the front end, while the batch runs: whether a file takes part.
    void SetTicked(int file, bool ticked);

    bool Running() const { return m_running.load(); }
    BatchState Snapshot() const;
    // Waits until the state has moved past revision seen, or limit has
    // passed; answers the state then.
    BatchState WaitForChange(std::uint64_t seen, std::chrono::milliseconds limit) const;
    // Waits for the last batch's thread, which must have ended or be ending.
    void Join();

private:
    class FileProgress;

    void RunConversionBatch() override;
    void RunSlot();
    // Under the lock: the next file to convert, -1 when there is none. Files
    // on the way that fail their checks are recorded as it goes.
    int TakeNextFile();
    void Convert(IFileConverter& converter, int file);
    // Under the lock, from here on.
    void Fail(int file, BatchReason reason);
    void StopSeen(bool complete);
    void EndBatch(BatchReason reason);
    void Touch();
    void UpdateTimes();

    double SecondsOfFilesAfter(int file) const;

    ConverterFactory m_factory;
    BatchRequest m_request;
    std::vector<std::string> m_stems;
    std::vector<char> m_ticked;

    // Recursive: a converter's Stop, called under it, may report a notice.
    mutable std::recursive_mutex m_mutex;
    mutable std::condition_variable_any m_changed;
    BatchState m_state;
    std::vector<IFileConverter*> m_active;
    std::vector<ProgressEstimate> m_estimates;
    int m_next = 0;
    bool m_madeOne = false;
    bool m_ending = false;
    // Set where a stop ended the batch: whether the completion actions run.
    std::optional<bool> m_completeAfterStop;
    double m_learntSpeed = 0;

    std::atomic<bool> m_running{false};
    std::thread m_thread;
};
