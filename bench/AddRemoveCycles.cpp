// Adds the same files to the converter's window and removes them again, over
// and over, printing after each cycle the resident memory and the heap bytes
// in use. A window that keeps nothing of removed rows stays flat after the
// first cycles.
//
//   add_remove_cycles [--file-dialog] CYCLES FILE...
//
// With --file-dialog the files are chosen in the program's own open-file
// dialog, typed into it the way a user would (the dialog starts in the
// current folder, so FILE should be names there), instead of being handed
// over directly. Runs the window on the offscreen platform unless told
// otherwise.

#include "AppTestSupport.h"
#include "XListCtrl.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace {

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Chooses the files in the real open-file dialog.
class DialogPrompts : public RecordingPrompts {
public:
    QStringList ChooseFiles(QWidget* owner, const QString& filter) override {
        QTimer::singleShot(50, [this] { Answer(); });
        return m_real.ChooseFiles(owner, filter);
    }

private:
    void Answer() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* name = dialog != nullptr ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
        if (name == nullptr) {
            QTimer::singleShot(50, [this] { Answer(); });
            return;
        }
        QString typed;
        for (const QString& file : files)
            typed += '"' + file + "\" ";
        name->setText(typed);
        QMetaObject::invokeMethod(dialog, "accept");
    }
    QtAppPrompts m_real;
};

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const bool fileDialog = argc > 1 && std::string_view(argv[1]) == "--file-dialog";
    const int first = fileDialog ? 2 : 1;
    if (argc < first + 2) {
        std::fprintf(stderr, "usage: %s [--file-dialog] CYCLES FILE...\n", argv[0]);
        return 2;
    }
    const int cycles = std::atoi(argv[first]);
    RecordingPrompts direct;
    DialogPrompts typed;
    RecordingPrompts& prompts = fileDialog ? typed : direct;
    for (int i = first + 1; i < argc; ++i)
        prompts.files << QString::fromLocal8Bit(argv[i]);
    PrepareProgramFolder();
    CConverterDlg dialog(prompts);
    dialog.show();
    if (!WaitFor([&] { return dialog.IsPanelReady(); }))
        return 1;
    std::printf("cycle rss_kib heap_kib rows\n");
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        dialog.OnAddFiles();
        // Files are probed off the interface thread; the rows come as each is done.
        if (!WaitFor([&] { return !dialog.IsAdding(); }))
            return 1;
        QCoreApplication::processEvents();
        const int added = dialog.List().GetRowCount();
        while (dialog.List().GetRowCount() > 0) {
            dialog.List().SelectRow(0);
            dialog.OnRemoveFile();
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        // Objects given up with deleteLater() go when control returns to the
        // event loop they were given up in; the program's own loop does that
        // all the time, but this driver runs no loop, so it hands them over
        // itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const struct mallinfo2 heap = mallinfo2();
        std::printf("%d %ld %zu %d\n", cycle, ResidentKiB(), heap.uordblks / 1024, added);
        std::fflush(stdout);
    }
    // For a heap profile of what the window holds at the end.
    if (std::getenv("ADD_REMOVE_CYCLES_KEEP") != nullptr)
        std::_Exit(0);
    return 0;
}
