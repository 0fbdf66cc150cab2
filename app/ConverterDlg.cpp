#include "ConverterDlg.h"

#include "BatchView.h"
#include "ConversionBatch.h"
#include "ConverterIds.h"
#include "Diagnostics.h"
#include "FormatCatalogue.h"
#include "MediaInspector.h"
#include "ProgressHints.h"
#include "ScopeGuard.h"
#include "Settings.h"
#include "SettingsPanel.h"
#include "platform/UserFiles.h"

#include "DialogUnits.h"
#include "ImageButton.h"
#include "ImageResources.h"
#include "OpenAddress.h"
#include "XImageList.h"
#include "XListCtrl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <array>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <utility>

namespace fc = FormatCatalogue;
namespace ids = ConverterIds;

namespace {

constexpr int kDialogWidth = 389;
constexpr int kDialogHeight = 284;

using K = DialogItemKind;

// The main window's controls in creation order, positions in dialog units.
const DialogItem kLayout[] = {
    {ids::kList, K::Custom, "", {4, 8, 358, 104}},
    {ids::kAdd, K::ImageButton, "", {366, 13, 21, 19}},
    {ids::kRemove, K::ImageButton, "", {366, 40, 21, 19}},
    {ids::kConvert, K::ImageButton, "", {366, 64, 21, 19}},
    {ids::kStop, K::ImageButton, "", {366, 89, 21, 19}},
    {-1, K::Label, "Output Directory", {3, 124, 56, 8}},
    {ids::kOutputDir, K::Edit, "", {60, 121, 301, 14}},
    {ids::kBrowse, K::ImageButton, "", {368, 120, 17, 16}},
    {-1, K::GroupBox, "Convert Format", {1, 137, 382, 24}},
    {ids::kAvi, K::RadioButton, "To AVI/DIVX/XVID", {13, 147, 75, 10}},
    {ids::kMpeg, K::RadioButton, "To MPEG/VCD/DVD", {93, 147, 75, 10}},
    {ids::kWmv, K::RadioButton, "To WMV/ASF", {175, 147, 59, 10}},
    {ids::kMov, K::RadioButton, "To MOV/QT", {247, 147, 59, 10}},
    {ids::kSwfFlv, K::RadioButton, "To SWF/FLV", {317, 147, 59, 10}},
    {-1, K::GroupBox, "Video Format", {2, 163, 180, 85}},
    {-1, K::Label, " Video Codec:", {7, 175, 48, 9}},
    {ids::kVideoCodec, K::DropDownList, "", {59, 175, 113, 59}},
    {-1, K::Label, " Frame Rate:", {7, 190, 50, 11}},
    {ids::kFrameRate, K::DropDownList, "", {59, 190, 113, 62}},
    {-1, K::Label, " Bitrate:", {7, 203, 50, 11}},
    {ids::kVideoBitrate, K::DropDownList, "", {59, 203, 113, 62}},
    {-1, K::Label, " Width/Height:", {7, 217, 47, 8}},
    {ids::kFrameSize, K::DropDownList, "", {59, 217, 113, 63}},
    {-1, K::Label, " Aspect:", {7, 232, 47, 8}},
    {ids::kAspect, K::DropDownList, "", {59, 232, 113, 63}},
    {-1, K::GroupBox, "Audio Format", {201, 163, 182, 85}},
    {-1, K::Label, "Audio Codec:", {210, 175, 43, 9}},
    {ids::kAudioCodec, K::DropDownList, "", {262, 175, 113, 49}},
    {-1, K::Label, "Channels:", {210, 190, 33, 9}},
    {ids::kChannels, K::DropDownList, "", {262, 190, 113, 71}},
    {-1, K::Label, "Bitrate:", {210, 203, 49, 9}},
    {ids::kAudioBitrate, K::DropDownList, "", {262, 203, 113, 49}},
    {-1, K::Label, "Sample Rate:", {210, 217, 49, 9}},
    {ids::kSampleRate, K::DropDownList, "", {262, 217, 113, 71}},
    {ids::kVolumeLabel, K::Label, "Vol:100%", {210, 232, 49, 9}},
    {ids::kVolume, K::Slider, "", {258, 232, 113, 10}},
    {ids::kShutdown, K::CheckBox, " Shutdown PC after finished ", {2, 254, 106, 10}},
    {ids::kOpenFolder, K::CheckBox, "Open Output Directory after finished ", {2, 269, 207, 10}},
    {ids::kHelp, K::ImageButton, "Help", {277, 250, 32, 29}},
    {ids::kAbout, K::ImageButton, "About", {314, 250, 32, 29}},
    {ids::kExit, K::ImageButton, "EXIT", {351, 250, 32, 29}},
};

constexpr int kFamilyIds[5] = {ids::kAvi, ids::kMpeg, ids::kWmv, ids::kMov, ids::kSwfFlv};

const QColor kMagenta(255, 0, 255);

// The output folder until the user picks one: the program folder where the
// user's files live beside the program, else the user's Videos folder, made
// when it is missing, or the home folder when it cannot be.
QString DefaultOutputFolder() {
    if (platform::ThisUserFileFolders().besideProgram)
        return QString::fromStdString(GetProgramFolder());
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::homePath();
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

} // namespace

CConverterDlg::CConverterDlg(IAppPrompts& prompts, QWidget* parent)
    : QDialog(parent), m_prompts(prompts), m_view(std::make_unique<CBatchView>(*this)) {
    ClearEntries();
    m_batch = std::make_unique<CConversionBatch>(*m_view, m_prompts, m_mediaCntl, m_entries);
    m_mediaCntl.SetShell(&m_view->Shell());
    BuildWindow();
    StartUp();
}

CConverterDlg::~CConverterDlg() {
    StopAndWaitForWorkers();
    m_mediaCntl.ReleaseEngine();
    SaveSettings();
    if (m_tray != nullptr)
        m_tray->hide();
}

void CConverterDlg::SaveSettings() {
    const QByteArray folder = m_strOutputDir.toUtf8().left(127);
    char buffer[kOutputFolderBufferSize] = {};
    std::memcpy(buffer, folder.constData(), static_cast<std::size_t>(folder.size()));
    SaveOutputFolder(buffer);
}

void CConverterDlg::ClearEntries() {
    std::memset(m_entries, 0, sizeof m_entries);
}

QWidget* CConverterDlg::Control(int id) const {
    return m_layout->Control(id);
}

QString CConverterDlg::TrayTip() const {
    return m_trayTip;
}

void CConverterDlg::BuildWindow() {
    setWindowTitle(kProductTitle);
    setWindowIcon(ImageResources::ConverterIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(QFont("Arial", 8));
    m_layout = new CDialogLayout(this, kDialogWidth, kDialogHeight, kLayout,
                                 [](const DialogItem& item, QWidget* parent) -> QWidget* {
                                     if (item.kind != DialogItemKind::Custom)
                                         return nullptr;
                                     return new CXListCtrl(parent);
                                 });
    m_listCtrl = m_layout->ControlAs<CXListCtrl>(ids::kList);
    m_hints = std::make_unique<CProgressHints>(*this, *m_listCtrl);
    // Files dropped on the list from a file manager are added as Add adds them.
    m_listViewport = m_listCtrl->viewport();
    m_listCtrl->setAcceptDrops(true);
    m_listViewport->setAcceptDrops(true);
    m_listViewport->installEventFilter(this);
    m_add = m_layout->ControlAs<CImageButton>(ids::kAdd);
    m_remove = m_layout->ControlAs<CImageButton>(ids::kRemove);
    m_convert = m_layout->ControlAs<CImageButton>(ids::kConvert);
    m_stop = m_layout->ControlAs<CImageButton>(ids::kStop);
    m_browse = m_layout->ControlAs<CImageButton>(ids::kBrowse);
    m_help = m_layout->ControlAs<CImageButton>(ids::kHelp);
    m_aboutButton = m_layout->ControlAs<CImageButton>(ids::kAbout);
    m_exit = m_layout->ControlAs<CImageButton>(ids::kExit);
    m_outputEdit = m_layout->ControlAs<QLineEdit>(ids::kOutputDir);
    m_outputEdit->setEnabled(false);
    for (int i = 0; i < 5; ++i)
        m_familyButtons[i] = m_layout->ControlAs<QRadioButton>(kFamilyIds[i]);
    m_panel = std::make_unique<CSettingsPanel>(*m_layout, m_mediaCntl);
    m_shutdownBox = m_layout->ControlAs<QCheckBox>(ids::kShutdown);
    m_openFolderBox = m_layout->ControlAs<QCheckBox>(ids::kOpenFolder);

    connect(m_add, &QPushButton::clicked, this, &CConverterDlg::OnAddFiles);
    connect(m_remove, &QPushButton::clicked, this, &CConverterDlg::OnRemoveFile);
    connect(m_convert, &QPushButton::clicked, this, &CConverterDlg::OnConvert);
    connect(m_stop, &QPushButton::clicked, this, &CConverterDlg::OnStop);
    connect(m_browse, &QPushButton::clicked, this, &CConverterDlg::OnBrowseOutputDir);
    connect(m_help, &QPushButton::clicked, this, &CConverterDlg::OnHelp);
    connect(m_aboutButton, &QPushButton::clicked, this, &CConverterDlg::OnAbout);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::accept);
    for (int i = 0; i < 5; ++i)
        connect(m_familyButtons[i], &QRadioButton::clicked, this,
                [this, i] { OnFamilyClicked(i + 1); });
    // activated, unlike currentIndexChanged, comes from the user only.
    connect(m_panel->VideoCodec(), &QComboBox::activated, this, &CConverterDlg::OnVideoCodecChange);
    connect(m_panel->Volume(), &QSlider::sliderReleased, this, &CConverterDlg::OnVolumeRelease);
    // Keys and clicks beside the handle move the slider without a release.
    connect(m_panel->Volume(), &QSlider::valueChanged, this, [this] {
        if (!m_panel->Volume()->isSliderDown())
            OnVolumeRelease();
    });

    m_tray = new QSystemTrayIcon(ImageResources::ConverterIcon(), this);
    auto* trayMenu = new QMenu(this);
    trayMenu->addAction(kAboutMenuText, this, &CConverterDlg::OnAbout);
    m_tray->setContextMenu(trayMenu);
    // A window hidden in the tray comes back if the notification area goes
    // (its panel ended or crashed): nothing else could bring it back.
    m_trayWatch = new QTimer(this);
    m_trayWatch->setInterval(1000);
    connect(m_trayWatch, &QTimer::timeout, this, [this] {
        if (isVisible()) {
            m_trayWatch->stop();
        } else if (!CanHide()) {
            m_trayWatch->stop();
            showNormal();
        }
    });
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger) {
                    showNormal();
                    raise();
                    activateWindow();
                }
            });
}

