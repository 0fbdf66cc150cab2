#include "ConverterApp.h"

#include "ConverterDlg.h"
#include "Diagnostics.h"
#include "SessionEnd.h"
#include "Settings.h"
#include "platform/EndRequests.h"
#include "platform/UserFiles.h"

#include "Skin.h"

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
        CConverterDlg dialog(prompts);
        if (!files.isEmpty())
            dialog.AddFilesWhenReady(files);
        SessionEndWatcher watcher(dialog);
        dialog.exec();
    }
    ExitInstance();
    platform::ReleaseEndRequests();
    return 0;
}
