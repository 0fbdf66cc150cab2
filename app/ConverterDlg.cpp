/*
 * The converter's main window: the constructor builds the controls from the layout table, connects
 * their signals, then creates the engine and starts a thread whose only job is to post the
 * settings panel's first fill back to the interface thread. The list rows, adding, the codec
 * panel, the tray icon and the batch are each handed to an object of their own, which reaches the
 * window through callbacks given in BuildWindow. Controls are switched in three nested groups, and
 * the window ends only through done or EndSession. Closing it otherwise puts it in the tray.
 */
#include "ConverterDlg.h"

#include "BatchPresenter.h"
#include "ConverterIds.h"
#include "ConverterLayout.h"
#include "Diagnostics.h"
#include "FileAdder.h"
#include "FormatCatalogue.h"
#include "MediaFiles.h"
#include "OutputFolder.h"
#include "ProgressHints.h"
#include "Settings.h"
#include "SettingsPanel.h"
#include "TrayPresence.h"
#include "batch/EngineConverter.h"

#include "DialogUnits.h"
#include "ImageButton.h"
#include "ImageResources.h"
#include "OpenAddress.h"
#include "XListCtrl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSlider>

#include <iterator>
#include <utility>

namespace fc = FormatCatalogue;
namespace ids = ConverterIds;

namespace {

// In the families' own order.
constexpr int kFamilyIds[] = {ids::kAvi, ids::kMpeg, ids::kWmv, ids::kMov, ids::kSwfFlv, ids::kMp4};
// Button i of m_familyButtons chooses family kFirstFamily + i, so this table must hold exactly one
// id per family; adding a family without its id here stops the build.
static_assert(std::size(kFamilyIds) == fc::kLastFamily - fc::kFirstFamily + 1);

} // namespace

// The runner gets a factory, not a converter: each call makes a new EngineConverter over
// m_mediaCntl. BuildWindow must run before Wire, which connects the controls it looks up.
CConverterDlg::CConverterDlg(IAppPrompts& prompts, QWidget* parent)
    : QDialog(parent), m_prompts(prompts),
      m_runner([this] { return std::make_unique<EngineConverter>(m_mediaCntl); }) {
    BuildWindow();
    Wire();
    StartUp();
}

// The batch and start-up threads are stopped and waited for before the engine is released, since a
// converter made by m_runner works on m_mediaCntl.
CConverterDlg::~CConverterDlg() {
    StopAndWaitForWorkers();
    m_mediaCntl.ReleaseEngine();
    SaveSettings();
    m_tray->Hide();
}

void CConverterDlg::SaveSettings() {
    SaveOutputFolderSetting(m_strOutputDir);
}

QWidget* CConverterDlg::Control(int id) const {
    return m_layout->Control(id);
}

const MediaEntry& CConverterDlg::Entry(int row) const {
    return m_files->Entry(row);
}

QString CConverterDlg::TrayTip() const {
    return m_tray->Tip();
}

bool CConverterDlg::IsAdding() const {
    return m_adder->IsAdding();
}

bool CConverterDlg::IsBatchRunning() const {
    return m_presenter->IsActive();
}