void CConverterDlg::StartUp() {
    if (m_mediaCntl.CreateEngine(ENGINE_FFMPEG) != 1)
        return;
    m_engineReady = true;
    m_familyButtons[0]->setChecked(true);
    m_nTargetFamily = fc::FamilyAvi;
    for (QRadioButton* button : m_familyButtons)
        button->setEnabled(false);
    m_openFolderBox->setChecked(true);
    m_shutdownBox->setChecked(false);

    m_add->SetIcon(ImageResources::kAddIcon);
    m_add->SetToolTipText("Add the media file");
    m_remove->SetIcon(ImageResources::kRemoveIcon);
    m_remove->SetToolTipText("Remove this media file");
    m_convert->SetIcon(ImageResources::kConvertIcon);
    m_convert->SetToolTipText("Convert these media file");
    m_stop->SetIcon(ImageResources::kStopIcon);
    m_stop->SetToolTipText("Stop the process of converting media ");
    m_browse->SetIcon(ImageResources::kBrowseIcon);
    m_browse->SetToolTipText("Select the directory for output media ");
    m_exit->SetBitmaps(ImageResources::kExitHover, kMagenta, ImageResources::kExitNormal, kMagenta,
                       ImageResources::kExitPressed, kMagenta);
    m_exit->SetToolTipText("Close the application");
    m_help->SetBitmaps(ImageResources::kHelpHover, kMagenta, ImageResources::kHelpNormal, kMagenta,
                       ImageResources::kHelpPressed, kMagenta);
    m_help->SetToolTipText(" Getting start ");
    m_aboutButton->SetBitmaps(ImageResources::kAboutHover, kMagenta, ImageResources::kAboutNormal,
                              kMagenta, ImageResources::kAboutPressed, kMagenta);
    m_aboutButton->SetToolTipText(" Visitor our home page");
    // The pictures are panels with the symbol at the top; the caption goes
    // over their lower part.
    for (CImageButton* button : {m_exit, m_help, m_aboutButton})
        button->SetLayout(CImageButton::ImageOverlap);

    CreateColumns();

    const QString fallback = DefaultOutputFolder();
    LoadSettingsFrom(SettingsFilePath(), fallback.toStdString());
    char folder[kOutputFolderBufferSize] = {};
    m_strOutputDir = GetSavedOutputFolder(folder) ? QString::fromUtf8(folder) : fallback;
    m_outputEdit->setText(m_strOutputDir);

    EnablePanelControls(false);
    m_tray->setToolTip(kProductTitle);
    m_trayTip = kProductTitle;
    // Shown even where no notification area runs yet: Qt puts the icon into
    // one that starts later, such as a panel started after the program or
    // restarted. Whether the window may hide is asked when it is put away.
    m_tray->show();

    m_panelThread = std::thread([this] { PanelInitThreadProc(); });
}

