#include "ConverterApp.h"

#include "ConverterDlg.h"
#include "Diagnostics.h"
#include "SessionEnd.h"
#include "Settings.h"
#include "platform/EndRequests.h"
#include "platform/UserFiles.h"

#include "Skin.h"

#include <QEventLoop>

void CConverterApp::InitInstance() {
    Skin::InitSkinEngine(kProductTitle);
    Skin::LoadSkinFile(QString::fromStdString(GetDataFolder()) + "LightBlue.smf");
    Skin::SetDialogSkin("Dialog");
    TraceOpen();
    ReportInformation(EventText::StartMark());
}

void CConverterApp::ExitInstance() {
    Skin::ExitSkinEngine();
    const std::string stop = EventText::StopMark();
    ReportInformation(stop);
    TraceWrite("\r\n");
    TraceWrite(stop.c_str());
    TraceWrite("\r\n");
    TraceClose();
    platform::RemoveRunFiles();
}

int CConverterApp::Run(IAppPrompts& prompts, const QStringList& files) {
    InitInstance();
    {
        // The window runs in the program's own loop, not as a modal dialog:
        // a modal dialog's loop ends as soon as the window hides (to the
        // tray, or minimised), and its modality shuts the tray icon out of
        // mouse and keyboard input. Only EXIT, Enter and Escape finish it.
        CConverterDlg dialog(prompts);
        if (!files.isEmpty())
            dialog.AddFilesWhenReady(files);
        SessionEndWatcher watcher(dialog);
        QEventLoop loop;
        QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
        dialog.show();
        loop.exec();
    }
    ExitInstance();
    platform::ReleaseEndRequests();
    return 0;
}
