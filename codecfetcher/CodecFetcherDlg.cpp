/*
 * Builds the fetcher's main window and its About box from the tables below, which CDialogLayout
 * places from the dialog's font. Download gathers the addresses of the checked packages into
 * m_pending, disables every control and opens the first address. A single-shot timer then opens
 * each next one after kDownloadPauseMs, and accepts the dialog once the list is empty. While the
 * timer runs or addresses remain, Escape and the close box are refused. The context menu offers
 * About, which goes through OnSysCommand.
 */
#include "CodecFetcherDlg.h"

#include "CodecPackages.h"
#include "DialogUnits.h"
#include "ImageResources.h"
#include "LinkStatic.h"
#include "OpenAddress.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

using K = DialogItemKind;

// Sizes are in dialog units; Place turns them into the window's fixed pixel size for the current
// font.
constexpr int kDialogWidth = 286;
constexpr int kDialogHeight = 234;

// Check box and link ids must match the checkId and linkId values in kCodecPackages, since the
// dialog finds its controls by those ids; -1 marks labels that are never looked up.
const DialogItem kMainDialog[] = {
    {-1,
     K::Label,
     "The following codec is helpful to make Video converter work fine. You can visit the codec "
     "official website for more information. We suggest you should download and install it. ",
     {16, 11, 248, 28}},
    {1000, K::CheckBox, "WMV Codec ", {16, 43, 59, 10}},
    {1006, K::Link, "HomePage", {113, 43, 116, 8}},
    {-1, K::Label, "Window Media Format codecs ", {16, 58, 123, 8}},
    {1001, K::CheckBox, "Real Media Codec", {16, 73, 78, 10}},
    {1007, K::Link, "HomePage", {113, 73, 116, 8}},
    {-1, K::Label, "Real Alternative  ", {16, 91, 156, 8}},
    {1002, K::CheckBox, "QuickTime Codecs", {16, 106, 90, 10}},
    {1008, K::Link, "HomePage", {113, 106, 116, 8}},
    {-1, K::Label, "QuickTime Alternative  ", {16, 123, 167, 8}},
    {1003, K::CheckBox, "MKV codecs", {16, 137, 92, 10}},
    {1009, K::Link, "HomePage", {113, 137, 116, 8}},
    {-1, K::Label, "Combined Community Codec Pack  ", {16, 154, 176, 8}},
    {1010, K::CheckBox, "OggDS/OGM Codec", {15, 169, 92, 10}},
    {1011, K::Link, "HomePage", {113, 169, 116, 8}},
    {-1, K::Label, "Ogg DirectShow Filters", {15, 186, 176, 8}},
    {kIdDownload, K::PushButton, "Download", {166, 202, 50, 25}},
    // One row of buttons of one size: the template's Exit sat a unit lower
    // and a unit shorter than Download, a step the eye catches on screen.
    {kIdExit, K::PushButton, "Exit", {229, 202, 50, 25}},
};

constexpr int kAboutWidth = 235;
constexpr int kAboutHeight = 55;
constexpr int kIdAboutIcon = -1;
constexpr int kIdOk = 1;

const DialogItem kAboutDialog[] = {
    {kIdAboutIcon, K::Custom, "icon", {11, 17, 20, 20}},
    {-1, K::Label, "CodecFetcher Version 1.0", {40, 10, 119, 8}},
    {-1, K::Label, "Finds the codecs the converter reads.", {40, 25, 130, 8}},
    {kIdOk, K::DefaultPushButton, "OK", {178, 7, 50, 16}},
};

// The template's font; the desktop substitutes its nearest match.
QFont TemplateFont() {
    return QFont(QStringLiteral("MS Sans Serif"), 8);
}

} // namespace

CCodecFetcherAboutDlg::CCodecFetcherAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About CodecFetcher"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(TemplateFont());
    const QIcon icon = ImageResources::CodecFetcherIcon();
    // Only the Custom icon item is made here; returning nullptr for the rest lets the layout make
    // its standard controls. The icon is captured by reference, and the layout calls the factory
    // inside its own constructor, while icon is still in scope.
    m_layout = new CDialogLayout(this, kAboutWidth, kAboutHeight, kAboutDialog,
                                 [&icon](const DialogItem& item, QWidget* owner) -> QWidget* {
                                     if (item.kind != DialogItemKind::Custom) {
                                         return nullptr;
                                     }
                                     auto* picture = new QLabel(owner);
                                     picture->setPixmap(icon.pixmap(QSize(32, 32)));
                                     picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                                     return picture;
                                 });
    setWindowIcon(icon);
    connect(m_layout->ControlAs<QPushButton>(kIdOk), &QPushButton::clicked, this, &QDialog::accept);
}