namespace {
// Column widths from the width the rows have: 4, 28 and 8 sixty-fourths, the
// rest.
std::array<int, 4> ColumnWidths(int rowsWidth) {
    const int w = rowsWidth - 2;
    const int first = w * 4 / 64;
    const int file = w * 28 / 64;
    const int duration = w * 8 / 64;
    return {first, file, duration, w - first - file - duration - 2};
}

// Calls back whenever the widget it watches changes size.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QWidget* watched, std::function<void()> onResize)
        : QObject(watched), m_onResize(std::move(onResize)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            m_onResize();
        return false;
    }

private:
    std::function<void()> m_onResize;
};
} // namespace

void CConverterDlg::FitColumns() {
    // The rows are as wide as the list's inside, which loses the vertical
    // scroll bar's width once there are more rows than fit; the columns
    // follow, so that no horizontal scroll bar appears.
    const auto widths = ColumnWidths(m_listCtrl->viewport()->width());
    for (int column = 0; column < m_listCtrl->GetColumnCount(); ++column)
        m_listCtrl->setColumnWidth(column, widths[static_cast<std::size_t>(column)]);
}

void CConverterDlg::CreateColumns() {
    const auto widths = ColumnWidths(m_listCtrl->viewport()->width());
    m_listCtrl->InsertColumn(0, "", Qt::AlignCenter, widths[0]);
    m_listCtrl->InsertColumn(1, "Video File", Qt::AlignLeft | Qt::AlignVCenter, widths[1]);
    m_listCtrl->InsertColumn(2, "Duration", Qt::AlignCenter, widths[2]);
    m_listCtrl->InsertColumn(3, "Status", Qt::AlignCenter, widths[3]);
    m_listCtrl->SetFullRowSelect(true);
    m_listCtrl->HeaderImages().AddStrip(MakeCheckBoxStrip(), kMagenta);
    m_listCtrl->SetHeaderCheckState(0, 1);
    m_listCtrl->SetColumnFormat(1, Qt::AlignLeft | Qt::AlignVCenter);
    m_listCtrl->SetColumnFormat(0, Qt::AlignCenter);
    m_listCtrl->SetColumnFormat(2, Qt::AlignCenter);
    m_listCtrl->SetColumnFormat(3, Qt::AlignCenter);
    new ResizeWatcher(m_listCtrl->viewport(), [this] { FitColumns(); });
}

