/*
 * Queues the chosen paths and adds them to the media list one at a time. Add locks the given
 * widgets and calls AddNextFile, which checks the list's room and the path's length and then
 * probes the file through m_mediaCntl on a new std::thread. The outcome comes back to the
 * interface thread as a queued call to OnFileProbed, which appends the row or handles the failure
 * and then calls AddNextFile again, so at most one probe runs at once. Every run ends in
 * EndAdding, which gives back the widgets' states and the focus and names any files left out. The
 * event filter turns drops on the chosen widget into a deferred Add with Source::Outside.
 */
#include "FileAdder.h"

#include "AppPrompts.h"
#include "MediaFiles.h"
#include "MediaInspector.h"
#include "PelcorMediaCntl.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstring>
#include <stdexcept>
#include <utility>

CFileAdder::CFileAdder(Window window, IAppPrompts& prompts, CMediaFiles& files,
                       CPelcorMediaCntl& mediaCntl)
    : QObject(window.owner), m_window(std::move(window)), m_prompts(prompts), m_files(files),
      m_mediaCntl(mediaCntl) {}

CFileAdder::~CFileAdder() {
    if (m_probeThread.joinable())
        m_probeThread.join();
}

void CFileAdder::Add(const QStringList& paths, Source source) {
    // A second Add while one is running is ignored rather than queued, and an empty selection
    // changes nothing.
    if (m_adding || paths.isEmpty())
        return;
    m_window.owner->repaint();
    m_queue = paths;
    m_source = source;
    m_leftOut.clear();
    m_adding = true;
    m_cancelled = false;
    // Probing a file can take a while (a still picture needs the encoder
    // tool); the window stays usable meanwhile, but nothing that reads or
    // changes the list may start until the selection is in. Disabling the
    // focused button moves the focus on; a keyboard user expects it back.
    m_focusBefore = m_window.owner->focusWidget();
    // m_wasEnabled matches lockedWhileAdding index for index, and EndAdding relies on that order.
    // A widget that was already disabled therefore stays disabled afterwards.
    m_wasEnabled.clear();
    for (QWidget* widget : m_window.lockedWhileAdding) {
        m_wasEnabled.push_back(widget->isEnabled());
        widget->setEnabled(false);
    }
    AddNextFile();
}

void CFileAdder::Cancel() {
    // This is set before EndAdding so that the notice naming the files left out is not shown.
    m_cancelled = true;
    EndAdding();
    // The probe in flight uses the engine, which may go next; it never
    // waits for this thread, and its answer is dropped.
    if (m_probeThread.joinable())
        m_probeThread.join();
}

void CFileAdder::EndAdding() {
    // The queue is emptied even when no run is active, so nothing left over can be probed after a
    // stop.
    m_queue.clear();
    if (!m_adding)
        return;
    // m_leftOut is only filled for Source::Outside runs, so a Dialog run never shows this notice.
    if (!m_leftOut.isEmpty() && !m_cancelled)
        Tell("These files could not be added:\n" + m_leftOut.join('\n'));
    m_leftOut.clear();
    m_adding = false;
    for (std::size_t i = 0; i < m_window.lockedWhileAdding.size(); ++i)
        m_window.lockedWhileAdding[i]->setEnabled(m_wasEnabled[i]);
    // m_focusBefore is a QPointer, so a widget deleted during the run reads as null here and is
    // skipped.
    if (m_focusBefore != nullptr && m_focusBefore->isEnabled())
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    m_focusBefore = nullptr;
}

void CFileAdder::Tell(const QString& text) {
    m_prompts.ShowMessage(m_window.owner, text, "Info", MessageIcon::Information);
}

void CFileAdder::AddNextFile() {
    while (!m_queue.isEmpty()) {
        const QString path = m_queue.takeFirst();
        // Room is checked before each file. With 28 entries and 5 paths, two are added, and the
        // third triggers the notice and ends the run.
        if (m_files.Full()) {
            Tell(QString("The list holds at most %1 media files; the rest of the selection was "
                         "not added.")
                     .arg(kMaxMediaEntries));
            EndAdding();
            return;
        }
        const QByteArray utf8 = path.toUtf8();
        // A path that is too long gets a notice of its own and is skipped unprobed; the loop goes
        // on to the next path.
        if (static_cast<std::size_t>(utf8.size()) > kMaxJobPath) {
            Tell(QString("The path of this media file is too long to convert:\n%1").arg(path));
            continue;
        }
        // AddNextFile runs again only after OnFileProbed, so the previous thread has already
        // posted its answer and is at most finishing.
        if (m_probeThread.joinable())
            m_probeThread.join(); // the last probe, already answered
        try {
            // path and utf8 are captured by value because the loop's locals go out of scope. job
            // is filled on the probing thread only and copied into the queued call.
            m_probeThread = std::thread([this, path, utf8] {
                ConvertJob job;
                ResetJob(job);
                // The outcome stays Raised when GetMediaFileContent throws. Only a return value of
                // 1 counts as probed.
                ProbeOutcome outcome = ProbeOutcome::Raised;
                try {
                    outcome = m_mediaCntl.GetMediaFileContent(utf8.constData(), &job) == 1
                                  ? ProbeOutcome::Probed
                                  : ProbeOutcome::Failed;
                } catch (...) {
                }
                // The answer goes to the interface thread; it is dropped with
                // the adder if that has gone.
                QMetaObject::invokeMethod(
                    this, [this, path, outcome, job] { OnFileProbed(path, outcome, job); },
                    Qt::QueuedConnection);
            });
        } catch (...) {
            // If no thread can be started, this is handled at once as a raised probe.
            OnFileProbed(path, ProbeOutcome::Raised, ConvertJob{});
        }
        // Only one probe is started per call; the loop continues through OnFileProbed.
        return;
    }
    EndAdding();
}

