/*
 * Wraps one encoder engine behind the control's entry points: CreateEngine makes it, the codec,
 * probe, convert and stop calls forward to it, and ReleaseEngine ends it. Each forwarder answers 0
 * or does nothing while no engine exists; exceptions during conversion and stop are caught here
 * and logged. ConvertThreadProc runs a whole batch with a power-save guard held.
 */
#include "PelcorMediaCntl.h"

#include "Diagnostics.h"
#include "FfmpegEncoder.h"
#include "PowerSaveGuard.h"

#include <new>

namespace {
// Names this module in the event texts reported below.
constexpr char kModuleName[] = "COMMON/CPelcorMediaCntl";
// The line numbers these entries have always carried; tools that read the
// log match on them.
constexpr int kPointerIsNullLine = 145;
constexpr int kConvertExceptionLine = 416;
} // namespace

CPelcorMediaCntl::~CPelcorMediaCntl() = default;

int CPelcorMediaCntl::CreateEngine(int type) {
    if (type != ENGINE_FFMPEG)
        return 0;
    try {
        // The engine reaches the user through m_relay; if construction throws, m_pEngine keeps
        // whatever it held and the call answers 0.
        m_pEngine = std::make_unique<CFfmpegEncoder>(&m_relay);
    } catch (...) {
        return 0;
    }
    return 1;
}

int CPelcorMediaCntl::GetCodecCount(int list, int* count) {
    return m_pEngine ? m_pEngine->GetCodecCount(list, count) : 0;
}

int CPelcorMediaCntl::GetCodecName(int list, int index, char* text) {
    return m_pEngine ? m_pEngine->GetCodecName(list, index, text) : 0;
}

int CPelcorMediaCntl::GetMediaFileContent(const char* path, ConvertJob* job) {
    if (path == nullptr || path[0] == '\0' || job == nullptr || !m_pEngine)
        return 0;
    return m_pEngine->bGetMediaFileContent(path, job);
}

int CPelcorMediaCntl::bDoConvert(ConvertJob* job, IProgressList* list) {
    // Missing arguments are logged; a missing engine below is not.
    if (job == nullptr || list == nullptr) {
        ReportError(EventText::PointerIsNull(kModuleName, kPointerIsNullLine));
        return 0;
    }
    if (!m_pEngine)
        return 0;
    try {
        // A refused job runs no encoder; the batch notices the missing file.
        if (m_pEngine->PrepareConversion(job) != 1)
            return 1;
        // The progress list and row are set before the run, so its first report lands on the
        // current row.
        m_pEngine->SetProgressList(list);
        m_pEngine->SetProgressRow(m_nCurrentRow);
        return m_pEngine->RunConversion(job->szOutputPath, job->nTargetFamily);
    } catch (...) {
        ReportError(EventText::DoConvertException(kModuleName, kConvertExceptionLine));
        ReportError("");
        // Puts this row's progress cell back to 0 after a run that threw.
        list->SetCellProgress(m_nCurrentRow, kProgressColumn, 0);
        return 0;
    }
}

void CPelcorMediaCntl::StopConvert() {
    if (!m_pEngine)
        return;
    try {
        m_pEngine->StopConversion();
    } catch (...) {
        // An exception from the stop is reported through the relay instead of reaching the caller.
        m_relay.Report({ReasonCode::StopRaised, {}, {}, {}});
    }
}

void CPelcorMediaCntl::ForgetStop() {
    if (m_pEngine)
        m_pEngine->ForgetStop();
}

int CPelcorMediaCntl::ReleaseEngine() {
    if (m_pEngine) {
        // Release is called before the engine is destroyed; the function answers 1 even when there
        // was no engine.
        m_pEngine->Release();
        m_pEngine.reset();
    }
    return 1;
}

int ConvertThreadProc(IConversionBatch* batch) {
    if (batch == nullptr)
        return 0;
    // The guard lives until this function returns, covering the whole batch; only an allocation
    // failure is tolerated, and any other exception from its construction is not caught here.
    std::unique_ptr<PowerSaveGuard> guard;
    try {
        guard = std::make_unique<PowerSaveGuard>();
    } catch (const std::bad_alloc&) {
        // Without a guard the batch still runs; the screen may just blank.
    }
    batch->RunConversionBatch();
    return 1;
}
