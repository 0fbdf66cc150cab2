#pragma once

#include <QDialog>
#include <QString>

class CDialogLayout;

// The maker's addresses the notices and the About box point to.
namespace MakerAddresses {
inline constexpr char kHomePage[] = "https://www.quorvel.example/videoconverter/";
inline constexpr char kSupportPage[] = "https://www.quorvel.example/support/";
inline constexpr char kCodecPage[] = "https://www.quorvel.example/codecs/";
inline constexpr char kSupportMail[] = "support@quorvel.example";
inline constexpr char kMakerLine[] = "© Quorvel Software";
} // namespace MakerAddresses

// Shown when an added file cannot be read.
class CCodecNoticeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCodecNoticeDlg(QWidget* parent = nullptr);
    QWidget* Control(int id) const;

private:
    CDialogLayout* m_layout;
};

// Shown when a conversion fails; names the trace file to send in.
class CProblemReportDlg : public QDialog {
    Q_OBJECT
public:
    // programFolder: where the trace file lies, ending with '/'.
    explicit CProblemReportDlg(const QString& programFolder, QWidget* parent = nullptr);
    QWidget* Control(int id) const;
    static QString ReportText(const QString& programFolder);

private:
    CDialogLayout* m_layout;
};

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(const QString& programFolder, QWidget* parent = nullptr);
    QWidget* Control(int id) const;
    // The version recorded in version.ini in the program folder; empty without it.
    static QString ReadVersion(const QString& programFolder);

private:
    CDialogLayout* m_layout;
};