// ---- Settings panel -----------------------------------------------------------

void CConverterDlg::EnableSettingsControls(bool on) {
    m_panel->SetEnabled(on);
}

void CConverterDlg::EnablePanelControls(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_add, m_remove, m_convert})
        w->setEnabled(on);
    for (QRadioButton* button : m_familyButtons)
        button->setEnabled(on);
    EnableSettingsControls(on);
}

void CConverterDlg::EnableBatchControls(bool on) {
    m_exit->setEnabled(on);
    m_browse->setEnabled(on);
    EnablePanelControls(on);
}

void CConverterDlg::OnFamilyClicked(int family) {
    if (!fc::IsValidFamily(family))
        return;
    m_panel->Fill(family);
    EnableSettingsControls(true);
    m_nTargetFamily = family;
}

int CConverterDlg::PanelInitThreadProc() {
    m_view->StartPanel();
    m_panelReady.store(1);
    m_view->PostPanelReady();
    return 1;
}

void CConverterDlg::OnVideoCodecChange(int index) {
    if (index < 0)
        return;
    m_panel->ApplyCodecPreset(m_nTargetFamily, index);
}

void CConverterDlg::OnVolumeRelease() {
    m_panel->SetVolumeLabel(m_panel->Volume()->value());
}

void CConverterDlg::OnBrowseOutputDir() {
    const std::optional<QString> chosen =
        m_prompts.ChooseFolder(this, "Select output folder", m_strOutputDir);
    if (chosen && !chosen->isEmpty()) {
        QString folder = *chosen;
        if (!folder.endsWith('/'))
            folder += '/';
        m_strOutputDir = folder;
    }
    m_outputEdit->setText(m_strOutputDir);
}

