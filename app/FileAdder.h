#pragma once

#include "ConvertJob.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <thread>
#include <vector>

class CMediaFiles;
class CPelcorMediaCntl;
class IAppPrompts;
class QMimeData;
class QWidget;

// Adds files to the list the way Add does: each probed on a short-lived
// thread of its own, one after another, its row made on the interface thread
// when the answer comes back, with Add's notices and limits. The file
// dialog, the command line and files dropped on the list all come through
// here.
class CFileAdder : public QObject {
    Q_OBJECT
public:
    // What the adder switches while it works: the buttons that must not be
    // used meanwhile, and a call that makes the settings usable once a file
    // is in. Everything given must outlive the adder.
    struct Window {
        QWidget* owner;
        std::vector<QWidget*> lockedWhileAdding;
        std::function<void()> fileAdded;
    };
    CFileAdder(Window window, IAppPrompts& prompts, CMediaFiles& files,
               CPelcorMediaCntl& mediaCntl);
    // Waits for a probe in flight, which never waits for this thread.
    ~CFileAdder() override;

    // The Add dialog stops at the first file that cannot be read, with the
    // codec notice. Files from outside (the command line, a drop) are each
    // tried; one notice at the end names those left out and why.
    enum class Source { Dialog, Outside };
    void Add(const QStringList& paths, Source source = Source::Dialog);
    // True from the moment files are chosen until the last of them is in the
    // list (or adding stopped).
    bool IsAdding() const { return m_adding; }
    // The window is going: the rest of the selection goes with it, and the
    // probe in flight is waited for.
    void Cancel();

    // Files dropped on the widget are added whenever canAdd says so.
    void AcceptDropsOn(QWidget* target, std::function<bool()> canAdd);
    // The local files of a drop, in order; empty when it holds none.
    static QStringList DroppedFiles(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class ProbeOutcome { Probed, Failed, Raised };

    void AddNextFile();
    // A message box of Add's, with its caption.
    void Tell(const QString& text);
    void OnFileProbed(const QString& path, ProbeOutcome outcome, const ConvertJob& job);
    // Leaves adding: the locked buttons and the focus come back as they were.
    void EndAdding();
    // Why a file from outside could not be added, in a few words.
    static QString WhyLeftOut(const QString& path);

    Window m_window;
    IAppPrompts& m_prompts;
    CMediaFiles& m_files;
    CPelcorMediaCntl& m_mediaCntl;
    std::thread m_probeThread;
    QStringList m_queue;
    bool m_adding = false;
    bool m_cancelled = false;
    Source m_source = Source::Dialog;
    // Files from outside that could not be added, each with its reason.
    QStringList m_leftOut;
    std::vector<bool> m_wasEnabled;
    QPointer<QWidget> m_focusBefore;

    QWidget* m_dropTarget = nullptr;
    std::function<bool()> m_canAdd;
    // The files of the drag over the target, as it offered them on entering.
    QStringList m_dragged;
};
