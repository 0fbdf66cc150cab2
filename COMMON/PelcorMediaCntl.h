#pragma once

#include "EngineSeams.h"
#include "VideoEncoder.h"

#include <atomic>
#include <memory>

inline constexpr int ENGINE_FFMPEG = 3;

// The media controller.
// The main window's only door to the engine: creates it, forwards the
// catalogue and probing calls, runs one conversion with its error trapping,
// and passes on the user's Stop.
class CPelcorMediaCntl {
public:
    CPelcorMediaCntl() = default;
    virtual ~CPelcorMediaCntl();
    CPelcorMediaCntl(const CPelcorMediaCntl&) = delete;
    CPelcorMediaCntl& operator=(const CPelcorMediaCntl&) = delete;

    // What the engine reports goes to shell from now on (null: nowhere). May
    // change while the engine lives: whoever runs a conversion takes its
    // reports for that time.
    void SetShell(IShell* shell) { m_relay.target.store(shell); }

    int CreateEngine(int type);
    // For tests and other engines: takes ownership.
    void AdoptEngine(std::unique_ptr<CVideoEncoder> engine) { m_pEngine = std::move(engine); }
    CVideoEncoder* Engine() const { return m_pEngine.get(); }

    int GetCodecCount(int list, int* count);
    int GetCodecName(int list, int index, char* text);
    int GetMediaFileContent(const char* path, ConvertJob* job);
    int bDoConvert(ConvertJob* job, IProgressList* list);
    void StopConvert();
    // A new batch begins: a Stop the engine still holds from the last one
    // must not end its first file.
    void ForgetStop();
    int ReleaseEngine();

    // Row of the media list being converted; set by the batch before bDoConvert.
    int m_nCurrentRow = 0;

private:
    // Hands the engine's reports on to the shell of the moment.
    struct ShellRelay final : IShell {
        void Report(const BatchReason& reason) override {
            if (IShell* shell = target.load())
                shell->Report(reason);
        }
        std::atomic<IShell*> target{nullptr};
    };

    ShellRelay m_relay;
    std::unique_ptr<CVideoEncoder> m_pEngine;
};

// The batch a conversion thread runs: the batch runner implements it.
class IConversionBatch {
public:
    virtual ~IConversionBatch() = default;
    virtual void RunConversionBatch() = 0;
};

// Body of the conversion thread: runs the batch with the screen kept awake
// and restores the screen's time-outs afterwards. Answers 0 without a batch.
int ConvertThreadProc(IConversionBatch* batch);