CCodecFetcherDlg::CCodecFetcherDlg(QWidget* parent)
    : QDialog(parent), m_icon(ImageResources::CodecFetcherIcon()) {
    setWindowTitle(QStringLiteral("CodecMinder"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(TemplateFont());
    m_layout = new CDialogLayout(this, kDialogWidth, kDialogHeight, kMainDialog);
    // Single-shot, so each timeout opens one address and starts the next pause itself; the pause
    // falls only between downloads.
    m_downloadTimer.setSingleShot(true);
    connect(&m_downloadTimer, &QTimer::timeout, this, &CCodecFetcherDlg::OpenNextDownload);
    connect(Button(kIdDownload), &QPushButton::clicked, this, &CCodecFetcherDlg::OnDownload);
    connect(Button(kIdExit), &QPushButton::clicked, this, &CCodecFetcherDlg::OnExit);
    OnInitDialog();
}

void CCodecFetcherDlg::OnInitDialog() {
    setWindowIcon(m_icon);
    // Every package starts checked, so pressing Download without changing anything fetches all
    // five.
    for (const CodecPackage& package : kCodecPackages) {
        CheckBox(package.checkId)->setChecked(true);
    }
    for (const CodecPackage& package : kCodecPackages) {
        Link(package.linkId)->SetURL(QString::fromLatin1(package.infoPage));
    }
}

QCheckBox* CCodecFetcherDlg::CheckBox(int id) const {
    return m_layout->ControlAs<QCheckBox>(id);
}

CLinkStatic* CCodecFetcherDlg::Link(int id) const {
    return m_layout->ControlAs<CLinkStatic>(id);
}

QPushButton* CCodecFetcherDlg::Button(int id) const {
    return m_layout->ControlAs<QPushButton>(id);
}

void CCodecFetcherDlg::OnDownload() {
    // Ignored while a hand-over is running, so the addresses are never queued twice.
    if (IsDownloading()) {
        return;
    }
    // The outer loop sets the order: with all boxes checked, m_pending holds WMV, QuickTime, Real,
    // MKV, OggDS, which differs from the order the window lists them in.
    for (int id : kDownloadOrder) {
        for (const CodecPackage& package : kCodecPackages) {
            if (package.checkId == id && CheckBox(id)->isChecked()) {
                m_pending.emplace_back(QString::fromLatin1(package.downloadAddress));
            }
        }
    }
    // With nothing checked, Download closes the window just as Exit does.
    if (m_pending.empty()) {
        accept();
        return;
    }
    // The window takes no input while the downloads are handed over, as if
    // it were busy, but it keeps repainting.
    for (const auto& control : m_layout->Controls()) {
        // The layout keeps its controls as QPointers, so a control already destroyed reads as null
        // and is skipped.
        if (control) {
            control->setEnabled(false);
        }
    }
    // The first address opens at once; each later one follows from the timer.
    OpenNextDownload();
}

void CCodecFetcherDlg::OpenNextDownload() {
    // The timeout after the last address finds the list empty and closes the window, so the window
    // stays up for one pause after the final hand-over.
    if (m_pending.empty()) {
        accept();
        return;
    }
    // Copied before the erase, because erasing the front element would leave a reference to it
    // dangling.
    const QString address = m_pending.front();
    m_pending.erase(m_pending.begin());
    // Whether the browser took it is not reported: the user sees the browser.
    OpenAddress(address, kShowNormal);
    // The active timer keeps IsDownloading true through the pause, even after m_pending has
    // emptied.
    m_downloadTimer.start(kDownloadPauseMs);
}

void CCodecFetcherDlg::OnExit() {
    accept();
}

// Escape arrives here, so the check runs here as well as in closeEvent.
void CCodecFetcherDlg::reject() {
    // Closing half-way would drop the remaining downloads without a word.
    if (IsDownloading()) {
        return;
    }
    QDialog::reject();
}

void CCodecFetcherDlg::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open when the close box is used during a hand-over.
    if (IsDownloading()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

std::unique_ptr<QMenu> CCodecFetcherDlg::BuildWindowMenu() {
    // The menu is parented to the dialog, but the unique_ptr deletes it once the caller's exec
    // returns.
    auto menu = std::make_unique<QMenu>(this);
    QAction* about = menu->addAction(QString::fromLatin1(kAboutMenuText));
    about->setData(kIdAboutCommand);
    // The action calls OnSysCommand with the About id directly; the id stored in its data is not
    // read back here.
    connect(about, &QAction::triggered, this, [this] { OnSysCommand(kIdAboutCommand); });
    return menu;
}

void CCodecFetcherDlg::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu = BuildWindowMenu();
    menu->exec(event->globalPos());
}

void CCodecFetcherDlg::OnSysCommand(int command) {
    // The low 16 bits are kept as the id so that notification bits above them
    // never make a known command unknown.
    const int id = command & 0xFFFF;
    // For example, 0x10010 masks to 16 and opens About, while 32 and above do nothing.
    if (id >= 16 && id <= 31) {
        ShowAbout();
    }
}

void CCodecFetcherDlg::ShowAbout() {
    // The box is modal and lives on the stack, so the pointer passed with the signal is valid only
    // until exec returns.
    CCodecFetcherAboutDlg about(this);
    emit AboutBoxOpened(&about);
    about.exec();
}
