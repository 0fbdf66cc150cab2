#include "CodecFetcherApp.h"

#include "CodecFetcherDlg.h"
#include "Settings.h"
#include "Skin.h"

#include <QApplication>

QString CCodecFetcherApp::SkinFilePath() {
    return QString::fromStdString(GetDataFolder()) + QStringLiteral("LightBlue.smf");
}

bool CCodecFetcherApp::InitInstance() {
    // The fetcher wears the converter's skin under the converter's title so
    // that the two programs look alike. A missing skin leaves the plain look.
    Skin::InitSkinEngine(QStringLiteral("Quorvel Video Converter"));
    Skin::LoadSkinFile(SkinFilePath());
    Skin::SetDialogSkin(QStringLiteral("Dialog"));

    CCodecFetcherDlg dialog;
    dialog.exec();
    return false;
}

int CCodecFetcherApp::ExitInstance() {
    Skin::ExitSkinEngine();
    return 0;
}
