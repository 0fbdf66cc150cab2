#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <memory>
#include <vector>

class CDialogLayout;
class CLinkStatic;
class QAction;
class QCheckBox;
class QMenu;
class QPushButton;

inline constexpr int kIdDownload = 1004;
inline constexpr int kIdExit = 1005;
// The window menu's About command; commands 16 to 31 all mean About.
inline constexpr int kIdAboutCommand = 16;
inline constexpr char kAboutMenuText[] = "&About CodecFetcher...";

// The About box: the program's icon, its name and version, and OK.
class CCodecFetcherAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCodecFetcherAboutDlg(QWidget* parent = nullptr);

    CDialogLayout* Layout() const { return m_layout; }

private:
    CDialogLayout* m_layout;
};

// The fetcher's one window: the five packages with their check boxes,
// descriptions and links, Download and Exit.
class CCodecFetcherDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCodecFetcherDlg(QWidget* parent = nullptr);

    QCheckBox* CheckBox(int id) const;
    CLinkStatic* Link(int id) const;
    QPushButton* Button(int id) const;
    CDialogLayout* Layout() const { return m_layout; }
    bool IsDownloading() const { return m_downloadTimer.isActive() || !m_pending.empty(); }

    // The window menu, as the context menu shows it.
    std::unique_ptr<QMenu> BuildWindowMenu();
    // A window menu command: 16 to 31 open the About box; others do nothing.
    void OnSysCommand(int command);

signals:
    // The About box has just been opened (before it runs).
    void AboutBoxOpened(CCodecFetcherAboutDlg* box);

public slots:
    void OnDownload();
    void OnExit();
    // Escape and the close box; held back while downloads are being handed over.
    void reject() override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnInitDialog();
    void OpenNextDownload();
    void ShowAbout();

    CDialogLayout* m_layout = nullptr;
    QIcon m_icon;
    std::vector<QString> m_pending;
    QTimer m_downloadTimer;
};