void CConverterDlg::BuildWindow() {
    setWindowTitle(kProductTitle);
    setWindowIcon(ImageResources::ConverterIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(QFont("Arial", 8));
    // The callback builds only the Custom item, as the CXListCtrl; for every other kind it answers
    // nullptr.
    m_layout = new CDialogLayout(this, ConverterLayout::kWidth, ConverterLayout::kHeight,
                                 ConverterLayout::Items(),
                                 [](const DialogItem& item, QWidget* parent) -> QWidget* {
                                     if (item.kind != DialogItemKind::Custom)
                                         return nullptr;
                                     return new CXListCtrl(parent);
                                 });
    m_listCtrl = m_layout->ControlAs<CXListCtrl>(ids::kList);
    m_add = m_layout->ControlAs<CImageButton>(ids::kAdd);
    m_remove = m_layout->ControlAs<CImageButton>(ids::kRemove);
    m_convert = m_layout->ControlAs<CImageButton>(ids::kConvert);
    m_stop = m_layout->ControlAs<CImageButton>(ids::kStop);
    m_browse = m_layout->ControlAs<CImageButton>(ids::kBrowse);
    m_help = m_layout->ControlAs<CImageButton>(ids::kHelp);
    m_aboutButton = m_layout->ControlAs<CImageButton>(ids::kAbout);
    m_exit = m_layout->ControlAs<CImageButton>(ids::kExit);
    m_outputEdit = m_layout->ControlAs<QLineEdit>(ids::kOutputDir);
    // The folder shown here changes only through Browse, which rewrites this text; OnConvert reads
    // it from here.
    m_outputEdit->setEnabled(false);
    for (std::size_t i = 0; i < std::size(kFamilyIds); ++i)
        m_familyButtons[i] = m_layout->ControlAs<QRadioButton>(kFamilyIds[i]);
    m_shutdownBox = m_layout->ControlAs<QCheckBox>(ids::kShutdown);
    m_openFolderBox = m_layout->ControlAs<QCheckBox>(ids::kOpenFolder);

    // The parts take references to controls found above, so they are made only after every lookup.
    m_files = std::make_unique<CMediaFiles>(*m_listCtrl);
    m_panel = std::make_unique<CSettingsPanel>(*m_layout, m_mediaCntl);
    m_hints = std::make_unique<CProgressHints>(*this, *m_listCtrl);
    m_tray = new CTrayPresence(*this, kAboutMenuText, [this] { OnAbout(); });
    // The adder is given Add, Remove and Convert, and a callback that turns the settings panel
    // back on.
    m_adder = new CFileAdder(
        {this, {m_add, m_remove, m_convert}, [this] { EnableSettingsControls(true); }}, m_prompts,
        *m_files, m_mediaCntl);
    // The last two callbacks read the check boxes each time they are called, not once when the
    // presenter is made.
    m_presenter = new CBatchPresenter({this, m_files.get(), m_listCtrl, m_hints.get(), m_tray,
                                       [this](bool on) { EnableBatchControls(on); },
                                       [this] { return m_shutdownBox->isChecked(); },
                                       [this] { return m_openFolderBox->isChecked(); }},
                                      m_prompts, m_runner);
}

void CConverterDlg::Wire() {
    connect(m_add, &QPushButton::clicked, this, &CConverterDlg::OnAddFiles);
    connect(m_remove, &QPushButton::clicked, this, &CConverterDlg::OnRemoveFile);
    connect(m_convert, &QPushButton::clicked, this, &CConverterDlg::OnConvert);
    connect(m_stop, &QPushButton::clicked, this, &CConverterDlg::OnStop);
    connect(m_browse, &QPushButton::clicked, this, &CConverterDlg::OnBrowseOutputDir);
    connect(m_help, &QPushButton::clicked, this, &CConverterDlg::OnHelp);
    connect(m_aboutButton, &QPushButton::clicked, this, &CConverterDlg::OnAbout);
    // EXIT goes through accept and so through done, which refuses while a batch runs.
    connect(m_exit, &QPushButton::clicked, this, &QDialog::accept);
    for (int i = 0; i < static_cast<int>(std::size(kFamilyIds)); ++i)
        connect(m_familyButtons[i], &QRadioButton::clicked, this,
                [this, i] { OnFamilyClicked(fc::kFirstFamily + i); });
    // activated, unlike currentIndexChanged, comes from the user only.
    connect(m_panel->VideoCodec(), &QComboBox::activated, this, &CConverterDlg::OnVideoCodecChange);
    connect(m_panel->Volume(), &QSlider::sliderReleased, this, &CConverterDlg::OnVolumeRelease);
    // Keys and clicks beside the handle move the slider without a release.
    connect(m_panel->Volume(), &QSlider::valueChanged, this, [this] {
        // valueChanged also fires at each step of a drag; while the handle is held it is skipped,
        // and sliderReleased updates the label once.
        if (!m_panel->Volume()->isSliderDown())
            OnVolumeRelease();
    });
    // Files dropped on the list from a file manager are added whenever Add
    // could be clicked, and only then.
    m_listCtrl->setAcceptDrops(true);
    m_adder->AcceptDropsOn(m_listCtrl->viewport(), [this] { return m_add->isEnabled(); });
}

void CConverterDlg::StartUp() {
    // If the engine cannot be made, the rest of start-up is skipped: no columns, pictures, tray or
    // panel thread. m_engineReady stays false, so showEvent fits no columns. m_panelReady stays 0,
    // so files from outside only wait.
    if (m_mediaCntl.CreateEngine(ENGINE_FFMPEG) != 1)
        return;
    m_engineReady = true;
    // AVI is checked but stays disabled, with the whole panel, until the posted fill has run.
    m_familyButtons[0]->setChecked(true);
    m_nTargetFamily = fc::FamilyAvi;
    for (QRadioButton* button : m_familyButtons)
        button->setEnabled(false);
    m_openFolderBox->setChecked(true);
    m_shutdownBox->setChecked(false);
    ConverterLayout::SetPictures(*m_layout);
    m_files->CreateColumns();

    m_strOutputDir = LoadOutputFolder();
    m_outputEdit->setText(m_strOutputDir);

    EnablePanelControls(false);
    m_tray->SetTip(kProductTitle);
    m_tray->Show();
    // The thread only posts the fill; the fill runs once the interface thread's event loop runs.
    m_panelThread = std::thread([this] { PanelInitThreadProc(); });
}

// ---- Settings panel -------------------------------------------------------------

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

// Answers 1 as soon as the fill is posted, before it has run.
int CConverterDlg::PanelInitThreadProc() {
    // The panel's widgets are the interface thread's: the fill is handed
    // there, and the window is usable once it has run.
    QMetaObject::invokeMethod(
        this,
        [this] {
            setWindowTitle(kProductTitle);
            m_panel->Fill(fc::FamilyAvi);
            // The panel is enabled before the pending files are added, since AddPendingFiles adds
            // only while Add is enabled.
            EnablePanelControls(true);
            // Set on the interface thread before the pending files are taken. Files given before
            // this point wait in m_pendingFiles; files given after it post their own add.
            m_panelReady.store(1);
            AddPendingFiles();
        },
        Qt::QueuedConnection);
    return 1;
}

void CConverterDlg::OnVideoCodecChange(int index) {
    // A negative index means no item is selected, and nothing changes.
    if (index >= 0)
        m_panel->ApplyCodecPreset(m_nTargetFamily, index);
}

void CConverterDlg::OnVolumeRelease() {
    m_panel->SetVolumeLabel(m_panel->Volume()->value());
}

void CConverterDlg::OnBrowseOutputDir() {
    const std::optional<QString> chosen =
        m_prompts.ChooseFolder(this, "Select output folder", m_strOutputDir);
    // A cancelled or empty choice keeps the folder as it was; the edit is rewritten either way.
    if (chosen && !chosen->isEmpty())
        m_strOutputDir = AsOutputFolder(*chosen);
    m_outputEdit->setText(m_strOutputDir);
}

// ---- Media list -----------------------------------------------------------------

void CConverterDlg::OnAddFiles() {
    static const QString kFilter =
        "All Files (*.*)|*.*|QuickTime (*.mov) | *.mov|MP4 (*.mp4) | *.mp4|3GP (*.3gp) | "
        "*.3gp|mpg (*.mpg) | *.mpg;*.mpeg|avi (*.avi) | *.avi|wmv (*.wmv)| *.wmv|asf (*.asf) | "
        "*.asf |JPEG (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp|Gif (*.gif)|*.gif||";
    // The list must not change under a batch, nor under an adding under way.
    if (IsAdding() || IsBatchRunning())
        return;
    const QStringList files = m_prompts.ChooseFiles(this, kFilter);
    if (!files.isEmpty())
        m_adder->Add(files);
}

void CConverterDlg::AddFilesWhenReady(const QStringList& files) {
    // Runs on the interface thread, like the posted fill, so the pending list and the ready flag
    // are not read while the other changes them.
    m_pendingFiles += files;
    if (IsPanelReady())
        QMetaObject::invokeMethod(
            this, [this] { AddPendingFiles(); }, Qt::QueuedConnection);
}

void CConverterDlg::AddPendingFiles() {
    // Only when Add itself could be clicked: never during a batch.
    if (m_pendingFiles.isEmpty() || !m_add->isEnabled())
        return;
    // The list is emptied by the exchange, so no file is added twice.
    m_adder->Add(std::exchange(m_pendingFiles, {}), CFileAdder::Source::Outside);
}

void CConverterDlg::OnRemoveFile() {
    const int row = m_listCtrl->GetFirstSelectedRow();
    // -1 means no row is selected; a row at or past kMaxMediaEntries is refused the same way.
    if (row < 0 || row >= kMaxMediaEntries) {
        m_prompts.ShowMessage(this, "There is not selected media file ", "Info",
                              MessageIcon::Information);
        return;
    }
    m_files->Remove(row);
}

// ---- Conversion batch -------------------------------------------------------------

void CConverterDlg::OnConvert() {
    if (IsBatchRunning())
        return;
    // The controls are locked before the request is built. The presenter was given
    // EnableBatchControls as its callback in BuildWindow.
    EnableBatchControls(false);
    BatchRequest request;
    // The request carries the list's inputs, the folder text, the panel's values and the family as
    // they are at this click.
    request.files = m_files->BatchInputs();
    request.outputFolder = m_outputEdit->text().toStdString();
    request.panel = m_panel->Read();
    request.family = m_nTargetFamily;
    request.policy = kWindowPolicy;
    m_presenter->Start(std::move(request));
}

void CConverterDlg::OnStop() {
    m_runner.Stop();
}

void CConverterDlg::StopAndWaitForWorkers() {
    // Neither the batch nor the start-up thread waits for this thread, so
    // both can simply be waited for.
    m_runner.Quit();
    m_runner.Join();
    m_adder->Cancel();
    if (m_panelThread.joinable())
        m_panelThread.join();
}

// ---- Window behaviour -------------------------------------------------------------

void CConverterDlg::OnHelp() {
    OpenAddress(QString::fromStdString(GetDataFolder()) + "quorvelvidoeconverter.html",
                kShowNormal);
}

void CConverterDlg::OnAbout() {
    m_prompts.ShowAbout(this);
}

void CConverterDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The skin may change the font after start-up, and the list's size with
    // it; the columns follow once, before the window is first seen.
    if (!m_columnsFitted && m_engineReady) {
        m_columnsFitted = true;
        m_files->FitColumns();
    }
}

void CConverterDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        OnHelp();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter ends the window through done, so it too is refused during a batch. Escape reaches
        // done through the base handler.
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CConverterDlg::EndSession() {
    // A second call, or a call after done has begun, does nothing.
    if (m_closing)
        return;
    // The batch stops first, with its completion actions skipped, so the window can end under it.
    m_runner.Quit();
    // A message box or file dialog open over the window would hold its own
    // loop, and the window's with it.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog != nullptr && dialog != this && dialog->isVisible())
            dialog->reject();
    }
    m_closing = true;
    m_adder->Cancel();
    // The base done is called directly, past this class's done, which would refuse while the batch
    // is still marked running.
    QDialog::done(QDialog::Accepted);
}

void CConverterDlg::done(int result) {
    // Enter and Escape must not pull the window away from a running batch.
    if (IsBatchRunning())
        return;
    // m_closing lets the close that follows through closeEvent instead of sending the window to
    // the tray.
    m_closing = true;
    // The rest of a selection being added goes with the window.
    m_adder->Cancel();
    QDialog::done(result);
}

void CConverterDlg::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        QDialog::closeEvent(event);
        return;
    }
    // Without m_closing, the title bar's close button only puts the window in the tray.
    event->ignore();
    m_tray->PutAway();
}

void CConverterDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        m_tray->OnMinimised();
}

void CConverterDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(kAboutMenuText, this, &CConverterDlg::OnAbout);
    menu.exec(event->globalPos());
}