// ---- Media list ----------------------------------------------------------------

void CConverterDlg::OnAddFiles() {
    static const QString kFilter =
        "All Files (*.*)|*.*|QuickTime (*.mov) | *.mov|MP4 (*.mp4) | *.mp4|3GP (*.3gp) | "
        "*.3gp|mpg (*.mpg) | *.mpg;*.mpeg|avi (*.avi) | *.avi|wmv (*.wmv)| *.wmv|asf (*.asf) | "
        "*.asf |JPEG (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp|Gif (*.gif)|*.gif||";
    // The table must not change under a batch, nor under an adding already
    // under way.
    if (m_adding || IsBatchRunning())
        return;
    const QStringList files = m_prompts.ChooseFiles(this, kFilter);
    if (files.isEmpty())
        return;
    AddFiles(files);
}

void CConverterDlg::AddFiles(const QStringList& files) {
    repaint();
    m_filesToAdd = files;
    m_adding = true;
    // Probing a file can take a while (a still picture needs the encoder
    // tool); the window stays usable meanwhile, but nothing that reads or
    // changes the list may start until the selection is in.
    m_addWasEnabled = m_add->isEnabled();
    m_removeWasEnabled = m_remove->isEnabled();
    m_convertWasEnabled = m_convert->isEnabled();
    // Disabling the focused button moves the focus on; a keyboard user
    // expects it back where it was once the files are in.
    m_focusBeforeAdding = focusWidget();
    m_add->setEnabled(false);
    m_remove->setEnabled(false);
    m_convert->setEnabled(false);
    AddNextFile();
}

void CConverterDlg::AddNextFile() {
    while (!m_filesToAdd.isEmpty()) {
        const QString path = m_filesToAdd.takeFirst();
        const int n = m_listCtrl->GetRowCount();
        if (n >= kMaxMediaEntries) {
            m_prompts.ShowMessage(this,
                                  QString("The list holds at most %1 media files; the rest of "
                                          "the selection was not added.")
                                      .arg(kMaxMediaEntries),
                                  "Info", MessageIcon::Information);
            EndAdding();
            return;
        }
        const QByteArray utf8 = path.toUtf8();
        if (static_cast<std::size_t>(utf8.size()) > kMaxJobPath) {
            m_prompts.ShowMessage(
                this, QString("The path of this media file is too long to convert:\n%1").arg(path),
                "Info", MessageIcon::Information);
            continue;
        }
        std::memset(&m_entries[n], 0, sizeof m_entries[n]);
        if (m_probeThread.joinable())
            m_probeThread.join(); // the last probe, already answered
        try {
            m_probeThread = std::thread([this, path, utf8] {
                ConvertJob job;
                std::memset(&job, 0, sizeof job);
                ProbeOutcome outcome = ProbeOutcome::Raised;
                try {
                    outcome = m_mediaCntl.GetMediaFileContent(utf8.constData(), &job) == 1
                                  ? ProbeOutcome::Probed
                                  : ProbeOutcome::Failed;
                } catch (...) {
                }
                m_view->PostFileProbed(path, outcome, job);
            });
        } catch (...) {
            OnFileProbed(path, ProbeOutcome::Raised, ConvertJob{});
        }
        return;
    }
    EndAdding();
}

