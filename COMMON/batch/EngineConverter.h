#pragma once

#include "EngineSeams.h"
#include "FileConverter.h"

#include <atomic>

class CPelcorMediaCntl;

// Converts in this process through the media controller's engine, one file at
// a time (the engine has one encoder runner). The engine's reports and
// progress go to the runner while the converter lives.
class EngineConverter final : public IFileConverter, private IShell, private IProgressList {
public:
    // The controller must outlive the converter and have its engine.
    explicit EngineConverter(CPelcorMediaCntl& mediaCntl);
    ~EngineConverter() override;

    bool Probe(ConvertJob& job, BatchReason& reason) override;
    ConvertOutcome Convert(ConvertJob& job, IConversionProgress& progress) override;
    void Stop() override;

private:
    void Report(const BatchReason& reason) override;
    int SetCellProgress(int row, int column, int percent) override;
    void OnProgressRecord(int row, const ProgressRecord& record) override;

    CPelcorMediaCntl& m_mediaCntl;
    // Set for the time of a conversion; a Stop on another thread may report
    // through it.
    std::atomic<IConversionProgress*> m_progress{nullptr};
};
