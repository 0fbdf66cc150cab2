#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QDialog;
class QSystemTrayIcon;
class QTimer;

// The window's icon in the notification area: its tip and menu, hiding the
// window there instead of closing or minimising it, and bringing it back.
class CTrayPresence : public QObject {
    Q_OBJECT
public:
    // The window must outlive the presence; onAbout runs the menu's item.
    CTrayPresence(QDialog& window, const QString& aboutText, std::function<void()> onAbout);

    // Shows the icon, even where no notification area runs yet: Qt puts it
    // into one that starts later.
    void Show();
    void Hide();
    void SetTip(const QString& tip);
    QString Tip() const { return m_tip; }
    QSystemTrayIcon* Icon() const { return m_tray; }

    // Closing the window or minimising it: into the tray where there is a
    // notification area, else minimised, as nothing could bring it back.
    void PutAway();
    // The window was minimised by the window manager.
    void OnMinimised();

private:
    static bool CanHide();
    void HideInTray();

    QDialog& m_window;
    QSystemTrayIcon* m_tray;
    QTimer* m_watch; // runs while the window is hidden in the tray
    QString m_tip;
};