void CConverterDlg::OnFileProbed(const QString& path, ProbeOutcome outcome, const ConvertJob& job) {
    if (!m_adding)
        return;
    if (m_closing) {
        // The window is going; the rest of the selection goes with it.
        EndAdding();
        return;
    }
    try {
        if (outcome == ProbeOutcome::Raised)
            throw std::runtime_error("probing raised an exception");
        if (outcome == ProbeOutcome::Failed) {
            if (IsSpecialFile(path.toStdString())) {
                m_prompts.ShowMessage(this,
                                      QString("Only regular files can be converted; this is "
                                              "a folder, a pipe or a device:\n%1")
                                          .arg(path),
                                      "Info", MessageIcon::Information);
                AddNextFile();
                return;
            }
            m_prompts.ShowCodecNotice(this);
            EndAdding();
            return;
        }
        int row = -1;
        {
            // The row is drawn once it is whole; the list draws again before
            // any notice comes up, however this block is left.
            m_listCtrl->setUpdatesEnabled(false);
            ScopeGuard drawAgain([this] { m_listCtrl->setUpdatesEnabled(true); });
            const int n = m_listCtrl->GetRowCount();
            MediaEntry& entry = m_entries[n];
            entry.job = job;
            const QByteArray utf8 = path.toUtf8();
            std::memcpy(entry.job.szInputPath, utf8.constData(),
                        static_cast<std::size_t>(utf8.size()) + 1);
            char duration[kHmsBufferSize];
            FormatHms(static_cast<int>(entry.job.dDuration), duration);
            row = m_listCtrl->InsertRow(n, "");
            if (row >= 0) {
                m_listCtrl->SetCellCheck(row, 0, 1);
                m_listCtrl->SetCellText(row, 1, " " + path);
                m_listCtrl->SetCellText(row, 2, QString::fromLatin1(duration));
                m_listCtrl->SetCellText(row, 3, "Ready");
            }
        }
        if (row < 0) {
            m_prompts.ShowMessage(this, "There are not Media file.", "Info",
                                  MessageIcon::Information);
            EndAdding();
            return;
        }
        EnableSettingsControls(true);
        repaint();
    } catch (...) {
        m_prompts.ShowCodecNotice(this);
        m_listCtrl->DeleteAllRows();
        ClearEntries();
        EndAdding();
        return;
    }
    AddNextFile();
}

void CConverterDlg::EndAdding() {
    m_filesToAdd.clear();
    if (!m_adding)
        return;
    m_adding = false;
    m_add->setEnabled(m_addWasEnabled);
    m_remove->setEnabled(m_removeWasEnabled);
    m_convert->setEnabled(m_convertWasEnabled);
    if (m_focusBeforeAdding != nullptr && m_focusBeforeAdding->isEnabled())
        m_focusBeforeAdding->setFocus(Qt::OtherFocusReason);
    m_focusBeforeAdding = nullptr;
}

void CConverterDlg::AddFilesWhenReady(const QStringList& files) {
    m_pendingFiles += files;
    if (IsPanelReady())
        QMetaObject::invokeMethod(
            this, [this] { AddPendingFiles(); }, Qt::QueuedConnection);
}

void CConverterDlg::AddPendingFiles() {
    // Only when Add itself could be clicked: never during a batch.
    if (m_pendingFiles.isEmpty() || !m_add->isEnabled())
        return;
    const QStringList files = std::exchange(m_pendingFiles, {});
    AddFiles(files);
}

QStringList CConverterDlg::DroppedFiles(const QMimeData* data) {
    QStringList files;
    if (data == nullptr || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

bool CConverterDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_listViewport)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (event->type() == QEvent::DragEnter)
            m_draggedFiles = DroppedFiles(drag->mimeData());
        // Files are taken whenever Add could be clicked, and only then.
        if (m_add->isEnabled() && !m_draggedFiles.isEmpty()) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        m_draggedFiles.clear();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        QStringList files = DroppedFiles(drop->mimeData());
        // Some drag sources on X11 no longer hand their data over once the
        // button is released; the list they offered on entering stands.
        if (files.isEmpty())
            files = std::exchange(m_draggedFiles, {});
        m_draggedFiles.clear();
        if (!m_add->isEnabled() || files.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The notices Add may show must not hold up the drag source, which
        // waits for the drop to finish.
        QTimer::singleShot(0, this, [this, files] {
            if (m_add->isEnabled())
                AddFiles(files);
        });
        return true;
    }
    default:
        return QDialog::eventFilter(watched, event);
    }
}

