#include "ConversionBatch.h"

#include "AppPrompts.h"
#include "BatchRules.h"
#include "BatchView.h"
#include "Diagnostics.h"
#include "FormatCatalogue.h"
#include "ScopeGuard.h"

#include <QFileInfo>

#include <filesystem>
#include <system_error>
#include <utility>

namespace {

bool IsNonEmptyFile(const char* path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return !error && size > 0;
}

} // namespace

CConversionBatch::CConversionBatch(IBatchView& view, IAppPrompts& prompts,
                                   CPelcorMediaCntl& mediaCntl,
                                   std::span<MediaEntry, kMaxMediaEntries> entries)
    : m_view(view), m_prompts(prompts), m_mediaCntl(mediaCntl), m_entries(entries) {}

CConversionBatch::~CConversionBatch() {
    Join();
}

void CConversionBatch::Start() {
    // Every Stop of the last batch ran before this, on this thread, also one
    // that came after it had cleared its flags.
    m_bStopRequested.store(0);
    m_mediaCntl.ForgetStop();
    m_running.store(true);
    m_thread = std::thread([this] {
        ConvertThreadProc(this);
        m_running.store(false);
    });
}

void CConversionBatch::Stop() {
    // A batch that is still starting (checking the folder and the list) has
    // not set m_bConverting yet; its Stop counts all the same.
    if (m_bConverting.load() != 1 && !IsRunning())
        return;
    RequestStop();
    m_mediaCntl.StopConvert();
}

void CConversionBatch::Quit() {
    m_bQuitting.store(1);
    if (IsRunning()) {
        RequestStop();
        m_mediaCntl.StopConvert();
    }
}

void CConversionBatch::RequestStop() {
    m_bStopRequested.store(1);
    m_bConverting.store(0);
}

void CConversionBatch::Join() {
    if (m_thread.joinable())
        m_thread.join();
}

void CConversionBatch::RunConversionBatch() {
    try {
        RunBatch();
    } catch (...) {
        // A batch must never take the program down with it.
        m_view.ShowProblemReport();
        EndBatch();
    }
}

void CConversionBatch::EndBatch() {
    // Told once: a batch that ends through an exception comes here twice.
    m_view.BatchEnded(std::exchange(m_nConverted, 0), std::exchange(m_nFailed, 0),
                      m_bQuitting.load() != 1);
    m_view.EnableBatchControls(true);
    m_bConverting.store(0);
    m_bStopRequested.store(0);
}

int CConversionBatch::FailBatch(const QString& text, const QString& caption) {
    m_view.ShowMessage(text, caption, MessageIcon::Information);
    return 0;
}

int CConversionBatch::RunBatch() {
    // However the batch ends, the window is usable again afterwards; only an
    // accepted power-off leaves it locked.
    ScopeGuard ended([this] {
        try {
            EndBatch();
        } catch (...) {
            // Unwinding already; the batch thread's own catch ends it again.
        }
    });
    m_nConverted = 0;
    m_nFailed = 0;
    const QString outputDir = m_view.OutputFolder();
    if (outputDir.isEmpty() || !QFileInfo(outputDir).isDir())
        return FailBatch("Destination Folder not exist!!!", kProductTitle);
    const int n = m_view.RowCount();
    if (n < 1)
        return FailBatch("Please add media file ....", "Info");
    m_bConverting.store(1);
    const std::string folder = outputDir.toStdString();

    // A Stop before any file of this batch was done ends it without the
    // completion actions: there is nothing to announce.
    bool convertedOne = false;
    try {
        for (int i = 0; i < n; ++i) {
            // A stop between two files ends the batch before the next one starts.
            if (m_bStopRequested.load() == 1) {
                if (convertedOne)
                    break;
                return 0;
            }
            MediaEntry& entry = m_entries[static_cast<std::size_t>(i)];
            if (entry.bConverted)
                continue;
            m_view.SelectRow(i);
            ConvertJob& job = entry.job;
            if (!std::filesystem::exists(job.szInputPath)) {
                ++m_nFailed;
                ReportError(EventText::CannotFindFile(job.szInputPath));
                return FailBatch(" There is a internal error !Please restart the apllication to "
                                 "try again! ",
                                 "Info");
            }
            if (!BuildOutputStem(folder, job)) {
                ++m_nFailed;
                ReportError(EventText::CannotConvertFileAtStart(job.szInputPath));
                m_view.ShowProblemReport();
                return 0;
            }
            FillJobFromPanel(m_view.ReadPanel(), job);
            const int family = m_view.TargetFamily();
            if (!FormatCatalogue::IsValidFamily(family))
                return 0;
            job.nTargetFamily = family;
            if (!m_view.IsRowChecked(i))
                continue;
            m_view.StartRowProgress(i);
            if (m_bStopRequested.load() == 1) {
                if (convertedOne)
                    break;
                return 0;
            }
            m_mediaCntl.m_nCurrentRow = i;
            if (m_mediaCntl.bDoConvert(&job, &m_view.Progress()) != 1) {
                if (m_bStopRequested.load() != 1) {
                    ++m_nFailed;
                    ReportError(EventText::CannotConvertFileAtStart(job.szOutputPath));
                    m_view.ShowProblemReport();
                }
                return 0;
            }
            // Only a file that is really there counts as converted, so a
            // refused or failed file is tried again by the next batch.
            const bool produced = IsNonEmptyFile(job.szOutputPath);
            if (produced) {
                m_view.MarkRowConverted(i);
                entry.bConverted = 1;
                convertedOne = true;
                ++m_nConverted;
            }
            if (m_bStopRequested.load() == 1)
                break;
            if (!produced) {
                ++m_nFailed;
                ReportError(EventText::CannotConvertFile(job.szOutputPath));
                m_view.ShowProblemReport();
                return 0;
            }
        }
    } catch (...) {
        m_view.ShowProblemReport();
        return 0;
    }

    // A program that is being ended neither shuts the machine down, nor opens
    // folders, nor waits for a message to be read.
    if (m_bQuitting.load() == 1)
        return 1;
    if (m_view.ShutDownWhenDone()) {
        m_bConverting.store(0);
        m_bStopRequested.store(0);
        // The machine is going down: the controls stay locked. When the
        // system refuses, the window is left usable rather than locked.
        if (m_prompts.PowerOff())
            ended.Dismiss();
        return 1;
    }
    if (m_view.OpenFolderWhenDone())
        m_view.OpenOutputFolder(outputDir);
    m_view.ShowMessage(" Media file has been generated.", "Info", MessageIcon::Information);
    return 1;
}
