/*
 * Owns the tray icon and a one-second watch timer, both children of this object, which is itself a
 * child of the window. HideInTray hides the window and starts the watch. Each tick stops the watch
 * once the window is visible again; if the notification area has gone, it stops the watch and
 * shows the window itself.
 */
#include "TrayPresence.h"

#include "ImageResources.h"

#include <QDialog>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

CTrayPresence::CTrayPresence(QDialog& window, const QString& aboutText,
                             std::function<void()> onAbout)
    : QObject(&window), m_window(window),
      m_tray(new QSystemTrayIcon(ImageResources::ConverterIcon(), this)),
      m_watch(new QTimer(this)) {
    // The menu is parented to the window, as QSystemTrayIcon does not take ownership of its
    // context menu.
    auto* menu = new QMenu(&window);
    menu->addAction(aboutText, this, std::move(onAbout));
    m_tray->setContextMenu(menu);
    // A window hidden in the tray comes back if the notification area goes
    // (its panel ended or crashed): nothing else could bring it back.
    m_watch->setInterval(1000);
    connect(m_watch, &QTimer::timeout, this, [this] {
        if (m_window.isVisible()) {
            m_watch->stop();
        } else if (!CanHide()) {
            m_watch->stop();
            m_window.showNormal();
        }
    });
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                // Only a plain click restores the window; double-click and context-menu
                // activations do nothing here.
                if (why == QSystemTrayIcon::Trigger) {
                    m_window.showNormal();
                    m_window.raise();
                    m_window.activateWindow();
                }
            });
}

void CTrayPresence::Show() {
    m_tray->show();
}

void CTrayPresence::Hide() {
    m_tray->hide();
}

void CTrayPresence::SetTip(const QString& tip) {
    m_tip = tip;
    m_tray->setToolTip(tip);
}

bool CTrayPresence::CanHide() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void CTrayPresence::PutAway() {
    if (CanHide())
        HideInTray();
    else
        m_window.showMinimized();
}

void CTrayPresence::OnMinimised() {
    // Deferred with a zero-length timer, so the hide runs after the current event has been
    // handled.
    if (CanHide())
        QTimer::singleShot(0, this, &CTrayPresence::HideInTray);
}

void CTrayPresence::HideInTray() {
    m_window.hide();
    m_watch->start();
}