void CConverterDlg::OnRemoveFile() {
    const int row = m_listCtrl->GetFirstSelectedRow();
    if (row < 0 || row >= kMaxMediaEntries) {
        m_prompts.ShowMessage(this, "There is not selected media file ", "Info",
                              MessageIcon::Information);
        return;
    }
    std::memset(&m_entries[row], 0, sizeof m_entries[row]);
    for (int k = row; k < kMaxMediaEntries - 1; ++k)
        m_entries[k] = m_entries[k + 1];
    m_listCtrl->DeleteRow(row);
}

// ---- Conversion batch ------------------------------------------------------------

bool CConverterDlg::IsBatchRunning() const {
    return m_batch->IsRunning();
}

void CConverterDlg::OnConvert() {
    if (IsBatchRunning())
        return;
    m_batch->Join(); // the last batch, already ended
    EnableBatchControls(false);
    m_batch->Start();
}

void CConverterDlg::OnStop() {
    m_batch->Stop();
}

void CConverterDlg::RunConversionBatch() {
    m_batch->RunConversionBatch();
}

int CConverterDlg::RunBatch() {
    return m_batch->RunBatch();
}

void CConverterDlg::StopAndWaitForWorkers() {
    // Both threads may be waiting for this one to show or change something,
    // so the event loop keeps running while they finish.
    auto waitUntil = [](const std::function<bool()>& finished,
                        const std::function<void()>& meanwhile) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (finished())
                loop.quit();
            else if (meanwhile)
                meanwhile();
        });
        poll.start(20);
        if (!finished())
            loop.exec();
    };
    if (IsBatchRunning()) {
        m_batch->RequestStop();
        // The engine keeps a stop that comes before its encoder is up, and
        // repeated asks change nothing; asking until the batch has ended also
        // reaches a batch that starts its next file meanwhile.
        waitUntil([this] { return !IsBatchRunning(); }, [this] { m_mediaCntl.StopConvert(); });
    }
    m_batch->Join();
    // A probe in flight ends by itself; its answer, if still queued, is
    // dropped with the window.
    EndAdding();
    if (m_probeThread.joinable())
        m_probeThread.join();
    if (m_panelThread.joinable()) {
        waitUntil([this] { return IsPanelReady(); }, {});
        m_panelThread.join();
    }
}

// ---- Window behaviour -------------------------------------------------------------

void CConverterDlg::OnHelp() {
    OpenAddress(QString::fromStdString(GetDataFolder()) + "quorvelvidoeconverter.html",
                kShowNormal);
}

void CConverterDlg::OnAbout() {
    m_prompts.ShowAbout(this);
}

bool CConverterDlg::CanHide() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void CConverterDlg::HideToTray() {
    // Without a notification area a hidden window could never come back.
    if (CanHide())
        HideInTray();
    else
        showMinimized();
}

void CConverterDlg::HideInTray() {
    hide();
    m_trayWatch->start();
}

void CConverterDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The skin may change the font after start-up, and the list's size with
    // it; the columns follow once, before the window is first seen.
    if (!m_columnsFitted && m_engineReady) {
        m_columnsFitted = true;
        FitColumns();
    }
}

void CConverterDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        OnHelp();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CConverterDlg::EndSession() {
    if (m_closing)
        return;
    m_batch->Quit();
    // A message box or file dialog open over the window would hold its own
    // loop, and the window's with it.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog != nullptr && dialog != this && dialog->isVisible())
            dialog->reject();
    }
    m_closing = true;
    QDialog::done(QDialog::Accepted);
}

void CConverterDlg::done(int result) {
    // Enter and Escape must not pull the window away from a running batch.
    if (IsBatchRunning())
        return;
    m_closing = true;
    QDialog::done(result);
}

void CConverterDlg::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    HideToTray();
}

void CConverterDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && CanHide())
        QTimer::singleShot(0, this, &CConverterDlg::HideInTray);
}

void CConverterDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(kAboutMenuText, this, &CConverterDlg::OnAbout);
    menu.exec(event->globalPos());
}
