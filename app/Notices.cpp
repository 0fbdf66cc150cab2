/*
 * Builds three small modal dialogs from tables of DialogItem that CDialogLayout places: a codec
 * notice, a problem report that names the trace file, and an About box. Each constructor calls
 * Prepare, builds the layout from its table, then looks up controls by id to set their links and
 * texts and connect the button. Control hands out controls by the same ids.
 */
#include "Notices.h"

#include "Diagnostics.h"
#include "ProfileFile.h"

#include "DialogUnits.h"
#include "ImageResources.h"
#include "LinkStatic.h"

#include <QLabel>
#include <QPushButton>

namespace {

using K = DialogItemKind;

// Items with id -1 are never looked up. The other ids are the keys that ControlAs and Control find
// the controls by.
const DialogItem kCodecNotice[] = {
    {-1, K::Label, "Suggestion:", {10, 5, 84, 13}},
    {-1, K::Label, "This media file maybe include unsupport codec.", {10, 17, 205, 12}},
    {1103,
     K::Link,
     QString("You can report it to ") + MakerAddresses::kSupportMail + " ",
     {10, 31, 205, 11}},
    {1096, K::Link, "or download codec from our site.", {11, 45, 213, 12}},
    {2, K::PushButton, "I get it!", {60, 56, 92, 14}},
};

const DialogItem kProblemReport[] = {
    {-1, K::Label, "Suggestion:", {10, 3, 84, 10}},
    {-1, K::Label, "We meet some problems in this conversion", {10, 13, 205, 10}},
    {1102, K::Label, "", {10, 23, 298, 26}},
    {-1, K::Label, "We will fix it ! Thank you for your cooperation!", {10, 55, 213, 12}},
    {2, K::PushButton, "I get it!", {61, 71, 92, 14}},
};

const DialogItem kAbout[] = {
    {-2, K::Label, "", {15, 15, 21, 20}},
    {1, K::DefaultPushButton, "OK", {170, 20, 50, 14}},
    {1143, K::Label, "", {61, 13, 104, 8}},
    {1101, K::Label, "", {62, 25, 93, 8}},
    {1144, K::Label, "", {62, 38, 74, 8}},
    {-1, K::GroupBox, "", {12, 51, 218, 103}},
    {1097, K::Link, "", {51, 69, 155, 8}},
    {1099, K::Link, "Technical Support", {51, 90, 69, 8}},
    {1100, K::Link, "Check Update", {51, 111, 49, 8}},
};

void Prepare(QDialog& dialog, const QString& caption, const QFont& font) {
    dialog.setWindowTitle(caption);
    dialog.setWindowIcon(ImageResources::ConverterIcon());
    dialog.setFont(font);
    // The dialog is only marked modal here; the caller decides when to show it.
    dialog.setModal(true);
}

} // namespace

CCodecNoticeDlg::CCodecNoticeDlg(QWidget* parent) : QDialog(parent) {
    Prepare(*this, "Notice", QFont("Arial", 10));
    // The dialog is 234 by 82, in the same units as the rectangles in the table.
    m_layout = new CDialogLayout(this, 234, 82, kCodecNotice);
    m_layout->ControlAs<CLinkStatic>(1096)->SetURL(MakerAddresses::kCodecPage);
    m_layout->ControlAs<CLinkStatic>(1103)->SetURL(QString("mailto:") +
                                                   MakerAddresses::kSupportMail);
    // The only button, id 2, closes the dialog through reject.
    connect(m_layout->ControlAs<QPushButton>(2), &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* CCodecNoticeDlg::Control(int id) const {
    return m_layout->Control(id);
}

QString CProblemReportDlg::ReportText(const QString& programFolder) {
    // For the folder "/opt/app/", the path shows as "/opt/app/" followed by the trace file name
    // inside quotes. Then comes "to" and the support mail, with no space after the closing quote.
    return "Please send the following file:\"" + programFolder + kTraceFileName + "\"to " +
           MakerAddresses::kSupportMail;
}

CProblemReportDlg::CProblemReportDlg(const QString& programFolder, QWidget* parent)
    : QDialog(parent) {
    Prepare(*this, "Notice", QFont("Arial", 10));
    m_layout = new CDialogLayout(this, 321, 98, kProblemReport);
    auto* report = m_layout->ControlAs<QLabel>(1102);
    report->setText(ReportText(programFolder));
    // The text wraps within the label, and it can be selected so the user can copy the path.
    report->setWordWrap(true);
    report->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(m_layout->ControlAs<QPushButton>(2), &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* CProblemReportDlg::Control(int id) const {
    return m_layout->Control(id);
}

QString CAboutDlg::ReadVersion(const QString& programFolder) {
    const std::string path = (programFolder + "version.ini").toStdString();
    // A missing file or key gives an empty string, and the version label stays blank.
    std::string version = ProfileFile::ReadString(path, "version", "version").value_or("");
    // At most 300 characters of the stored value are kept.
    if (version.size() > 300)
        version.resize(300);
    return QString::fromStdString(version);
}

CAboutDlg::CAboutDlg(const QString& programFolder, QWidget* parent) : QDialog(parent) {
    Prepare(*this, kProductTitle, QFont("Sans Serif", 8));
    m_layout = new CDialogLayout(this, 242, 179, kAbout);
    auto* icon = m_layout->ControlAs<QLabel>(-2);
    if (icon != nullptr)
        icon->setPixmap(ImageResources::ConverterIcon().pixmap(32, 32));
    auto* home = m_layout->ControlAs<CLinkStatic>(1097);
    home->setText(QString(kProductTitle) + " Homepage");
    home->SetURL(MakerAddresses::kHomePage);
    m_layout->ControlAs<CLinkStatic>(1099)->SetURL(MakerAddresses::kSupportPage);
    m_layout->ControlAs<CLinkStatic>(1100)->SetURL(MakerAddresses::kHomePage);
    m_layout->ControlAs<QLabel>(1143)->setText(kProductTitle);
    m_layout->ControlAs<QLabel>(1101)->setText(MakerAddresses::kMakerLine);
    m_layout->ControlAs<QLabel>(1144)->setText(ReadVersion(programFolder));
    // OK, id 1, is the one button that closes through accept.
    connect(m_layout->ControlAs<QPushButton>(1), &QPushButton::clicked, this, &QDialog::accept);
}

QWidget* CAboutDlg::Control(int id) const {
    return m_layout->Control(id);
}
