#pragma once

#include "MediaEntry.h"
#include "PelcorMediaCntl.h"

#include <QString>

#include <atomic>
#include <span>
#include <thread>

class IAppPrompts;
class IBatchView;

// The conversion batch: converts the checked files of the media list one
// after another on a thread of its own, owns that thread and the flags that
// stop it, and reaches the window only through its view.
class CConversionBatch : public IConversionBatch {
public:
    // Everything given must outlive the batch; entries are the list's files.
    CConversionBatch(IBatchView& view, IAppPrompts& prompts, CPelcorMediaCntl& mediaCntl,
                     std::span<MediaEntry, kMaxMediaEntries> entries);
    // Waits for a batch thread that has ended; stopping it is the owner's.
    ~CConversionBatch() override;

    // Starts a batch on its thread; the window's controls are already locked.
    void Start();
    // Stop as the user asks for it: the file under way ends and the batch
    // after it.
    void Stop();
    // The program is ending: a batch under way is stopped and skips its
    // completion actions.
    void Quit();
    // Sets the stop flags without reaching the engine.
    void RequestStop();
    bool IsRunning() const { return m_running.load(); }
    // Waits for the last batch's thread, which must have ended or be ending.
    void Join();

    // Runs on the batch thread.
    void RunConversionBatch() override;
    int RunBatch();

private:
    void EndBatch();
    int FailBatch(const QString& text, const QString& caption);

    IBatchView& m_view;
    IAppPrompts& m_prompts;
    CPelcorMediaCntl& m_mediaCntl;
    std::span<MediaEntry, kMaxMediaEntries> m_entries;

    // Written by Stop on the interface thread, read by the batch.
    std::atomic<int> m_bStopRequested{0};
    std::atomic<int> m_bConverting{0};
    // The program is ending: a stopped batch ends without its completion actions.
    std::atomic<int> m_bQuitting{0};
    std::atomic<bool> m_running{false};
    // This batch's files so far; the batch thread's alone.
    int m_nConverted = 0;
    int m_nFailed = 0;
    std::thread m_thread;
};