void CFileAdder::OnFileProbed(const QString& path, ProbeOutcome outcome, const ConvertJob& job) {
    // An answer that arrives after adding has ended is dropped.
    if (!m_adding)
        return;
    if (m_cancelled) {
        EndAdding();
        return;
    }
    try {
        // Raised is routed into the catch below, like any other exception: the codec notice
        // appears, the whole list is cleared and adding ends.
        if (outcome == ProbeOutcome::Raised)
            throw std::runtime_error("probing raised an exception");
        // A failed file from outside is recorded with its reason, and the run goes on.
        if (outcome == ProbeOutcome::Failed && m_source == Source::Outside) {
            m_leftOut << QString("%1 (%2)").arg(path, WhyLeftOut(path));
            AddNextFile();
            return;
        }
        if (outcome == ProbeOutcome::Failed) {
            // From the dialog, a folder, pipe or device is skipped with its own notice. Any other
            // failure stops the whole run with the codec notice.
            if (IsSpecialFile(path.toStdString())) {
                Tell(QString("Only regular files can be converted; this is a folder, a pipe or a "
                             "device:\n%1")
                         .arg(path));
                AddNextFile();
                return;
            }
            m_prompts.ShowCodecNotice(m_window.owner);
            EndAdding();
            return;
        }
        // Room and path length were checked before probing, so -1 here mostly means the list
        // refused the row.
        if (m_files.Append(path, job) < 0) {
            Tell("There are not Media file.");
            EndAdding();
            return;
        }
        m_window.fileAdded();
        m_window.owner->repaint();
    } catch (...) {
        m_prompts.ShowCodecNotice(m_window.owner);
        m_files.Clear();
        EndAdding();
        return;
    }
    AddNextFile();
}

QString CFileAdder::WhyLeftOut(const QString& path) {
    const QFileInfo file(path);
    // The checks run in this order. A folder therefore exists and reads as "a folder, a pipe or a
    // device", and a file only reads as "unreadable" when it is present.
    if (!file.exists())
        return "missing";
    if (IsSpecialFile(path.toStdString()))
        return "a folder, a pipe or a device";
    if (!file.isReadable())
        return "unreadable";
    return "not a video or picture the encoder can read";
}

// ---- Drops --------------------------------------------------------------------

void CFileAdder::AcceptDropsOn(QWidget* target, std::function<bool()> canAdd) {
    m_dropTarget = target;
    m_canAdd = std::move(canAdd);
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

QStringList CFileAdder::DroppedFiles(const QMimeData* data) {
    QStringList files;
    if (data == nullptr || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

bool CFileAdder::eventFilter(QObject* watched, QEvent* event) {
    // Events for any object other than the drop target pass through untouched.
    if (watched != m_dropTarget)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        // The files are read on DragEnter only, and DragMove reuses them. m_canAdd is still asked
        // on every move, so acceptance follows changes during the drag.
        if (event->type() == QEvent::DragEnter)
            m_dragged = DroppedFiles(drag->mimeData());
        if (m_canAdd() && !m_dragged.isEmpty()) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        // Drag events for the target are consumed whether or not they were accepted.
        return true;
    }
    case QEvent::DragLeave:
        m_dragged.clear();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        QStringList files = DroppedFiles(drop->mimeData());
        // Some drag sources on X11 no longer hand their data over once the
        // button is released; the list they offered on entering stands.
        if (files.isEmpty())
            files = std::exchange(m_dragged, {});
        // Cleared in either case, so the next drag starts with nothing left over.
        m_dragged.clear();
        if (!m_canAdd() || files.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The notices Add may show must not hold up the drag source, which
        // waits for the drop to finish.
        QTimer::singleShot(0, this, [this, files] {
            // Asked again when the deferred call runs, because the state can change between the
            // drop and this call.
            if (m_canAdd())
                Add(files, Source::Outside);
        });
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
