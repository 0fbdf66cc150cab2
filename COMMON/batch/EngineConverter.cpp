/*
 * Adapts the media controller's engine to IFileConverter. The constructor registers the converter
 * as the controller's shell and the destructor removes it, so engine reports reach it only while
 * it lives. Convert publishes the runner's progress sink in m_progress for the length of
 * bDoConvert; the engine's callbacks (Report, SetCellProgress, OnProgressRecord) forward through
 * that pointer and drop anything that comes while it is null. After the run, the ffmpeg encoder's
 * command line and result report fill in the outcome.
 */
#include "EngineConverter.h"

#include "CommandLine.h"
#include "FfmpegEncoder.h"
#include "MediaInspector.h"
#include "PelcorMediaCntl.h"

#include <algorithm>

EngineConverter::EngineConverter(CPelcorMediaCntl& mediaCntl) : m_mediaCntl(mediaCntl) {
    // A Stop the engine kept from the last batch must not end this one's
    // first file.
    m_mediaCntl.ForgetStop();
    m_mediaCntl.SetShell(this);
}

EngineConverter::~EngineConverter() {
    m_mediaCntl.SetShell(nullptr);
}

bool EngineConverter::Probe(ConvertJob& job, BatchReason& reason) {
    // Only a return of 1 counts as readable; any other value turns into a reason, SpecialFile for
    // folders, pipes or devices and NotMedia otherwise.
    if (m_mediaCntl.GetMediaFileContent(job.szInputPath, &job) == 1)
        return true;
    reason = {IsSpecialFile(job.szInputPath) ? ReasonCode::SpecialFile : ReasonCode::NotMedia,
              job.szInputPath,
              {},
              {}};
    return false;
}

ConvertOutcome EngineConverter::Convert(ConvertJob& job, IConversionProgress& progress) {
    m_progress.store(&progress);
    ConvertOutcome outcome;
    outcome.ran = m_mediaCntl.bDoConvert(&job, this) == 1;
    // Cleared before the outcome is built, so a late engine callback or a Stop's notice after this
    // point is dropped rather than sent to a sink the runner may have let go.
    m_progress.store(nullptr);
    // Only a CFfmpegEncoder engine supplies the command, the input-ended figures and the failure
    // reasons; with any other engine the outcome carries only ran.
    if (const auto* engine = dynamic_cast<const CFfmpegEncoder*>(m_mediaCntl.Engine())) {
        outcome.command = CommandLineForLog(engine->CommandLine());
        const auto& report = engine->LastResultReport();
        if (report && report->kind == ResultReport::Kind::InputEndedEarly)
            outcome.inputEnded = {report->readSeconds, report->declaredSeconds};
        const auto ms = [](double seconds) {
            // Rounds to the nearest millisecond and clamps to int's range: 12.3456 s gives 12346,
            // and a negative value gives 0.
            return static_cast<int>(std::clamp(seconds * 1000 + 0.5, 0.0, 2147483647.0));
        };
        // A failed result check takes precedence over the engine's own cause; when neither
        // applies, the reason stays None.
        if (!outcome.ran && report && report->kind == ResultReport::Kind::Failed)
            outcome.reason = {ReasonCode::ResultCheckFailed,
                              job.szOutputPath,
                              {ms(report->outputSeconds), ms(report->readSeconds)},
                              report->what};
        else if (!outcome.ran && !engine->LastCause().empty())
            outcome.reason = {
                ReasonCode::ConversionFailed, job.szOutputPath, {}, engine->LastCause()};
    }
    return outcome;
}

void EngineConverter::Stop() {
    m_mediaCntl.StopConvert();
}

void EngineConverter::Report(const BatchReason& reason) {
    if (IConversionProgress* progress = m_progress.load())
        progress->Notice(reason);
}

int EngineConverter::SetCellProgress(int, int column, int percent) {
    if (IConversionProgress* progress = m_progress.load(); column == kProgressColumn && progress)
        progress->Percent(percent);
    // Answers 1 for every call; only the progress column's percent is forwarded.
    return 1;
}

void EngineConverter::OnProgressRecord(int, const ProgressRecord& record) {
    if (IConversionProgress* progress = m_progress.load())
        progress->Record(record);
}
